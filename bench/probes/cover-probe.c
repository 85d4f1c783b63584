// cover-probe paint COLOUR: gives the root window (the desktop, where no window covers it) this
// background colour, 0xRRGGBB, so that a look at the screen tells the desktop from any window.
// cover-probe window TITLE: prints the id of the mapped window with this WM_NAME (a frame's child too).
// cover-probe watch WINDOW X,Y,W,H COLOUR SAMPLE_MS MONITOR...: from its start, looks every 2 ms for up
// to 10 s until the window's rectangle on the screen is X,Y,W,H; then for SAMPLE_MS looks every 10 ms at
// the middle and the four corners (2 pixels in) of each monitor (X,Y,W,H) and counts the points that
// show the desktop's colour. Prints one line:
//   covered MS looks N desktop M
// (covered -1 when the window never had the rectangle).
// Needs only libxcb: cc -O2 -o cover-probe cover-probe.c -lxcb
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

static void sleep_ms(double ms) {
    struct timespec t = {0, (long)(ms * 1e6)};
    nanosleep(&t, NULL);
}

static int rect_of(xcb_connection_t *conn, xcb_window_t root, xcb_window_t window, int r[4]) {
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), NULL);
    xcb_translate_coordinates_reply_t *t =
        xcb_translate_coordinates_reply(conn, xcb_translate_coordinates(conn, window, root, 0, 0), NULL);
    const int ok = g && t;
    if (ok) {
        r[0] = t->dst_x;
        r[1] = t->dst_y;
        r[2] = g->width;
        r[3] = g->height;
    }
    free(g);
    free(t);
    return ok;
}

static unsigned pixel(xcb_connection_t *conn, xcb_window_t root, int x, int y) {
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        conn, xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, root, (int16_t)x, (int16_t)y, 1, 1, ~0u), NULL);
    unsigned p = 0;
    if (image && xcb_get_image_data_length(image) >= 4) {
        const uint8_t *d = xcb_get_image_data(image);
        p = (unsigned)d[2] << 16 | (unsigned)d[1] << 8 | d[0];
    }
    free(image);
    return p;
}

static xcb_window_t find(xcb_connection_t *conn, xcb_window_t window, const char *title) {
    xcb_get_property_reply_t *name = xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), NULL);
    const int match = name && xcb_get_property_value_length(name) == (int)strlen(title) &&
                      memcmp(xcb_get_property_value(name), title, strlen(title)) == 0;
    free(name);
    if (match)
        return window;
    xcb_window_t found = 0;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, window), NULL);
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
            found = find(conn, children[i], title);
    }
    free(tree);
    return found;
}

int main(int argc, char **argv) {
    const double start = now_ms();
    if (argc < 3 || (strcmp(argv[1], "watch") == 0 && argc < 7)) {
        fprintf(stderr, "usage: cover-probe paint COLOUR | cover-probe window TITLE | "
                        "cover-probe watch WINDOW X,Y,W,H COLOUR SAMPLE_MS MONITOR...\n");
        return 2;
    }
    xcb_connection_t *conn = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(conn)) {
        fprintf(stderr, "cover-probe: no X display\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    if (strcmp(argv[1], "paint") == 0) {
        const uint32_t colour = (uint32_t)strtoul(argv[2], NULL, 0);
        xcb_change_window_attributes(conn, root, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(conn, 0, root, 0, 0, 0, 0);
    } else if (strcmp(argv[1], "window") == 0) {
        printf("0x%x\n", find(conn, root, argv[2]));
    } else {
        const xcb_window_t window = (xcb_window_t)strtoul(argv[2], NULL, 0);
        int want[4], r[4];
        sscanf(argv[3], "%d,%d,%d,%d", &want[0], &want[1], &want[2], &want[3]);
        const unsigned colour = (unsigned)strtoul(argv[4], NULL, 0);
        const double sample = atof(argv[5]);
        double covered = -1;
        while (now_ms() - start < 10000) {
            if (rect_of(conn, root, window, r) && memcmp(r, want, sizeof r) == 0) {
                covered = now_ms() - start;
                break;
            }
            sleep_ms(2);
        }
        long looks = 0, desktop = 0;
        for (const double from = now_ms(); covered >= 0 && now_ms() - from < sample; sleep_ms(10))
            for (int m = 6; m < argc; ++m) {
                int x, y, w, h;
                sscanf(argv[m], "%d,%d,%d,%d", &x, &y, &w, &h);
                const int points[5][2] = {{x + w / 2, y + h / 2}, {x + 2, y + 2}, {x + w - 3, y + 2},
                                          {x + 2, y + h - 3}, {x + w - 3, y + h - 3}};
                for (int p = 0; p < 5; ++p, ++looks)
                    desktop += pixel(conn, root, points[p][0], points[p][1]) == colour;
            }
        printf("covered %.0f looks %ld desktop %ld\n", covered, looks, desktop);
    }
    xcb_flush(conn);
    free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), NULL));
    xcb_disconnect(conn);
    return 0;
}
