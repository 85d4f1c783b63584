// Window helpers over Qt 6 and X11. The screensaver host hands us its preview window as an X11 id, so
// embedding works on raw window ids through xcb. Every request is checked and its error reply taken
// and dropped: a window id that is gone or was never valid only makes that one step a no-op. Xlib is
// never used, because its default error handler ends the process. GUI thread only.
#include "platform/windowhelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace {

// Qt's own X11 connection when the application runs on xcb; otherwise a connection of our own to
// $DISPLAY for the length of one call (null when there is no X server).
class XConnection {
  public:
    XConnection() {
        if (auto *app = qGuiApp) {
            if (auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
                conn_ = x11->connection();
                if (conn_)
                    return;
            }
        }
        conn_ = xcb_connect(nullptr, nullptr);
        owned_ = true;
        if (xcb_connection_has_error(conn_)) {
            xcb_disconnect(conn_);
            conn_ = nullptr;
        }
    }
    ~XConnection() {
        if (owned_ && conn_)
            xcb_disconnect(conn_);
    }
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    xcb_connection_t *get() const { return conn_; }

  private:
    xcb_connection_t *conn_ = nullptr;
    bool owned_ = false;
};

// Waits for the request's outcome and discards any error, so that it never reaches Qt's event queue.
void IgnoreError(xcb_connection_t *conn, xcb_void_cookie_t cookie) {
    std::free(xcb_request_check(conn, cookie));
}

void FitWindow(xcb_connection_t *conn, NyWindowId child, NyWindowId parent) {
    xcb_generic_error_t *error = nullptr;
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, parent), &error);
    std::free(error);
    if (!geometry)
        return;
    // An X11 window has no frame of its own: the parent's whole size is its client area.
    const uint32_t values[] = {0, 0, geometry->width, geometry->height};
    std::free(geometry);
    const uint16_t mask =
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    IgnoreError(conn, xcb_configure_window_checked(conn, child, mask, values));
    // Exposure events make the child repaint all of itself.
    IgnoreError(conn, xcb_clear_area_checked(conn, 1, child, 0, 0, 0, 0));
    xcb_flush(conn);
}

} // namespace

std::vector<NyRect> MonitorRects() {
    std::vector<NyRect> rects;
    for (const QScreen *screen : QGuiApplication::screens()) {
        // Qt keeps a scaled screen's origin in device pixels and divides only its size.
        const QRect g = screen->geometry();
        const qreal dpr = screen->devicePixelRatio();
        rects.push_back({g.x(), g.y(), g.x() + static_cast<int32_t>(std::lround(g.width() * dpr)),
                         g.y() + static_cast<int32_t>(std::lround(g.height() * dpr))});
    }
    return rects;
}

NyRect VirtualScreenRect() {
    NyRect rect;
    bool first = true;
    for (const NyRect &s : MonitorRects()) {
        if (first) {
            rect = s;
            first = false;
            continue;
        }
        rect.left = std::min(rect.left, s.left);
        rect.top = std::min(rect.top, s.top);
        rect.right = std::max(rect.right, s.right);
        rect.bottom = std::max(rect.bottom, s.bottom);
    }
    return rect;
}

void EmbedWindowAsChild(NyWindowId child, NyWindowId parent) {
    if (child == 0 || parent == 0)
        return;
    XConnection x;
    xcb_connection_t *conn = x.get();
    if (!conn)
        return;
    // A parent that does not exist leaves our window where it is, rather than unmapped.
    xcb_generic_error_t *error = nullptr;
    std::free(xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, parent), &error));
    if (error) {
        std::free(error);
        return;
    }
    // X11 has no child-window style to set: a window whose parent is not the root is a child window,
    // clipped to and moving with its parent, so reparenting is all it takes.
    IgnoreError(conn, xcb_unmap_window_checked(conn, child));
    IgnoreError(conn, xcb_reparent_window_checked(conn, child, parent, 0, 0));
    FitWindow(conn, child, parent);
    IgnoreError(conn, xcb_map_window_checked(conn, child));
    xcb_flush(conn);
}

void FitWindowToParent(NyWindowId child, NyWindowId parent) {
    if (child == 0 || parent == 0)
        return;
    XConnection x;
    if (xcb_connection_t *conn = x.get())
        FitWindow(conn, child, parent);
}

bool FollowParentSize(NyWindowId child, NyWindowId parent) {
    if (child == 0 || parent == 0)
        return false;
    XConnection x;
    xcb_connection_t *conn = x.get();
    if (!conn)
        return false;
    const xcb_get_geometry_cookie_t parentCookie = xcb_get_geometry(conn, parent);
    const xcb_get_geometry_cookie_t childCookie = xcb_get_geometry(conn, child);
    xcb_generic_error_t *error = nullptr;
    xcb_get_geometry_reply_t *p = xcb_get_geometry_reply(conn, parentCookie, &error);
    std::free(error);
    error = nullptr;
    xcb_get_geometry_reply_t *c = xcb_get_geometry_reply(conn, childCookie, &error);
    std::free(error);
    const bool differs = p && c && (c->x != 0 || c->y != 0 || c->width != p->width || c->height != p->height);
    std::free(p);
    std::free(c);
    if (differs)
        FitWindow(conn, child, parent);
    return differs;
}

void RestoreTopMostWindows(bool doIt) {
    if (!doIt || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    for (int round = 0; round < 2; ++round) {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible() && widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
                widget->raise();
        }
    }
}

bool IsWindowViewable(NyWindowId window) {
    if (window == 0)
        return false;
    XConnection conn;
    if (!conn.get())
        return false;
    xcb_generic_error_t *error = nullptr;
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(conn.get(), xcb_get_window_attributes(conn.get(), window), &error);
    std::free(error);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

namespace {

// The ICCCM state a window manager gave a top-level window: 0 withdrawn, 1 normal, 3 iconic; -1 when it
// has none (not a managed top-level, or no window manager).
int WmState(xcb_connection_t *conn, NyWindowId window) {
    static const char kName[] = "WM_STATE";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 1, sizeof kName - 1, kName), nullptr);
    const xcb_atom_t wmState = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    if (wmState == XCB_ATOM_NONE)
        return -1;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, window, wmState, wmState, 0, 2), nullptr);
    int state = -1;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        state = static_cast<int>(*static_cast<const uint32_t *>(xcb_get_property_value(reply)));
    std::free(reply);
    return state;
}

} // namespace

bool IsWindowShownOrIconic(NyWindowId window) {
    if (window == 0)
        return false;
    XConnection x;
    xcb_connection_t *conn = x.get();
    if (!conn)
        return false;
    // From the window up to the root: the first window with a state of its own decides; below it, every
    // window must be mapped.
    for (NyWindowId w = window; w != 0;) {
        xcb_generic_error_t *error = nullptr;
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, w), &error);
        std::free(error);
        if (!attributes)
            return false;
        const bool mapped = attributes->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(attributes);
        const int state = WmState(conn, w);
        if (state == 3)
            return true;
        if (state == 0 || !mapped)
            return false;
        if (state == 1)
            return true;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, w), nullptr);
        if (!tree)
            return false;
        const NyWindowId parent = tree->parent;
        const bool atRoot = tree->parent == tree->root || tree->parent == 0;
        std::free(tree);
        if (atRoot)
            return true;
        w = parent;
    }
    return true;
}
