#!/bin/sh
# The real Solvane (`/window`, under Xvfb) whose only quote book holds one `$$$appcap` quote whose program
# floods a gigabyte of short lines: peak memory, how soon keys are answered during and after the run,
# how soon SIGTERM in the middle of the flood ends the program, and whether any process of the quote is
# left afterwards. Two floods, each in a fresh start and sandbox home:
#
#   capped:   sh -c "date +%N; yes 'a short line of the flood' | head -c 1000000000"
#             the capture reaches its cap at once, the program is ended and the cut text is shown (the
#             first line differs from screen to screen, so that every new screen can be seen).
#             Keys after the run: Space (a new screen, which runs the quote again), then O (the options
#             window) and Escape (closes it). SIGTERM 5 ms after a last Space, while that screen's flood
#             runs.
#   endless:  sh -c "trap '' TERM PIPE; yes '' | head -c 1000000000"
#             a gigabyte of empty lines: nothing is captured (empty lines before the first text are
#             dropped), so only the 30 s time limit ends the run, and the programs ignore SIGTERM. Keys
#             O and Escape during the run and after its limit; then Space starts the flood again and
#             SIGTERM comes 2 s into it.
#   orphan:   sh -c "(trap '' TERM PIPE; while :; do echo; done) & sleep 0.2 # marker"
#             the quote's program exits and leaves a writer behind that ignores SIGTERM and SIGPIPE; the
#             run ends when the program has exited, and SIGTERM comes 1.5 s later.
#
# A key is answered when the window's pixels change (Space) or the options window is mapped (O) or
# unmapped (Escape); keys are sent with XTest as a keyboard would. Peak memory is the program's VmHWM
# just before SIGTERM. Left-over processes are counted right after the program has ended (pgrep on the
# flood's programs, which run from this script's own folder).
#
# Usage: bench/flood.sh BUILD [capped|endless|orphan|all]   e.g. bench/flood.sh build-rel
#   needs Xvfb, cc, libX11 and libXtst (the probe is built here from the C below)
set -eu
build=${1:?usage: flood.sh BUILD [capped|endless|orphan|all]}
which=${2:-all}
program=$(realpath "$build/programs/Solvane")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d -t flood-bench.XXXXXX)
. "$here/xserver.sh"
trap 'bench_xserver_stop; rm -rf "$work"' EXIT

cat >"$work/floodprobe.c" <<'C'
// floodprobe STEPS prog args...: runs the program and the steps, one word each:
//   window        wait (20 s at most) for the program's window
//   content       wait (20 s at most) for the window to show something other than black
//   sleep:MS      wait MS milliseconds;   until:MS   wait until MS after the start
//   space:N       N times Space, each timed until the window's pixels change (-1: not within 5 s)
//   options:N     N times O (timed until the options window is mapped) and Escape (until unmapped)
//   spaceoptions:N  N times Space, then 0 to 150 ms later (spread over the N) O and Escape as above:
//                 keys that come while the new screen runs the quote's program and lays out its text
//   hwm           print the program's peak memory (VmHWM)
//   term          SIGTERM, timed until the program has ended (-1: not within 10 s; then SIGKILL)
//   spaceterm:MS  Space, then MS later the same as term
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern int XTestFakeKeyEvent(Display *, unsigned int, int, unsigned long);

static Display *dpy;
static Window win, dialog;
static pid_t pid;
static double t0;

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// A window that went away between an event and a request is no reason to stop.
static int ignore_errors(Display *d, XErrorEvent *e) {
    (void)d;
    (void)e;
    return 0;
}

static void pump(void) {
    while (XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == MapNotify && !ev.xmap.override_redirect) {
            char *name = NULL;
            XFetchName(dpy, ev.xmap.window, &name);
            // The main window bears the program's name; the options window its own.
            if (name && !strncmp(name, "Solvane", 7))
                win = ev.xmap.window;
            else if (ev.xmap.window != win)
                dialog = ev.xmap.window;
            if (name)
                XFree(name);
        } else if (ev.type == UnmapNotify || ev.type == DestroyNotify) {
            Window w = ev.type == UnmapNotify ? ev.xunmap.window : ev.xdestroywindow.window;
            if (w == dialog)
                dialog = 0;
            if (w == win)
                win = 0;
        }
    }
}

