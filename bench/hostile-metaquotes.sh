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
#   asyncflood   a quote of 120 `$$$apprunasync` of a program that runs for a minute, four screens (the
#                first, then Space every 2 s): the most of those programs alive at once (looked at every
#                0.2 s) and the threads of Solvane after the fourth screen (RUNS runs).
#   refork       $$$appcap of a script that starts a program which leaves its session, ignores SIGTERM
#                and every millisecond forks a fresh copy of itself and exits, and exits 0.2 s later:
#                the runs in which a copy was left 5 s after the start and after the program ended, over
#                ORPHAN_RUNS runs (a copy that still runs is seen by the beat it writes at every copy).
#
# Folders that a book, a quote or a script points far (in `/window`, Space every 2 s; the stall, memory
# and SIGTERM as above):
#   booklink     a book folder SolMedia/Books/Evil/{evil.txt, pic.png, zz -> /}; also the first window,
#                with and without the link (bench/probes/firstscreen.c: mapped, first content; medians
#                of RUNS runs)
#   setimagedirlink  $$$setimagedir of a folder holding a picture and zz -> /
#   imagedirfill a book in a folder with a 3,888-byte path, with a picture and a runimages.dat whose one
#                line is %imagedir% 12,700 times (run before every screen that draws the book's pictures)
#
# Usage: bench/hostile-metaquotes.sh BUILD [RUNS] [CASES]   e.g. bench/hostile-metaquotes.sh build 3
#   BUILD: a build folder (its programs/ folder: Solvane and the sample media)
#   CASES: some of "endless longlines grabfile replace setimagedir setsid wakeup booklink setimagedirlink
#          imagedirfill asyncflood refork mixedscript randombytes" (default: all)
#   SECONDS_WATCHED=seconds of the stall watch (default 6); ORPHAN_RUNS (default 20)
#   DISPLAY: an X server to use instead of an Xvfb of its own on a free display
#   needs cc, libX11, xdotool and python3 (and Xvfb without DISPLAY)
set -eu
build=${1:?usage: hostile-metaquotes.sh BUILD [RUNS] [CASES]}
runs=${2:-3}
cases=${3:-endless longlines grabfile replace setimagedir setsid wakeup booklink setimagedirlink imagedirfill asyncflood refork mixedscript randombytes}
watched=${SECONDS_WATCHED:-6}
orphanruns=${ORPHAN_RUNS:-20}
here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$build/programs/Solvane")
[ -x "$program" ] || { echo "no $build/programs/Solvane" >&2; exit 1; }
for tool in cc xdotool python3; do
    command -v $tool >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
work=$(mktemp -d /tmp/hostile-metaquotes.XXXXXX)
. "$here/xserver.sh"
trap 'bench_xserver_stop; pkill -KILL -f "hmq-orphan-$$" 2>/dev/null; rm -rf "$work"' EXIT

cc -O2 -o "$work/netwm-ping" "$here/probes/netwm-ping.c" -lX11
cc -O2 -o "$work/firstscreen" "$here/probes/firstscreen.c" -lX11

bench_xserver 1280x1024 "$work"
export QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy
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

def fresh(quote, layout=None):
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
    if quote is not None:
        with open(os.path.join(prog, "SolMedia", "Books", "hostile.txt"), "w", encoding="utf-8") as f:
            f.write(quote + "\n")
    if layout:
        layout(prog)
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=os.path.join(home, "run"))
    return prog, env

def start(quote, mode="/window", layout=None):
    prog, env = fresh(quote, layout)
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

# --- Folders pointed far: a book folder linking to /, $$$setimagedir of such a folder, and a script of
# names of a long folder. Self-contained: its own layouts, Space every 2 s, its own report line.
import threading

picture = os.path.join(programs, "SolMedia", "DefaultImages", sorted(os.listdir(
    os.path.join(programs, "SolMedia", "DefaultImages")))[0])

def book_link_layout(with_link=True):
    def layout(prog):
        evil = os.path.join(prog, "SolMedia", "Books", "Evil")
        os.makedirs(evil)
        with open(os.path.join(evil, "evil.txt"), "w") as f:
            f.write("A book whose folder leads to the root.\n")
        shutil.copy(picture, os.path.join(evil, "pic.png"))
        if with_link:
            os.symlink("/", os.path.join(evil, "zz"))
    return layout

