#!/bin/sh
# Peak memory of the real Tindrel program, default settings (a fresh home), full screen on one
# 1920 x 1080 Xvfb monitor, when every picture of the sample media is a large photo: the sample
# media is copied into a sandbox and each picture replaced by a hard link to one of the photos of
# PHOTOS (JPEG or PNG, round robin, one path per picture, so the program sees 102 different files;
# PICTURES=N adds more names for the same words, hard links to the photos in turn, up to N pictures in
# all). Then LETTERS
# random letter keys are typed through the X server (xdotool), one every DELAY seconds, and the
# program's VmHWM and VmRSS are read from /proc. Speech recognition runs as by default (no
# microphone under Xvfb); sounds go to SDL's dummy driver.
#
# Usage: bench/real-memory.sh BUILD PHOTOS [LETTERS] [DELAY]
#   e.g. bench/real-memory.sh build-rel /tmp/photos/24mp 100 0.4   (photos: make-photos.sh)
#   KEEP_CACHE=1 keeps the reduced copies of a previous run (in the sandbox's cache folder).
#   WRAP="heaptrack -o FILE" runs the program under that command.
#   e.g. PICTURES=3000 bench/real-memory.sh build /tmp/photos/mixed 1200 0.15   (make-photos.sh OUT 48 mixed)
set -eu
build=${1:?usage: real-memory.sh BUILD PHOTOS [LETTERS] [DELAY]}
photos=${2:?usage: real-memory.sh BUILD PHOTOS [LETTERS] [DELAY]}
letters=${3:-100}
delay=${4:-0.4}
program="$build/programs/Tindrel"
[ -x "$program" ] || { echo "no $program" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
. "$here/xserver.sh"
for tool in xdotool; do command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }; done

box=${BOX:-$(mktemp -d -t real-memory.XXXXXX)}
mkdir -p "$box/prog" "$box/home"
cp "$program" "$box/prog/"
for f in "$build"/programs/*.so; do [ -e "$f" ] && cp "$f" "$box/prog/"; done
rm -rf "$box/prog/KsMedia"
cp -rL "$build/programs/KsMedia" "$box/prog/KsMedia"
[ "${KEEP_CACHE:-0}" = 1 ] || rm -rf "$box/home/.cache"
set -- "$photos"/*.jpg "$photos"/*.jpeg "$photos"/*.png
for f in "$@"; do shift; [ -e "$f" ] && set -- "$@" "$f"; done
count=$#
[ "$count" -gt 0 ] || { echo "no photos in $photos" >&2; exit 1; }
find "$box/prog/KsMedia" -type f \( -name '*.png' -o -name '*.jpg' -o -name '*.gif' \) | sort >"$box/pictures"
python3 - "$box/pictures" "${PICTURES:-0}" "$@" <<'PY'
import os, shutil, sys
pictures = open(sys.argv[1]).read().split()
wanted, photos = int(sys.argv[2]), sys.argv[3:]
def place(photo, name):
    try:
        os.link(photo, name)
    except OSError:
        shutil.copy(photo, name)
n = 0
for pic in pictures:
    os.remove(pic)
    photo = photos[n % len(photos)]
    place(photo, os.path.splitext(pic)[0] + os.path.splitext(photo)[1])
    n += 1
# More pictures of the same words: cat_2.jpg gets cat_2_m1.png, cat_2_m2.jpg ...
k = 0
while n < wanted:
    pic = pictures[k % len(pictures)]
    photo = photos[n % len(photos)]
    place(photo, "%s_m%d%s" % (os.path.splitext(pic)[0], k // len(pictures) + 1, os.path.splitext(photo)[1]))
    n += 1
    k += 1
PY

# NO_SPEECH=1: speech recognition switched off in the settings.
if [ "${NO_SPEECH:-0}" = 1 ]; then
    mkdir -p "$box/home/Documents/Halvarn/Tindrel"
    printf '[Options.rsPropSaver]\r\nCheckBoxEnableSpeechRecognition.Checked=False\r\n' \
        >"$box/home/Documents/Halvarn/Tindrel/Tindrel.ini"
fi

trap 'bench_xserver_stop' EXIT
bench_xserver 1920x1080 "$box"
export HOME="$box/home" SDL_AUDIODRIVER=dummy
unset XDG_CONFIG_HOME XDG_DATA_HOME
# NO_CACHE=1: a cache folder that cannot be made (below a file), so no reduced copies at all.
if [ "${NO_CACHE:-0}" = 1 ]; then
    : >"$box/not-a-folder"
    export XDG_CACHE_HOME="$box/not-a-folder/cache"
else
    unset XDG_CACHE_HOME
fi
# WRAP: a command the program runs under, e.g. WRAP="heaptrack -o /tmp/peak" for a heap profile.
# shellcheck disable=SC2086
${WRAP:-} "$box/prog/Tindrel" >"$box/out.txt" 2>&1 &
pid=$!
sleep 4
# Under a wrapper: the program itself (its path is the sandbox's own).
[ -z "${WRAP:-}" ] || pid=$(pgrep -n -f "^$box/prog/Tindrel")
status() { grep -E "^$1:" "/proc/$pid/status" | awk '{printf "%.1f", $2 / 1024}'; }
echo "after start-up: VmRSS $(status VmRSS) MB, VmHWM $(status VmHWM) MB"
n=0
for l in $(python3 -c "import random; random.seed(7); print(' '.join(random.choice('abcdefghijklmnopqrstuvwxyz') for _ in range($letters)))"); do
    xdotool key "$l"
    sleep "$delay"
    n=$((n + 1))
    if [ $((n % ${REPORT_EVERY:-20})) = 0 ]; then
        echo "after $n letters: VmRSS $(status VmRSS) MB, VmHWM $(status VmHWM) MB, copies $(ls "$box/home/.cache/Tindrel/reduced" 2>/dev/null | wc -l)"
    fi
done
sleep 2
echo "end: VmRSS $(status VmRSS) MB, VmHWM $(status VmHWM) MB; sandbox $box"
kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
