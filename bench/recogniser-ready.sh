#!/bin/sh
# When Tindrel starts listening, against its first screen: `Tindrel /window` under Xvfb on the sample
# media plus a folder of BIG pictures of BIG/PER_WORD made-up words (as bench/startup.sh makes them;
# BIG=0: the sample media alone), with SDL's disk audio driver reading from a FIFO. The recogniser opens
# its capture device the moment its grammar listens; the writer end of the FIFO notes that moment. The
# first screen is the "content" time of bench/probes/firstscreen.c (launch to the first window content that is not black).
# Prints per run: first screen, listening, and their difference (ms from the launch); then medians.
#
# KEYS=N: instead of the start-up timer, a key probe (built here from the C below) presses N letter keys
# from the first screen on, one every 250 ms (XTest, as a keyboard would), and times each until the
# window's pixels change; then SIGTERM, timed until the program has ended. Each key line says whether
# the grammar was listening yet when the key was pressed.
#
# KEEP_HOME=1: one home for every run instead of a fresh one each, so the caches the program keeps there
# (the pronunciations of its words among them) are warm from the second run on. The first run's row is
# marked "(cold)" and left out of the medians, which are then of the warm runs (RUNS of 2 or more).
#
# Usage: bench/recogniser-ready.sh BUILD [RUNS] [BIG] [PER_WORD]   e.g. bench/recogniser-ready.sh build-rel 5 50000 5
#   DISPLAY: an X server to use instead of an Xvfb of its own on a free display; KEYS=N (default 0);
#   LETTERS (default bdkmpst)
set -eu
build=${1:?usage: recogniser-ready.sh BUILD [RUNS] [BIG] [PER_WORD]}
runs=${2:-5}
big=${3:-0}
perword=${4:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d -t ready-bench.XXXXXX)
. "$here/xserver.sh"
trap 'bench_xserver_stop; rm -rf "$work"' EXIT

cc -O2 -o "$work/firstscreen" "$here/probes/firstscreen.c" -lX11
keys=${KEYS:-0}
if [ "$keys" -gt 0 ]; then
    cat >"$work/keyprobe.c" <<'C'
// keyprobe THRESH KEYS GAP_MS LETTERS prog args...: "content MS", "key AT_MS LATENCY_MS" per key (-1: no
// change within 3 s), "sigterm MS".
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

extern int XTestFakeKeyEvent(Display *, unsigned int, int, unsigned long); // libXtst, no header needed

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int grab(Display *dpy, Window win, uint64_t *sum, long *lit, long *all) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, win, &a))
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
    *all = (long)(a.width / 2) * (a.height / 2);
    return 1;
}

int main(int argc, char **argv) {
    if (argc < 6)
        return 2;
    double thresh = atof(argv[1]), gap = atof(argv[3]);
    int keys = atoi(argv[2]);
    const char *letters = argv[4];
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy)
        return 2;
    Window root = DefaultRootWindow(dpy), win = 0;
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);
    double t0 = now_ms(), tcontent = -1;
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[5], argv + 5);
        _exit(127);
    }
    uint64_t sum = 0, after = 0;
    long lit = 0, all = 1;
    while (now_ms() - t0 < 20000 && tcontent < 0) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            XWindowAttributes a;
            if (ev.type == MapNotify && !win && !ev.xmap.override_redirect &&
                XGetWindowAttributes(dpy, ev.xmap.window, &a) && a.width >= 50 && a.height >= 50)
                win = ev.xmap.window;
        }
        if (win && grab(dpy, win, &sum, &lit, &all) && lit >= thresh * all)
            tcontent = now_ms() - t0;
        usleep(2000);
    }
    printf("content %.1f\n", tcontent);
    if (tcontent >= 0) {
        XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
        for (int k = 0; k < keys; ++k) {
            grab(dpy, win, &sum, &lit, &all);
            KeyCode code = XKeysymToKeycode(dpy, XK_a + (letters[k % strlen(letters)] - 'a'));
            double at = now_ms(), latency = -1;
            XTestFakeKeyEvent(dpy, code, True, CurrentTime);
            XTestFakeKeyEvent(dpy, code, False, CurrentTime);
            XSync(dpy, False);
            while (now_ms() - at < 3000) {
                if (grab(dpy, win, &after, &lit, &all) && after != sum) {
                    latency = now_ms() - at;
                    break;
                }
                usleep(1000);
            }
            printf("key %.1f %.1f\n", at - t0, latency);
            while (now_ms() - at < gap)
                usleep(1000);
        }
    }
    double term = now_ms();
    kill(pid, SIGTERM);
    int status;
    for (int i = 0; i < 5000; i++) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            printf("sigterm %.1f\n", now_ms() - term);
            return 0;
        }
        usleep(1000);
    }
    printf("sigterm -1\n");
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return 0;
}
C
    cc -O2 -o "$work/keyprobe" "$work/keyprobe.c" -lX11 "$(find /usr/lib /lib -name 'libXtst.so*' | head -n 1)"
