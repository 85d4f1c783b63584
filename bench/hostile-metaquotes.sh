#!/bin/sh
# The real Solvane (under Xvfb, on a display it picks itself) whose only quote book holds one hostile meta
# quote, each run in a fresh program folder and sandbox home:
#
#   endless      $$$appcap: one endless line without a line break (yes x | tr -d '\n')
#   longlines    $$$appcap: 32 lines of 2,000 characters
#   grabfile     $$$grabfile of an 80 KB file of 2,000-character lines
#   replace      a 300-byte quote: $$$noquote;;;xxxxxxxxxx and eight ;;;$$$replace x xxxxxxxxxx
#   setimagedir  $$$setimagedir /proc
#
# For each, in `/window`: the longest stall of the GUI thread over the first SECONDS seconds (a
# _NET_WM_PING every 20 ms, bench/probes/netwm-ping.c: the longest wait for an answer; keys wait as
# long), the peak memory (VmHWM) at the end of that time, and how long SIGTERM takes to end the program
# when it comes 0.5, 1.5 and 3 s after the start (worst of RUNS runs each).
#
#   setsid       $$$appcap of a script that starts `setsid sh -c 'trap "" TERM; ...'` and exits 0.2 s
#                later: how many of those programs are left 5 s after the start (the screen is up) and
#                after the program ended, over ORPHAN_RUNS runs (20 by default).
#   wakeup       `Solvane /s` whose quote runs `sleep 30`: a click (XTest) 3 s after the start, timed until
#                the program has ended (RUNS runs).
#   mixedscript  a book quote of 1,365 characters drawn at random (seeded) from across the Basic
#                Multilingual Plane (4,095 bytes), and
#   randombytes  $$$appcap of 100 KB of random bytes (seeded): Space every 2 s (xdotool) for SECONDS
#                seconds; the longest GUI stall (every screen fits the text anew), the peak memory and
#                SIGTERM as above.
#
# Usage: bench/hostile-metaquotes.sh BUILD [RUNS] [CASES]   e.g. bench/hostile-metaquotes.sh build 3
#   BUILD: a build folder (its programs/ folder: Solvane and the sample media)
#   CASES: some of "endless longlines grabfile replace setimagedir setsid wakeup mixedscript randombytes"
#          (default: all)
#   SECONDS_WATCHED=seconds of the stall watch (default 6); ORPHAN_RUNS (default 20)
#   needs Xvfb, cc, libX11, xdotool and python3
set -eu
build=${1:?usage: hostile-metaquotes.sh BUILD [RUNS] [CASES]}
runs=${2:-3}
cases=${3:-endless longlines grabfile replace setimagedir setsid wakeup mixedscript randombytes}
watched=${SECONDS_WATCHED:-6}
orphanruns=${ORPHAN_RUNS:-20}
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$build/programs/Solvane")
[ -x "$program" ] || { echo "no $build/programs/Solvane" >&2; exit 1; }
for tool in Xvfb cc xdotool python3; do
    command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
work=$(mktemp -d /tmp/hostile-metaquotes.XXXXXX)
xvfb=
trap '[ -n "$xvfb" ] && kill $xvfb 2>/dev/null; pkill -KILL -f "hmq-orphan-$$" 2>/dev/null; rm -rf "$work"' EXIT

cc -O2 -o "$work/netwm-ping" "$here/probes/netwm-ping.c" -lX11

