#!/bin/sh
# When Tindrel starts listening, against its first screen: `Tindrel /window` under Xvfb on the sample
# media plus a folder of BIG pictures of BIG/PER_WORD made-up words (as bench/startup.sh makes them;
# BIG=0: the sample media alone), with SDL's disk audio driver reading from a FIFO. The recogniser opens
# its capture device the moment its grammar listens; the writer end of the FIFO notes that moment. The
# first screen is startx's "content" time (launch to the first window content that is not black).
# Prints per run: first screen, listening, and their difference (ms from the launch); then medians.
#
# Usage: bench/recogniser-ready.sh BUILD [RUNS] [BIG] [PER_WORD]   e.g. bench/recogniser-ready.sh build-rel 5 50000 5
#   TOOLS=folder of startx.c (default /work/shared/tools)
set -eu
build=${1:?usage: recogniser-ready.sh BUILD [RUNS] [BIG] [PER_WORD]}
runs=${2:-5}
big=${3:-0}
perword=${4:-5}
tools=${TOOLS:-/work/shared/tools}
work=$(mktemp -d /tmp/ready-bench.XXXXXX)
xvfb=
trap '[ -n "$xvfb" ] && kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT

cc -O2 -o "$work/startx" "$tools/startx.c" -lX11
mkdir -p "$work/prog"
cp "$build/programs/Tindrel" "$work/prog/"
for f in "$build"/programs/*.so; do [ -e "$f" ] && cp "$f" "$work/prog/"; done
cp -rL "$build/programs/KsMedia" "$work/prog/KsMedia"
if [ "$big" -gt 0 ]; then
    first=$(find "$work/prog/KsMedia" -name '*.png' | head -n 1)
    python3 - "$work/prog/KsMedia/Big" "$first" "$big" "$perword" <<'PY'
import os, sys, random
folder, source, count, per_word = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
random.seed(5)
syllables = [c + v for c in 'bdfgklmnprstvz' for v in 'aeiou']
os.makedirs(folder, exist_ok=True)
words = set()
while len(words) < count // per_word:
    words.add(''.join(random.choice(syllables) for _ in range(4 if count // per_word > 20000 else 3)))
made = 0
for w in sorted(words):
    for k in range(1, per_word + 1):
        if made % 50000 == 0:
            origin = os.path.join(os.path.dirname(folder), f'../picture-{made}.png')
            with open(source, 'rb') as src, open(origin, 'wb') as dst:
                dst.write(src.read())
        os.link(origin, os.path.join(folder, f'{w}_{k}.png'))
        made += 1
PY
fi

display=:$(( ($$ % 400) + 500 ))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=$display SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILEIN="$work/capture.fifo"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME

i=0
while [ "$i" -lt "$runs" ]; do
    rm -rf "$work/home" "$work/capture.fifo" "$work/opened"
    mkdir -p "$work/home"
    mkfifo "$work/capture.fifo"
    python3 - "$work/capture.fifo" "$work/opened" <<'PY' &
import os, sys, time
fd = os.open(sys.argv[1], os.O_WRONLY)  # returns when the program opens its capture device
open(sys.argv[2], 'w').write('%.1f' % (time.monotonic() * 1000))
try:
    while True:
        os.write(fd, bytes(3200))
        time.sleep(0.1)
except OSError:
    pass
PY
    writer=$!
    start=$(python3 -c 'import time; print("%.1f" % (time.monotonic() * 1000))')
    times=$(cd "$work/prog" && HOME="$work/home" "$work/startx" 0.002 8000 - ./Tindrel /window 2>/dev/null)
    kill $writer 2>/dev/null || true
    wait $writer 2>/dev/null || true
    opened=$(cat "$work/opened" 2>/dev/null || echo -1)
    python3 - "$start" "$opened" $times <<'PY' | tee -a "$work/rows"
import sys
start, opened, content = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[4])
listening = opened - start if opened > 0 else float('nan')
print(f"first-screen {content:7.0f}  listening {listening:7.0f}  after {listening - content:7.0f}")
PY
    i=$((i + 1))
done
python3 - "$work/rows" <<'PY'
import sys, statistics
rows = [[float(x) for x in l.split()[1::2]] for l in open(sys.argv[1])]
print("median   first screen %.0f ms, listening %.0f ms, after the first screen %.0f ms" %
      tuple(statistics.median(r[i] for r in rows) for i in range(3)))
PY