fi
mkdir -p "$work/prog"
cp "$build/programs/Tindrel" "$work/prog/"
for f in "$build"/programs/*.so; do [ -e "$f" ] && cp "$f" "$work/prog/"; done
cp -rL "$build/programs/KsMedia" "$work/prog/KsMedia"
if [ "$big" -gt 0 ]; then
    first=$(find "$work/prog/KsMedia" -name '*.png' | head -n 1)
    python3 "$here/make-big-media.py" "$work/prog/KsMedia/Big" "$first" "$big" "$perword"
fi

bench_xserver 1920x1080 "$work"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILEIN="$work/capture.fifo"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME

i=0
while [ "$i" -lt "$runs" ]; do
    rm -rf "$work/capture.fifo" "$work/opened"
    if [ "${KEEP_HOME:-0}" != 1 ] || [ "$i" -eq 0 ]; then
        rm -rf "$work/home"
        mkdir -p "$work/home"
    fi
    rows="$work/rows"
    [ "${KEEP_HOME:-0}" = 1 ] && [ "$i" -eq 0 ] && rows="$work/cold"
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
    if [ "$keys" -gt 0 ]; then
        (cd "$work/prog" && HOME="$work/home" "$work/keyprobe" 0.002 "$keys" 250 "${LETTERS:-bdkmpst}" \
            ./Tindrel /window 2>/dev/null) >"$work/probe"
        times="0 $(sed -n 's/^content //p' "$work/probe")"
    else
        times=$(cd "$work/prog" && HOME="$work/home" "$work/firstscreen" 0.002 8000 - ./Tindrel /window 2>/dev/null)
    fi
    kill $writer 2>/dev/null || true
    wait $writer 2>/dev/null || true
    opened=$(cat "$work/opened" 2>/dev/null || echo -1)
    if [ "$keys" -gt 0 ]; then
        python3 - "$start" "$opened" "$work/probe" <<'PY'
import sys
start, opened = float(sys.argv[1]), float(sys.argv[2])
listening = opened - start if opened > 0 else float('inf')
for line in open(sys.argv[3]):
    p = line.split()
    if p[0] == 'key':
        at, latency = float(p[1]), float(p[2])
        state = 'listening' if at >= listening else 'grammar not ready'
        print(f"  key at {at:7.0f} ms: screen changed after {latency:6.0f} ms ({state})")
    elif p[0] == 'sigterm':
        print(f"  SIGTERM: ended after {float(p[1]):.0f} ms")
PY
    fi
    python3 - "$start" "$opened" $times <<'PY' | tee -a "$rows"
import sys
start, opened, content = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[4])
listening = opened - start if opened > 0 else float('nan')
print(f"first-screen {content:7.0f}  listening {listening:7.0f}  after {listening - content:7.0f}")
PY
    [ "$rows" = "$work/cold" ] && echo "(cold: the first run with KEEP_HOME=1, not in the medians)"
    i=$((i + 1))
done
python3 - "$work/rows" <<'PY'
import sys, statistics
rows = [[float(x) for x in l.split()[1::2]] for l in open(sys.argv[1])]
print("median   first screen %.0f ms, listening %.0f ms, after the first screen %.0f ms" %
      tuple(statistics.median(r[i] for r in rows) for i in range(3)))
PY