# Xvfb picks a free display and tells its number.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
i=0
while [ ! -s "$work/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_CONFIG_DIRS

# The quotes' helpers.
cat >"$work/longlines.sh" <<'EOF'
#!/bin/sh
line=$(printf '%02000d' 0)
i=0
while [ $i -lt 32 ]; do echo "$line"; i=$((i + 1)); done
EOF
cat >"$work/orphan.sh" <<EOF
#!/bin/sh
setsid sh -c 'trap "" TERM; while :; do sleep 1; done # hmq-orphan-$$' >/dev/null 2>&1 &
sleep 0.2
echo started
EOF
chmod +x "$work/longlines.sh" "$work/orphan.sh"
python3 -c "
import sys
with open(sys.argv[1], 'w') as f:
    for i in range(40):
        f.write('g' * 2000 + '\n')
" "$work/big.txt"
replace='$$$noquote;;;xxxxxxxxxx'
for i in 1 2 3 4 5 6 7 8; do replace="$replace;;;\$\$\$replace x xxxxxxxxxx"; done

python3 - "$work" "$program" "$build/programs" "$runs" "$watched" "$orphanruns" "$$" "$replace" $cases <<'PY'
import os, shutil, signal, statistics, subprocess, sys, time
work, program, programs, runs, watched, orphanruns, tag, replace = sys.argv[1:9]
runs, watched, orphanruns = int(runs), float(watched), int(orphanruns)
cases = sys.argv[9:]

quotes = {
    "endless": '$$$appcap sh -c "yes x | tr -d \'\\n\'";;;%lastappcap%',
    "longlines": "$$$appcap " + work + "/longlines.sh;;;%lastappcap%",
    "grabfile": "$$$grabfile " + work + "/big.txt;;;%lastappcap%",
    "replace": replace,
    "setimagedir": "$$$setimagedir /proc;;;the pictures of /proc",
    "setsid": "$$$appcap " + work + "/orphan.sh;;;%lastappcap%",
    "wakeup": "$$$appcap sleep 30;;;slept",
}

def fresh(quote):
    prog, home = os.path.join(work, "prog"), os.path.join(work, "home")
    shutil.rmtree(prog, ignore_errors=True)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(os.path.join(prog, "SolMedia", "Books"))
    os.makedirs(os.path.join(home, "Documents"))
    os.makedirs(os.path.join(home, "run"), mode=0o700)
    shutil.copy(program, os.path.join(prog, "Solvane"))
    for f in os.listdir(programs):
        if f.endswith(".so") or f == "Solvane.ini":
            shutil.copy(os.path.join(programs, f), prog)
    os.symlink(os.path.realpath(os.path.join(programs, "KsMedia")), os.path.join(prog, "KsMedia"))
    with open(os.path.join(prog, "SolMedia", "Books", "hostile.txt"), "w", encoding="utf-8") as f:
        f.write(quote + "\n")
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"))
    return prog, env

def start(quote, mode="/window"):
    prog, env = fresh(quote)
    return subprocess.Popen(["./Solvane", mode], cwd=prog, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)

def hwm(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return -1

def term(p):
    sent = time.monotonic()
    p.send_signal(signal.SIGTERM)
    try:
        p.wait(timeout=30)
        return time.monotonic() - sent
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return float("inf")

def orphans():
    r = subprocess.run(["pgrep", "-f", "hmq-orphan-" + tag], capture_output=True, text=True)
    return len(r.stdout.split())

def stall_case(name):
    p = start(quotes[name])
    probe = subprocess.run([os.path.join(work, "netwm-ping"), str(p.pid), str(watched), "20"],
                           capture_output=True, text=True).stdout.split()
    peak = hwm(p.pid)
    alive = p.poll() is None
    t = term(p) if alive else -1
    stall = float(probe[probe.index("longest-wait") + 1]) if "longest-wait" in probe else -1
    terms = {}
    for at in (0.5, 1.5, 3.0):
        waits = []
        for _ in range(runs):
            q = start(quotes[name])
            time.sleep(at)
            waits.append(term(q))
        terms[at] = max(waits)
    print("%-12s GUI stall max %5.0f ms | peak memory %4.0f MB | SIGTERM after %.1f s: %4.0f ms, "
          "at 0.5/1.5/3 s (worst of %d): %s ms%s" % (
              name, stall, peak, watched, t * 1e3 if t >= 0 else -1, runs,
              " / ".join("%.0f" % (v * 1e3) for v in terms.values()),
              "" if alive else "  (ended by itself!)"))

# Texts that are costly to fit: every glyph from another fallback font. Space every 2 s asks for a new
# screen, which fits its quote again.
def fit_text_cases():
    import random
    rng = random.Random(33)
    points = [c for c in range(0x800, 0x10000)
              if not (0xD800 <= c <= 0xDFFF or 0xFDD0 <= c <= 0xFDEF or c >= 0xFFFE)]
    quotes["mixedscript"] = "".join(chr(rng.choice(points)) for _ in range(1365))
    with open(os.path.join(work, "random.bin"), "wb") as f:
        f.write(bytes(rng.getrandbits(8) for _ in range(100 * 1024)))
    quotes["randombytes"] = "$$$appcap cat " + work + "/random.bin;;;%lastappcap%"

def spaced_stall_case(name):
    # Space every 2 s to whichever window is up on this X server (only ours is), during the whole case.
    import threading
    done = threading.Event()
    def press():
        while not done.wait(2):
            try:
                wins = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                                      capture_output=True, text=True, timeout=5).stdout.split()
                if wins:
                    subprocess.run(["xdotool", "windowfocus", "--sync", wins[-1], "key", "space"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=5)
            except subprocess.TimeoutExpired:
                pass # the window went away meanwhile (a SIGTERM run)
    presser = threading.Thread(target=press)
    presser.start()
    try:
        stall_case(name)
    finally:
        done.set()
        presser.join()

fit_text_cases()

def setsid_case():
    during, after = [], []
    for _ in range(orphanruns):
        p = start(quotes["setsid"])
        time.sleep(5)
        during.append(orphans())
        term(p)
        time.sleep(0.2)
        after.append(orphans())
        subprocess.run(["pkill", "-KILL", "-f", "hmq-orphan-" + tag])
    print("%-12s setsid programs left 5 s after the start: %d in %d runs (%d runs with any); after the "
          "program ended: %d" % ("setsid", sum(during), orphanruns, sum(1 for n in during if n), sum(after)))

def wakeup_case():
    waits = []
    for _ in range(runs):
        p = start(quotes["wakeup"], "/s")
        time.sleep(3)
        # Where the pointer is (the middle of the screen, on the program's window): no move first.
        clicked = time.monotonic()
        subprocess.run(["xdotool", "click", "1"])
        try:
            p.wait(timeout=40)
            waits.append(time.monotonic() - clicked)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            waits.append(float("inf"))
    print("%-12s /s, a click 3 s after the start (quote running sleep 30): ended after %s ms" % (
        "wakeup", ", ".join("%.0f" % (w * 1e3) for w in waits)))

for name in cases:
    if name == "setsid":
        setsid_case()
    elif name == "wakeup":
        wakeup_case()
    elif name in ("mixedscript", "randombytes"):
        spaced_stall_case(name)
    else:
        stall_case(name)
PY
