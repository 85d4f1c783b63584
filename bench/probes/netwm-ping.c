// netwm-ping PID SECONDS [INTERVAL_MS]: how long a program's GUI thread is unavailable.
//
// Finds the program's mapped top-level window that takes _NET_WM_PING (by _NET_WM_PID), and pings it
// every INTERVAL_MS (20 by default) for SECONDS, or until the program has ended. A toolkit answers a
// ping on its GUI thread, so the longest wait for an answer is the longest stall of that thread, to
// within the interval. Prints one line:
//   pings N answered M longest-wait MS [unanswered-at-end MS]
// Needs only libX11: cc -O2 -o netwm-ping netwm-ping.c -lX11
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define MAX_PINGS 100000

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int ignore_errors(Display *d, XErrorEvent *e) {
    (void)d;
    (void)e;
    return 0;
}

static long window_pid(Display *dpy, Window w, Atom netWmPid) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = NULL;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
            Success &&
        data && n == 1 && format == 32)
        pid = (long)*(unsigned long *)data;
    if (data)
        XFree(data);
    return pid;
}

static int takes_ping(Display *dpy, Window w, Atom ping) {
    Atom *protocols = NULL;
    int n = 0, found = 0;
    if (XGetWMProtocols(dpy, w, &protocols, &n)) {
        for (int i = 0; i < n; ++i)
            found |= protocols[i] == ping;
        XFree(protocols);
    }
    return found;
}

static Window find_window(Display *dpy, long pid, Atom netWmPid, Atom ping) {
    Window root = DefaultRootWindow(dpy), parent, *children = NULL, found = 0;
    unsigned int n = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &n))
        return 0;
    for (unsigned int i = 0; i < n && !found; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
            window_pid(dpy, children[i], netWmPid) == pid && takes_ping(dpy, children[i], ping))
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: netwm-ping PID SECONDS [INTERVAL_MS]\n");
        return 2;
    }
    const long pid = atol(argv[1]);
    const double seconds = atof(argv[2]);
    const double interval = argc > 3 ? atof(argv[3]) : 20;
    Display *dpy = XOpenDisplay(NULL);
    if (!dpy)
        return 2;
    XSetErrorHandler(ignore_errors);
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);
    const Atom netWmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    const Window root = DefaultRootWindow(dpy);
    // The answer goes to the root window, for whoever listens to its structure (Qt) or sub-structure
    // (as the window-manager conventions have it).
    XSelectInput(dpy, root, StructureNotifyMask | SubstructureNotifyMask);

    const double start = now_ms();
    Window w = 0;
    while (!w && now_ms() - start < seconds * 1e3 && kill((pid_t)pid, 0) == 0) {
        w = find_window(dpy, pid, netWmPid, ping);
        if (!w)
            usleep(10000);
    }
    if (!w) {
        printf("no-window\n");
        return 1;
    }

    static double sent[MAX_PINGS];
    long pings = 0, answered = 0, oldest = 0; // pings before `oldest` are answered
    double longest = 0, next = now_ms();
    while (now_ms() - start < seconds * 1e3 && kill((pid_t)pid, 0) == 0 && pings < MAX_PINGS) {
        if (now_ms() >= next) {
            XEvent ev;
            memset(&ev, 0, sizeof ev);
            ev.xclient.type = ClientMessage;
            ev.xclient.window = w;
            ev.xclient.message_type = protocols;
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = (long)ping;
            ev.xclient.data.l[1] = pings + 1; // the "timestamp" comes back: it numbers the ping
            ev.xclient.data.l[2] = (long)w;
            sent[pings++] = now_ms();
            XSendEvent(dpy, w, False, NoEventMask, &ev);
            XFlush(dpy);
            next += interval;
        }
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type != ClientMessage || ev.xclient.message_type != protocols ||
                (Atom)ev.xclient.data.l[0] != ping)
                continue;
            const long k = ev.xclient.data.l[1] - 1;
            if (k < oldest || k >= pings)
                continue;
            // Answers come in order: every earlier ping waited at least as long as this one.
            for (long j = oldest; j <= k; ++j) {
                const double waited = now_ms() - sent[j];
                if (waited > longest)
                    longest = waited;
            }
            answered += k - oldest + 1;
            oldest = k + 1;
        }
        usleep(1000);
    }
    const double unanswered = oldest < pings ? now_ms() - sent[oldest] : 0;
    if (unanswered > longest)
        longest = unanswered;
    printf("pings %ld answered %ld longest-wait %.0f unanswered-at-end %.0f\n", pings, answered, longest,
           unanswered);
    return 0;
}