def link_pictures_layout(prog):
    pics = os.path.join(work, "linkpics")
    shutil.rmtree(pics, ignore_errors=True)
    os.makedirs(pics)
    shutil.copy(picture, os.path.join(pics, "a.png"))
    os.symlink("/", os.path.join(pics, "zz"))

def long_folder_layout(prog):
    # A folder whose path is 3,888 bytes, holding a book, a picture and the script.
    folder = os.path.join(prog, "SolMedia", "Books")
    while len(folder) < 3888 - 201:
        folder = os.path.join(folder, "d" * 200)
    folder = os.path.join(folder, "e" * (3888 - len(folder) - 1))
    os.makedirs(folder)
    with open(os.path.join(folder, "long.txt"), "w") as f:
        f.write("A book in a folder with a long name.\n")
    shutil.copy(picture, os.path.join(folder, "pic.png"))
    with open(os.path.join(folder, "runimages.dat"), "w") as f:
        f.write("%imagedir%" * 12700 + "\n")

walk_cases = {
    "booklink": (None, book_link_layout()),
    "setimagedirlink": ("$$$setimagedir " + os.path.join(work, "linkpics") +
                        ";;;the pictures of a folder that links to /", link_pictures_layout),
    "imagedirfill": (None, long_folder_layout),
}

def press_space_every_2s(pid, until):
    # The program's window, focused for each press (no window manager here).
    while time.monotonic() < until:
        time.sleep(2)
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                           capture_output=True, text=True)
        ids = r.stdout.split()
        if ids:
            subprocess.run(["xdotool", "windowfocus", ids[0], "key", "space"], capture_output=True)

def first_window(layout):
    prog, env = fresh(None, layout)
    r = subprocess.run([os.path.join(work, "firstscreen"), "0.002", "300", "-", "./Solvane", "/window"],
                       cwd=prog, env=env, capture_output=True, text=True)
    return [float(v) for v in r.stdout.split()[:2]]

def walk_case(name):
    quote, layout = walk_cases[name]
    extra = ""
    if name == "booklink":
        times = {}
        for label, with_link in (("without the link", False), ("with it", True)):
            got = [first_window(book_link_layout(with_link)) for _ in range(runs)]
            times[label] = (statistics.median(g[0] for g in got), statistics.median(g[1] for g in got))
        extra = " | first window (map / content, median of %d) %s" % (runs, ", ".join(
            "%s %.0f / %.0f ms" % (k, v[0], v[1]) for k, v in times.items()))
    p = start(quote, layout=layout)
    presser = threading.Thread(target=press_space_every_2s, args=(p.pid, time.monotonic() + watched))
    presser.start()
    probe = subprocess.run([os.path.join(work, "netwm-ping"), str(p.pid), str(watched), "20"],
                           capture_output=True, text=True).stdout.split()
    presser.join()
    peak = hwm(p.pid)
    alive = p.poll() is None
    t = term(p) if alive else -1
    stall = float(probe[probe.index("longest-wait") + 1]) if "longest-wait" in probe else -1
    terms = {}
    for at in (0.5, 1.5, 3.0):
        waits = []
        for _ in range(runs):
            q = start(quote, layout=layout)
            time.sleep(at)
            waits.append(term(q))
        terms[at] = max(waits)
    print("%-12s GUI stall max %5.0f ms (Space every 2 s) | peak memory %4.0f MB | SIGTERM after %.1f s: "
          "%4.0f ms, at 0.5/1.5/3 s (worst of %d): %s ms%s%s" % (
              name, stall, peak, watched, t * 1e3 if t >= 0 else -1, runs,
              " / ".join("%.0f" % (v * 1e3) for v in terms.values()), extra,
              "" if alive else "  (ended by itself!)"))
# --- end of the folders pointed far