static int grab(uint64_t *sum, long *lit) {
    XWindowAttributes a;
    if (!win || !XGetWindowAttributes(dpy, win, &a))
        return 0;
    XImage *img = XGetImage(dpy, win, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!img)
        return 0;
    uint64_t s = 1469598103934665603ULL;
    long l = 0;
    for (int y = 0; y < a.height; y += 2)
        for (int x = 0; x < a.width; x += 2) {
            unsigned long p = XGetPixel(img, x, y) & 0xffffff;
            l += p != 0;
            s = (s ^ p ^ (uint64_t)(x * 31 + y)) * 1099511628211ULL;
        }
    XDestroyImage(img);
    *sum = s;
    *lit = l;
    return 1;
}

static void key(KeySym sym, Window to) {
    if (to)
        XSetInputFocus(dpy, to, RevertToParent, CurrentTime);
    KeyCode code = XKeysymToKeycode(dpy, sym);
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XSync(dpy, False);
}

static int ended(int *status) {
    return waitpid(pid, status, WNOHANG) == pid;
}

static void sleep_ms(double ms) {
    double until = now_ms() + ms;
    while (now_ms() < until) {
        pump();
        usleep(1000);
    }
}

static void term(void) {
    double at = now_ms();
    kill(pid, SIGTERM);
    int status;
    while (now_ms() - at < 10000) {
        if (ended(&status)) {
            printf("sigterm %.1f\n", now_ms() - at);
            fflush(stdout);
            exit(0);
        }
        usleep(500);
    }
    printf("sigterm -1\n");
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    exit(0);
}

int main(int argc, char **argv) {
    if (argc < 3)
        return 2;
    dpy = XOpenDisplay(NULL);
    if (!dpy)
        return 2;
    XSetErrorHandler(ignore_errors);
    Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);
    t0 = now_ms();
    pid = fork();
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    printf("pid %d\n", (int)pid);
    char *steps = strdup(argv[1]);
    for (char *step = strtok(steps, " "); step; step = strtok(NULL, " ")) {
        int n = 0, status;
        const char *arg = strchr(step, ':');
        if (arg)
            n = atoi(arg + 1);
        if (ended(&status)) {
            printf("ended-early %d\n", status);
            return 1;
        }
        if (!strcmp(step, "window")) {
            while (!win && now_ms() - t0 < 20000)
                sleep_ms(2);
            printf("window %.1f\n", win ? now_ms() - t0 : -1.0);
        } else if (!strcmp(step, "content")) {
            uint64_t s;
            long lit = 0;
            double start = now_ms();
            while (now_ms() - start < 20000 && !(grab(&s, &lit) && lit > 0))
                sleep_ms(2);
            printf("content %.1f\n", lit > 0 ? now_ms() - t0 : -1.0);
        } else if (!strncmp(step, "sleep:", 6)) {
            sleep_ms(n);
        } else if (!strncmp(step, "until:", 6)) {
            sleep_ms(t0 + n - now_ms());
        } else if (!strncmp(step, "space:", 6)) {
            for (int k = 0; k < n; ++k) {
                uint64_t before = 0, after = 0;
                long lit;
                grab(&before, &lit);
                double at = now_ms(), latency = -1;
                key(XK_space, win);
                while (now_ms() - at < 5000) {
                    if (grab(&after, &lit) && after != before) {
                        latency = now_ms() - at;
                        break;
                    }
                    pump();
                    usleep(500);
                }
                printf("key space %.0f %.1f\n", at - t0, latency);
                sleep_ms(300);
            }
        } else if (!strncmp(step, "options:", 8) || !strncmp(step, "spaceoptions:", 13)) {
            const int afterSpace = step[0] == 's';
            for (int k = 0; k < n; ++k) {
                if (afterSpace) {
                    key(XK_space, win);
                    sleep_ms(n > 1 ? 150.0 * k / (n - 1) : 0);
                }
                pump();
                double at = now_ms(), latency = -1;
                key(XK_o, win);
                while (now_ms() - at < 5000) {
                    pump();
                    if (dialog) {
                        latency = now_ms() - at;
                        break;
                    }
                    usleep(200);
                }
                printf("key %s %.0f %.1f\n", afterSpace ? "o-after-space" : "o", at - t0, latency);
                sleep_ms(200);
                if (!dialog)
                    continue;
                at = now_ms();
                latency = -1;
                key(XK_Escape, dialog);
                while (now_ms() - at < 5000) {
                    pump();
                    if (!dialog) {
                        latency = now_ms() - at;
                        break;
                    }
                    usleep(200);
                }
                printf("key %s %.0f %.1f\n", afterSpace ? "escape-after-space" : "escape", at - t0, latency);
                sleep_ms(200);
            }
        } else if (!strcmp(step, "hwm")) {
            char path[64], line[256];
            snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
            FILE *f = fopen(path, "r");
            while (f && fgets(line, sizeof line, f))
                if (!strncmp(line, "VmHWM:", 6))
                    printf("hwm %ld\n", atol(line + 6) / 1024);
            if (f)
                fclose(f);
        } else if (!strcmp(step, "term")) {
            fflush(stdout);
            term();
        } else if (!strncmp(step, "spaceterm:", 10)) {
            key(XK_space, win);
            sleep_ms(n);
            fflush(stdout);
            term();
        }
        fflush(stdout);
    }
    return 0;
}
C
cc -O2 -o "$work/floodprobe" "$work/floodprobe.c" -lX11 "$(find /usr/lib /lib -name 'libXtst.so*' | head -n 1)"

