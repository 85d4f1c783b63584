// grab-probe MS: tries to take the keyboard on the root window as fast as it can for MS milliseconds,
// as a program that wants Alt+Tab for itself would, and lets it go at once each time it got it.
// Prints one line:
//   tries N taken M
// grab-probe popups: prints the number of mapped override-redirect windows on the root (the drop-down
// lists and menus a window manager never sees).
// Needs only libxcb: cc -O2 -o grab-probe grab-probe.c -lxcb
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <xcb/xcb.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int popups(xcb_connection_t *conn, xcb_window_t root) {
    int found = 0;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, root), NULL);
    if (!tree)
        return 0;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t *a =
            xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, children[i]), NULL);
        if (a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE)
            ++found;
        free(a);
    }
    free(tree);
    return found;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: grab-probe MS | grab-probe popups\n");
        return 2;
    }
    xcb_connection_t *conn = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(conn)) {
        fprintf(stderr, "grab-probe: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    if (strcmp(argv[1], "popups") == 0) {
        printf("%d\n", popups(conn, root));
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
