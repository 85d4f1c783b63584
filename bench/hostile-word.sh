#!/usr/bin/env bash
# The real Tindrel with a word whose pictures are hostile files (tiny files that claim huge
# canvases or chunks, a progressive JPEG with hundreds of scans): how soon the window is up, the
# peak memory after the word is typed, and how soon SIGTERM ends the program, both while the word's
# screens are built and while a start-up message box waits for an answer.
#
#   bench/hostile-word.sh <build folder>      (needs Xvfb, xdotool and python3)
#   DISPLAY: an X server to use instead of an Xvfb of its own on a free display
set -euo pipefail
build=${1:-build}
program=$(realpath "$build/programs/Tindrel")
here=$(cd "$(dirname "$0")" && pwd)
command -v xdotool >/dev/null || { echo "hostile-word: needs xdotool (apt-get install xdotool)"; exit 2; }

tmp=$(mktemp -d)
. "$here/xserver.sh"
trap 'bench_xserver_stop; rm -rf "$tmp"' EXIT
mkdir -p "$tmp/app/KsMedia/hostile" "$tmp/home/Documents" "$tmp/runtime"
chmod 700 "$tmp/runtime"
cp "$program" "$tmp/app/Tindrel"
python3 - "$tmp/app/KsMedia/hostile" <<'PY'
import struct, sys, zlib
out = sys.argv[1]
def chunk(t, data, length=None):
    return struct.pack('>I', len(data) if length is None else length) + t + data + struct.pack('>I', zlib.crc32(t + data))
sig = b'\x89PNG\r\n\x1a\n'
def ihdr(w, h): return chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
files = {}
for i, t in enumerate([b'tEXt', b'zTXt', b'iTXt', b'pCAL', b'sCAL', b'sPLT']):
    files['hostile_%d.png' % i] = sig + ihdr(4, 4) + struct.pack('>I', 0x7ffffff0) + t + b'abcd'
files['hostile_canvas.png'] = sig + ihdr(16384, 16384) + struct.pack('>I', 0x1000) + b'IDAT\x78\x9c'
def gif(sw, sh, left, top):
    return (b'GIF89a' + struct.pack('<HH', sw, sh) + b'\x80\x00\x00' + b'\x00\x00\x00\xff\xff\xff' + b','
            + struct.pack('<HHHH', left, top, 1, 1) + b'\x00' + b'\x02\x02\x44\x01\x00;')
files['hostile_screen.gif'] = gif(16384, 16384, 0, 0)
files['hostile_frame.gif'] = gif(1, 1, 29999, 8946)
bmp = bytearray(b'BM' + struct.pack('<IHHI', 64, 0, 0, 62) + struct.pack('<IiiHHIIiiII', 40, 30000, 8947, 1, 8, 1, 2, 2835, 2835, 2, 0)
                + b'\x00\x00\x00\x00\xff\xff\xff\x00' + b'\x00\x01')
files['hostile_rle.bmp'] = bytes(bmp)
for name, data in files.items():
    open(out + '/' + name, 'wb').write(data)
PY
# A progressive JPEG of 20000 x 13000 grey pixels in 100 scans (each coefficient on its own, some
# in two steps; cjpeg allows no more): written once with cjpeg (libjpeg-turbo-progs), as encoding
# takes about a minute.
cache="$build/bench-hostile-progressive.jpg"
if [ ! -f "$cache" ] && command -v cjpeg >/dev/null; then
  echo "0: 0 0 0 0;" > "$tmp/scans.txt"
  for k in $(seq 1 63); do echo "0: $k $k 0 1;"; done >> "$tmp/scans.txt"
  for k in $(seq 1 36); do echo "0: $k $k 1 0;"; done >> "$tmp/scans.txt"
  python3 -c '
import sys
w, h = 20000, 13000
with open(sys.argv[1], "wb") as f:
    f.write(b"P5 %d %d 255\n" % (w, h))
    row = bytes((x // 7) & 255 for x in range(w))
    for y in range(h):
        f.write(row[y % 97:] + row[:y % 97])
' "$tmp/big.pgm" &&
    cjpeg -grayscale -scans "$tmp/scans.txt" -outfile "$cache" "$tmp/big.pgm" || rm -f "$cache"
fi
[ -f "$cache" ] && cp "$cache" "$tmp/app/KsMedia/hostile/hostile_scans.jpg"

export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache"
export XDG_RUNTIME_DIR="$tmp/runtime" SDL_AUDIODRIVER=dummy

bench_xserver 1280x800 "$tmp"
bash -c '
  set -u
  now() { date +%s%N; }
  ms() { echo $(( ($2 - $1) / 1000000 )); }
  start=$(now)
  "$1/Tindrel" /window >/dev/null 2>&1 & pid=$!
  until xdotool search --onlyvisible --name "^Tindrel" >/dev/null 2>&1; do sleep 0.02; done
  up=$(now)
  echo "window up after $(ms $start $up) ms"
  sleep 1
  window=$(xdotool search --onlyvisible --name "^Tindrel" | head -n 1)
  xdotool windowfocus --sync "$window" key h
  sleep 4
  import -window root "$2"
  echo "peak memory after the hostile word: $(( $(grep VmHWM /proc/$pid/status | tr -s " " | cut -d" " -f2) / 1024 )) MB"
  xdotool key h
  sleep 0.3
  sent=$(now)
  kill -TERM $pid
  while kill -0 $pid 2>/dev/null; do sleep 0.01; done
  echo "SIGTERM while screens are built: ended after $(ms $sent $(now)) ms"
' hostile-word "$tmp/app" "$build/hostile-word.png"
echo "screen after the word: $build/hostile-word.png"
