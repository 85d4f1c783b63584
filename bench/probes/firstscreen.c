// The start-up timer of the benchmarks: starts a program under the X server of DISPLAY and times, from
// the launch, (1) its first top-level window of at least 50 x 50 pixels being mapped, (2) the first look
// at that window's pixels on the screen with at least THRESHOLD of them not black, and (3) the last
// change of those pixels within SETTLE_MS after (2). Prints "map content settled" in milliseconds (-1
// for what did not happen within 20 s), then ends the program with SIGTERM (SIGKILL after 2 s).
//
//   firstscreen THRESHOLD SETTLE_MS SHOT program [args...]
//     THRESHOLD: the share of pixels that must not be black (0.002 for a text on a black screen)
//     SHOT: a .ppm file that receives the last look at the window, or - for none
//
// Built by the benchmark scripts from here: cc -O2 -o firstscreen firstscreen.c -lX11
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double NowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The part of the window inside the screen, in root coordinates.
static int VisibleRect(Display *dpy, Window win, int *x, int *y, int *w, int *h) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, win, &a))
        return 0;
    Window child;
    XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), 0, 0, x, y, &child);
    *w = a.width;
    *h = a.height;
    if (*x < 0) {
        *w += *x;
        *x = 0;
    }
    if (*y < 0) {
        *h += *y;
        *y = 0;
    }
    const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
    if (*x + *w > sw)
        *w = sw - *x;
    if (*y + *h > sh)
        *h = sh - *y;
    return *w > 0 && *h > 0;
}

static void WritePpm(const char *path, XImage *img, int w, int h) {
    FILE *f = fopen(path, "wb");
    if (!f)
        return;
    fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            const unsigned char rgb[3] = {(p >> 16) & 255, (p >> 8) & 255, p & 255};
            fwrite(rgb, 1, 3, f);
        }
    fclose(f);
}

static void End(pid_t pid) {
    kill(pid, SIGTERM);
    int status;
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

int main(int argc, char **argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: firstscreen THRESHOLD SETTLE_MS SHOT program [args...]\n");
        return 2;
    }
    const double threshold = atof(argv[1]);
    const double settleMs = atof(argv[2]);
    const char *shot = argv[3];
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy) {
        fprintf(stderr, "firstscreen: no X server at DISPLAY\n");
        return 2;
    }
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    const double start = NowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[4], argv + 4);
        _exit(127);
    }
    Window win = 0;
    double mapped = -1, content = -1, settled = -1;
    uint64_t lastHash = 0;
    XImage *last = NULL;
    int lastW = 0, lastH = 0;
    while (NowMs() - start < 20000) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type != MapNotify || win || ev.xmap.override_redirect)
                continue;
            XWindowAttributes a;
            if (XGetWindowAttributes(dpy, ev.xmap.window, &a) && a.width >= 50 && a.height >= 50) {
                win = ev.xmap.window;
                mapped = NowMs() - start;
            }
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            fprintf(stderr, "firstscreen: the program ended early\n");
            return 1;
        }
        int x, y, w, h;
        if (win && VisibleRect(dpy, win, &x, &y, &w, &h)) {
            XImage *img = XGetImage(dpy, root, x, y, (unsigned)w, (unsigned)h, AllPlanes, ZPixmap);
            const double t = NowMs() - start;
            if (img) {
                long lit = 0;
                uint64_t hash = 1469598103934665603ULL; // FNV-1a over the pixels and their places
                for (int yy = 0; yy < h; ++yy)
                    for (int xx = 0; xx < w; ++xx) {
                        const unsigned long p = XGetPixel(img, xx, yy) & 0xffffff;
                        lit += p != 0;
                        hash = (hash ^ p ^ (uint64_t)(xx * 31 + yy)) * 1099511628211ULL;
                    }
                if (content < 0 && lit >= threshold * (double)w * h) {
                    content = settled = t;
                    lastHash = hash;
                } else if (content >= 0 && hash != lastHash) {
                    settled = t;
                    lastHash = hash;
                }
                if (last)
                    XDestroyImage(last);
                last = img;
                lastW = w;
                lastH = h;
            }
            if (content >= 0 && t - content > settleMs)
                break;
        }
        usleep(2000);
    }
    printf("%.1f %.1f %.1f\n", mapped, content, settled);
    fflush(stdout);
    if (last && strcmp(shot, "-") != 0)
        WritePpm(shot, last, lastW, lastH);
    End(pid);
    return 0;
}
