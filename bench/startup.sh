#!/bin/sh
# First screen of `Tindrel /window` against the smallest Qt 6 program that shows a text window, under
# Xvfb (one 1920 x 1080 monitor), in interleaved runs: the bare window, Tindrel on the sample media,
# and Tindrel on the sample media plus a folder of BIG pictures of BIG/PER_WORD words (made once: hard
# links to one small PNG named word_1.png .. word_5.png, the words made of syllables; PER_WORD=5, or
# PER_WORD=1 for a photo folder where every file is its own word). Each run has a fresh
# home (default settings). Times come from the start-up timer bench/probes/firstscreen.c: from
# the launch to the window mapped, to its first content that is not black, and to the last change
# within 300 ms; medians of the runs.
#
# Usage: bench/startup.sh BUILD [RUNS] [BIG]      e.g. bench/startup.sh build-rel 9 50000
#   DISPLAY: an X server to use instead of an Xvfb of its own on a free display
#   COMPARE=another build folder: its Tindrel on the sample media runs in the same rounds ("compare")
set -eu
build=${1:?usage: startup.sh BUILD [RUNS] [BIG]}
runs=${2:-9}
big=${3:-50000}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d -t startup-bench.XXXXXX)
. "$here/xserver.sh"
trap 'bench_xserver_stop; rm -rf "$work"' EXIT

cc -O2 -o "$work/firstscreen" "$here/probes/firstscreen.c" -lX11
g++ -O2 -fPIC -o "$work/qtmin" "$here/probes/qtfloor.cpp" $(pkg-config --cflags --libs Qt6Widgets)

# Program folders: the sample media, the sample media with the big folder, and COMPARE's build.
for kind in sample big ${COMPARE:+compare}; do
    from=$build
    [ "$kind" = compare ] && from=$COMPARE
    mkdir -p "$work/$kind"
    cp "$from/programs/Tindrel" "$work/$kind/"
    for f in "$from"/programs/*.so; do [ -e "$f" ] && cp "$f" "$work/$kind/"; done
    cp -rL "$from/programs/KsMedia" "$work/$kind/KsMedia"
done
first=$(find "$work/big/KsMedia" -name '*.png' | head -n 1)
python3 "$here/make-big-media.py" "$work/big/KsMedia/Big" "$first" "$big" "${PER_WORD:-5}"

bench_xserver 1920x1080 "$work"
export SDL_AUDIODRIVER=dummy
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME

one() { # label command...
    label=$1
    shift
    rm -rf "$work/home"
    mkdir -p "$work/home"
    HOME="$work/home" "$work/firstscreen" 0.002 300 - "$@" 2>/dev/null | sed "s/^/$label /" >>"$work/times"
}
i=0
while [ "$i" -lt "$runs" ]; do
    one qtmin "$work/qtmin"
    one sample "$work/sample/Tindrel" /window
    one big "$work/big/Tindrel" /window
    [ -z "${COMPARE:-}" ] || one compare "$work/compare/Tindrel" /window
    i=$((i + 1))
done
python3 - "$work/times" <<'EOF'
import sys, statistics
rows = {}
for line in open(sys.argv[1]):
    p = line.split()
    if len(p) >= 4:
        rows.setdefault(p[0], []).append([float(x) for x in p[1:4]])
med = {k: [statistics.median(r[i] for r in v) for i in range(3)] for k, v in rows.items()}
print(f"{'':8} {'runs':>5} {'map':>8} {'content':>8} {'settled':>8}   (medians, ms)")
for k in ('qtmin', 'sample', 'big', 'compare'):
    if k in med:
        print(f"{k:8} {len(rows[k]):5} {med[k][0]:8.0f} {med[k][1]:8.0f} {med[k][2]:8.0f}")
if 'qtmin' in med and 'sample' in med:
    print(f"first screen (content): sample / qtmin {med['sample'][1] / med['qtmin'][1]:.2f} (target <= 2.5)")
if 'big' in med and 'sample' in med:
    print(f"first screen (content): big / sample {med['big'][1] / med['sample'][1]:.2f} (target <= 1.5)")
if 'compare' in med and 'qtmin' in med:
    print(f"first screen (content): compare / qtmin {med['compare'][1] / med['qtmin'][1]:.2f}")
EOF
