#!/bin/sh
# The real Solvane with three large books beside the sample books, under Xvfb (one 1920 x 1080
# monitor), each run with a fresh home: a WikiQuotes collection of one 9 MB text full of entities, a
# 60 MB quote file in block layout and a 30 MB collection as saved (quotes with their sources).
# Measured:
#   - the first window: from the launch to the window mapped and to its first content that is not
#     black (the start-up timer bench/probes/firstscreen.c), medians of RUNS runs;
#   - the peak memory (VmHWM) once the program has settled (SETTLE seconds after the launch);
#   - SIGTERM: how long the program takes to end when SIGTERM comes after it settled, and when it
#     comes early in the start-up, while the books are read (each of the given delays after the
#     launch), worst of RUNS runs each.
#
# Usage: bench/hostile-books.sh BUILD [RUNS] [MODE]   e.g. bench/hostile-books.sh build-rel 5 /s
#   BUILD: a build folder (its programs/ folder: Solvane and the sample media)
#   MODE: Solvane's command line, /s (default, the screensaver) or /window
#   DISPLAY: an X server to use instead of an Xvfb of its own on a free display; SETTLE=seconds (default 4)
#   EARLY="0.1 0.3 0.6" (default): the delays after the launch at which the early SIGTERM is sent
set -eu
build=${1:?usage: hostile-books.sh BUILD [RUNS] [MODE]}
runs=${2:-5}
mode=${3:-/s}
here=$(cd "$(dirname "$0")" && pwd)
settle=${SETTLE:-4}
early=${EARLY:-0.1 0.3 0.6}
[ -x "$build/programs/Solvane" ] || { echo "no $build/programs/Solvane" >&2; exit 1; }
work=$(mktemp -d -t hostile-books.XXXXXX)
. "$here/xserver.sh"
trap 'bench_xserver_stop; rm -rf "$work"' EXIT

cc -O2 -o "$work/firstscreen" "$here/probes/firstscreen.c" -lX11
mkdir -p "$work/prog"
cp "$build/programs/Solvane" "$work/prog/"
for f in "$build"/programs/*.so "$build"/programs/*.ini; do [ -e "$f" ] && cp "$f" "$work/prog/"; done
cp -rL "$build/programs/KsMedia" "$work/prog/KsMedia"
cp -rL "$build/programs/SolMedia" "$work/prog/SolMedia"

python3 - "$work/prog/SolMedia/Books" <<'EOF'
import os, sys
books = sys.argv[1]
MB = 1 << 20

def quote(i):
    words = ["patience", "garden", "lantern", "harbour", "evening"]
    return "Saying %d: " % i + " ".join(words[(i * 7 + w) % 5] for w in range(4 + i % 16)) + "."

def write(name, head, piece, size, tail):
    with open(os.path.join(books, name), "w", encoding="utf-8", newline="") as f:
        f.write(head)
        n = len(head.encode())
        i = 0
        while n < size:
            p = piece(i)
            f.write(p)
            n += len(p.encode())
            i += 1
        f.write(tail)

xml = '<?xml version="1.0" encoding="utf-8"?>\n<ArrayOfQuotePage>\n  <QuotePage>\n    <Items>\n'
end = '    </Items>\n  </QuotePage>\n</ArrayOfQuotePage>\n'
# One text of 9 MB: every 30 bytes an entity and a line-break tag for the cleaning to replace.
write("one-long-text.xwqs", xml + "      <SelectableQuote>\n        <Text>",
      lambda i: "&amp;quot;word&amp;quot; &lt;br/&gt;",
      9 * MB, "</Text>\n      </SelectableQuote>\n" + end)
# Block layout: two lines a quote, then a "%" line.
write("blocks.txt", "HvQuoteFile|Blocks|A large book in block layout\r\n",
      lambda i: quote(i).replace(": ", ":\r\n", 1) + "\r\n%\r\n", 60 * MB, "")
write("collection.xwqs", xml,
      lambda i: "      <SelectableQuote>\n        <Selected>true</Selected>\n        <Text>%s</Text>\n"
                "        <AdditionalInformation>Someone, %d</AdditionalInformation>\n"
                "      </SelectableQuote>\n" % (quote(i), 1800 + i % 200),
      30 * MB, end)
EOF
ls -l "$work/prog/SolMedia/Books" | awk 'NR > 1 { printf "  %-22s %8.1f MB\n", $NF, $5 / 1048576 }'

bench_xserver 1920x1080 "$work"
export SDL_AUDIODRIVER=dummy
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME

fresh_home() {
    rm -rf "$work/home"
    mkdir -p "$work/home"
}

echo "first window (ms, map content settled):"
i=0
while [ "$i" -lt "$runs" ]; do
    fresh_home
    HOME="$work/home" "$work/firstscreen" 0.002 300 - "$work/prog/Solvane" $mode 2>/dev/null | tee -a "$work/times" |
        sed 's/^/  /'
    i=$((i + 1))
done

# Peak memory and SIGTERM, timed from here with a monotonic clock.
python3 - "$work" "$mode" "$runs" "$settle" "$early" <<'EOF'
import os, signal, statistics, subprocess, sys, time
work, mode, runs, settle, early = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
prog = os.path.join(work, "prog", "Solvane")

def fresh_home():
    home = os.path.join(work, "home")
    subprocess.run(["rm", "-rf", home])
    os.makedirs(home)
    return dict(os.environ, HOME=home)

def status_mb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024
    return -1

def term_after(delay):
    """Start, wait `delay` s, read the peak memory, send SIGTERM; seconds until the program ended."""
    p = subprocess.Popen([prog, mode], env=fresh_home(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(delay)
    peak = status_mb(p.pid, "VmHWM") if p.poll() is None else -1
    sent = time.monotonic()
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(timeout=30)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return peak, float("inf")
    return peak, time.monotonic() - sent

rows = [term_after(settle) for _ in range(runs)]
print("after %.0f s: peak memory (VmHWM) max %.0f MB; SIGTERM answered in max %.0f ms (median %.0f ms)" % (
    settle, max(r[0] for r in rows), max(r[1] for r in rows) * 1e3, statistics.median(r[1] for r in rows) * 1e3))
for d in early.split():
    waits = [term_after(float(d))[1] for _ in range(runs)]
    print("SIGTERM %4.0f ms after the launch: answered in max %.0f ms (median %.0f ms)" % (
        float(d) * 1e3, max(waits) * 1e3, statistics.median(waits) * 1e3))
EOF
python3 - "$work/times" <<'EOF'
import sys, statistics
rows = [[float(x) for x in l.split()[:3]] for l in open(sys.argv[1]) if len(l.split()) >= 3]
if rows:
    med = [statistics.median(r[i] for r in rows) for i in range(3)]
    print("first window: median map %.0f ms, content %.0f ms, settled %.0f ms; worst content %.0f ms (target < 3000)" % (
        med[0], med[1], med[2], max(r[1] for r in rows)))
EOF