def asyncflood_case():
    # The program is found on PATH, so that 120 commands fit into a quote (a panel's 4,096 bytes); it is
    # a shell waiting for a sleep, counted by its name.
    name = "hmqa" + tag
    with open(os.path.join(work, name), "w") as f:
        f.write("#!/bin/sh\nsleep 60\n")
    os.chmod(os.path.join(work, name), 0o755)
    quote = ("$$$apprunasync " + name + ";;;") * 120 + "started"

    def alive():
        r = subprocess.run(["pgrep", "-f", name], capture_output=True, text=True)
        running = []
        for pid in r.stdout.split():
            try:
                with open("/proc/%s/stat" % pid) as f:
                    if f.read().rsplit(")", 1)[1].split()[0] not in "ZX":  # ended, not reaped yet
                        running.append(int(pid))
            except (OSError, IndexError):
                pass
        return running

    def end_them():
        for pid in alive():
            try:
                os.killpg(pid, signal.SIGKILL)  # each leads a group of its own, its sleep with it
            except OSError:
                pass

    most, threads = [], []
    for _ in range(runs):
        prog, env = fresh(quote)
        env["PATH"] = work + ":" + env.get("PATH", "/usr/bin:/bin")
        p = subprocess.Popen(["./Solvane", "/window"], cwd=prog, env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        seen = 0
        for screen in range(4):
            if screen > 0:
                w = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(p.pid)],
                                   capture_output=True, text=True).stdout.split()
                if w:
                    subprocess.run(["xdotool", "windowfocus", "--sync", w[0], "key", "space"])
                else:
                    subprocess.run(["xdotool", "key", "space"])
            until = time.monotonic() + 2
            while time.monotonic() < until:
                seen = max(seen, len(alive()))
                time.sleep(0.2)
        count = -1
        try:
            with open("/proc/%d/status" % p.pid) as f:
                for line in f:
                    if line.startswith("Threads:"):
                        count = int(line.split()[1])
        except OSError:
            pass
        term(p)
        end_them()
        most.append(seen)
        threads.append(count)
    print("%-12s 120 $$$apprunasync, four screens: programs alive at once, most: %s; threads of Solvane "
          "after the fourth screen: %s" % ("asyncflood", ", ".join(map(str, most)),
                                            ", ".join(map(str, threads))))

def refork_case():
    # The re-forking program; it goes on only while the file named first on its command line exists.
    source = os.path.join(work, "refork.c")
    with open(source, "w") as f:
        f.write("""#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>
/* refork GO BEAT MARKER: every copy writes its id into BEAT, a beat that only a running copy keeps. */
int main(int argc, char **argv) {
    if (argc < 3)
        return 2;
    signal(SIGTERM, SIG_IGN);
    setsid();
    for (;;) {
        char id[16];
        int n = snprintf(id, sizeof id, "%d", (int)getpid());
        int fd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            (void)!write(fd, id, (size_t)n);
            close(fd);
        }
        struct timespec ms = {0, 1000000};
        nanosleep(&ms, 0);
        if (access(argv[1], F_OK) != 0)
            return 0;
        pid_t child = fork();
        if (child > 0)
            _exit(0);
        if (child == 0)
            setsid();
    }
}
""")
    exe = os.path.join(work, "refork")
    subprocess.run(["cc", "-O2", "-o", exe, source], check=True)
    go = os.path.join(work, "refork-go")
    beat = os.path.join(work, "refork-beat")
    marker = "hmq-refork-" + tag
    starter = os.path.join(work, "refork.sh")
    with open(starter, "w") as f:
        f.write("#!/bin/sh\n'%s' '%s' '%s' %s >/dev/null 2>&1 &\nsleep 0.2\necho started\n" %
                (exe, go, beat, marker))
    os.chmod(starter, 0o755)

    def read_beat():
        try:
            with open(beat) as f:
                return f.read()
        except OSError:
            return ""

    def copies():
        # A running copy changes the beat within a millisecond or two (a walk over /proc, pgrep's too,
        # can miss a copy that lives a millisecond); a stopped one stays listed.
        before = read_beat()
        time.sleep(0.1)
        running = read_beat() != before
        r = subprocess.run(["pgrep", "-f", marker], capture_output=True, text=True)
        return 1 if running else len(r.stdout.split())

    during, after = [], []
    for _ in range(orphanruns):
        open(go, "w").close()
        p = start("$$$appcap " + starter + ";;;%lastappcap%")
        time.sleep(5)
        during.append(copies())
        term(p)
        time.sleep(0.2)
        after.append(copies())
        os.unlink(go)  # whatever is left ends within a millisecond
        time.sleep(0.1)
    print("%-12s re-forking programs left 5 s after the start: %d runs of %d with any; after the program "
          "ended: %d runs of %d with any" % ("refork", sum(1 for n in during if n), orphanruns,
                                              sum(1 for n in after if n), orphanruns))

for name in cases:
    if name == "setsid":
        setsid_case()
    elif name == "wakeup":
        wakeup_case()
    elif name in walk_cases:
        walk_case(name)
    elif name == "asyncflood":
        asyncflood_case()
    elif name == "refork":
        refork_case()
    elif name in ("mixedscript", "randombytes"):
        spaced_stall_case(name)
    else:
        stall_case(name)
PY
