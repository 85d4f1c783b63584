// grab-probe MS: tries to take the keyboard on the root window as fast as it can for MS milliseconds,
// as a program that wants Alt+Tab for itself would, and lets it go at once each time it got it.
// Prints one line:
//   tries N taken M
// grab-probe popups: prints the mapped override-redirect windows on the root (the drop-down lists, menus
// and tool tips a window manager never sees), one id a line.
// grab-probe stop PID SIGNAL KEYSYM OFFSET_MS WATCH_MS: types the key (XTest), sends the program the
// signal (STOP or KILL) OFFSET_MS after it, and for WATCH_MS after that makes round trips to the X
// server from a connection of its own, as any other program does; a stopped program gets SIGCONT then.
// Prints one line:
//   longest-wait MS
// the longest any of those round trips waited for its answer (one that waited for the program to go on
// counts all its wait).
// Needs only libxcb: cc -O2 -pthread -o grab-probe grab-probe.c -lxcb -lxcb-xtest
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void popups(xcb_connection_t *conn, xcb_window_t root) {
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, root), NULL);
    if (!tree)
        return;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t *a =
            xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, children[i]), NULL);
        if (a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE)
            printf("0x%x\n", children[i]);
        free(a);
    }
    free(tree);
}

static void sleep_ms(double ms) {
    struct timespec t = {(time_t)(ms / 1000), (long)((ms - 1000 * (time_t)(ms / 1000)) * 1e6)};
    nanosleep(&t, NULL);
}

static xcb_keycode_t keycode(xcb_connection_t *conn, xcb_keysym_t sym) {
    const xcb_setup_t *setup = xcb_get_setup(conn);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
        conn, xcb_get_keyboard_mapping(conn, setup->min_keycode, (uint8_t)count), NULL);
    xcb_keycode_t found = 0;
    if (map) {
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int i = 0; i < count * map->keysyms_per_keycode && !found; ++i)
            if (syms[i] == sym)
                found = (xcb_keycode_t)(setup->min_keycode + i / map->keysyms_per_keycode);
    }
    free(map);
    return found;
}

static volatile int watching = 1;
static double longest_wait;

static void *round_trips(void *unused) {
    (void)unused;
    xcb_connection_t *conn = xcb_connect(NULL, NULL);
    while (watching && !xcb_connection_has_error(conn)) {
        const double from = now_ms();
        free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), NULL));
        if (now_ms() - from > longest_wait)
            longest_wait = now_ms() - from;
        sleep_ms(1);
    }
    xcb_disconnect(conn);
    return NULL;
}

static int stop(xcb_connection_t *conn, char **argv) {
    const pid_t pid = (pid_t)atol(argv[2]);
    const int sig = strcmp(argv[3], "KILL") == 0 ? SIGKILL : SIGSTOP;
    const xcb_keycode_t key = keycode(conn, (xcb_keysym_t)strtoul(argv[4], NULL, 0));
    const double offset = atof(argv[5]), watch = atof(argv[6]);
    if (!key) {
        fprintf(stderr, "grab-probe: no key for %s\n", argv[4]);
        return 1;
    }
    pthread_t thread;
    pthread_create(&thread, NULL, round_trips, NULL);
    sleep_ms(20); // connected and going
    xcb_test_fake_input(conn, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(conn, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(conn);
    sleep_ms(offset);
    kill(pid, sig);
    sleep_ms(watch);
    if (sig == SIGSTOP)
        kill(pid, SIGCONT);
    watching = 0;
    pthread_join(thread, NULL);
    printf("longest-wait %.1f\n", longest_wait);
    return 0;
}

int main(int argc, char **argv) {
    if (argc != 2 && !(argc == 7 && strcmp(argv[1], "stop") == 0)) {
        fprintf(stderr, "usage: grab-probe MS | grab-probe popups | grab-probe stop PID STOP|KILL KEYSYM "
                        "OFFSET_MS WATCH_MS\n");
        return 2;
    }
    xcb_connection_t *conn = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(conn)) {
        fprintf(stderr, "grab-probe: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    if (strcmp(argv[1], "stop") == 0) {
        const int result = stop(conn, argv);
        xcb_disconnect(conn);
        return result;
    }
    if (strcmp(argv[1], "popups") == 0) {
        popups(conn, root);
        xcb_disconnect(conn);
        return 0;
    }
    const double span = atof(argv[1]);
    long tries = 0, taken = 0;
    const double end = now_ms() + span;
    while (now_ms() < end) {
        xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(
            conn, xcb_grab_keyboard(conn, 1, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            NULL);
        ++tries;
        if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS) {
            ++taken;
            xcb_ungrab_keyboard(conn, XCB_CURRENT_TIME);
            xcb_flush(conn);
        }
        free(reply);
    }
    printf("tries %ld taken %ld\n", tries, taken);
    xcb_disconnect(conn);
    return 0;
}