# The flood's programs under names of their own, so that any left over can be found.
mkdir -p "$work/bin"
ln -s "$(command -v yes)" "$work/bin/floodyes"
ln -s "$(command -v head)" "$work/bin/floodhead"

bench_xserver 1280x1024 "$work"
export QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME XDG_CONFIG_DIRS

# run NAME QUOTE STEPS: a fresh program folder and home, one book of one quote.
run() {
    name=$1
    rm -rf "$work/prog" "$work/home"
    mkdir -p "$work/prog/SolMedia/Books" "$work/home/Documents" "$work/home/run"
    chmod 700 "$work/home/run"
    cp "$program" "$work/prog/Solvane"
    for f in "$build"/programs/*.so; do [ -e "$f" ] && cp "$f" "$work/prog/"; done
    cp "$build/programs/Solvane.ini" "$work/prog/" 2>/dev/null || true
    ln -s "$(realpath "$build/programs/KsMedia")" "$work/prog/KsMedia"
    printf '%s\n' "$2" >"$work/prog/SolMedia/Books/flood.txt"
    echo "== $name: $2"
    (cd "$work/prog" && HOME="$work/home" XDG_RUNTIME_DIR="$work/home/run" \
        "$work/floodprobe" "$3" ./Solvane /window 2>/dev/null) >"$work/probe" || true
    left=$(pgrep -f "$work/bin/flood" | wc -l)
    sleep 1
    later=$(pgrep -f "$work/bin/flood" | wc -l)
    pkill -KILL -f "$work/bin/flood" 2>/dev/null || true
    python3 - "$work/probe" "$left" "$later" <<'PY'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1])]
keys = {}
for r in rows:
    if r[0] == 'key':
        keys.setdefault(r[1], []).append((float(r[2]), float(r[3])))
    elif r[0] in ('window', 'content'):
        print(f"  {r[0]} after {float(r[1]):.0f} ms")
    elif r[0] == 'hwm':
        print(f"  peak memory (VmHWM) {r[1]} MB")
    elif r[0] == 'sigterm':
        print(f"  SIGTERM: ended after {float(r[1]):.0f} ms")
    elif r[0] == 'ended-early':
        print(f"  the program ended by itself (status {r[1]})")
for name, items in keys.items():
    lat = [l for _, l in items]
    shown = ', '.join(f"{at / 1000:.1f} s: {l:.0f}" for at, l in items)
    ok = [l for l in lat if l >= 0]
    summary = f"median {statistics.median(ok):.0f}, max {max(ok):.0f} ms" if ok else "none answered"
    if len(ok) < len(lat):
        summary += f", {len(lat) - len(ok)} not answered within 5 s"
    print(f"  key {name}: {summary}  [{shown}]")
print(f"  processes of the quote left: {sys.argv[2]} at once, {sys.argv[3]} a second later")
PY
}

if [ "$which" = capped ] || [ "$which" = all ]; then
    run capped "\$\$\$appcap sh -c \"date +%N; $work/bin/floodyes 'a short line of the flood' | $work/bin/floodhead -c 1000000000\";;;%lastappcap%" \
        "window content sleep:1000 space:10 options:5 spaceoptions:16 hwm spaceterm:5"
fi
if [ "$which" = endless ] || [ "$which" = all ]; then
    run endless "\$\$\$appcap sh -c \"trap '' TERM PIPE; $work/bin/floodyes '' | $work/bin/floodhead -c 1000000000\";;;%lastappcap%" \
        "window sleep:2000 options:10 until:33000 options:3 hwm spaceterm:2000"
fi
if [ "$which" = orphan ] || [ "$which" = all ]; then
    run orphan "\$\$\$appcap sh -c \"(trap '' TERM PIPE; while :; do echo; done) & sleep 0.2 # $work/bin/flood\";;;%lastappcap%" \
        "window sleep:1000 options:2 hwm term"
fi
