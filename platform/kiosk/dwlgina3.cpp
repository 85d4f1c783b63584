// The kiosk-lock library over xcb; see dwlgina3.h for the why. Every X request is checked and its error
// dropped, so a dock window that vanished in between only makes that one step a no-op. The state is the
// process's (one program, one set of locks); called on the program's GUI thread only.
#include "platform/kiosk/dwlgina3.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

#define NY_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kTaskbarItem = 5;
constexpr int kItemCount = 32;

struct LockState {
    xcb_connection_t *conn = nullptr;
    xcb_window_t root = 0;
    bool items[kItemCount] = {};
    std::set<std::pair<int, int>> keys; // (virtual key, modifiers) locked
    bool grabbed = false;
    std::vector<xcb_window_t> hiddenDocks;
    xcb_atom_t clientList = XCB_ATOM_NONE, windowType = XCB_ATOM_NONE, dock = XCB_ATOM_NONE;
};

LockState &State() {
    static LockState state;
    return state;
}

void IgnoreError(xcb_connection_t *conn, xcb_void_cookie_t cookie) {
    std::free(xcb_request_check(conn, cookie));
}

xcb_atom_t Atom(xcb_connection_t *conn, const char *name) {
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The window list of a property of type WINDOW or ATOM (both are 32-bit ids).
std::vector<uint32_t> IdList(xcb_connection_t *conn, xcb_window_t window, xcb_atom_t property,
                             xcb_atom_t type) {
    std::vector<uint32_t> ids;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, window, property, type, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
        const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply));
        ids.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return ids;
}

// The mapped dock windows: those the window manager lists and the root's own children (a desktop
// without a window manager has no list).
std::vector<xcb_window_t> MappedDocks(LockState &s) {
    xcb_connection_t *conn = s.conn;
    if (s.dock == XCB_ATOM_NONE) {
        s.clientList = Atom(conn, "_NET_CLIENT_LIST");
        s.windowType = Atom(conn, "_NET_WM_WINDOW_TYPE");
        s.dock = Atom(conn, "_NET_WM_WINDOW_TYPE_DOCK");
    }
    std::vector<uint32_t> candidates = IdList(conn, s.root, s.clientList, XCB_ATOM_WINDOW);
    if (xcb_query_tree_reply_t *tree = xcb_query_tree_reply(conn, xcb_query_tree(conn, s.root), nullptr)) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        candidates.insert(candidates.end(), children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    std::vector<xcb_window_t> docks;
    for (const uint32_t window : candidates) {
        const std::vector<uint32_t> types = IdList(conn, window, s.windowType, XCB_ATOM_ATOM);
        if (std::find(types.begin(), types.end(), s.dock) == types.end())
            continue;
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, window), nullptr);
        const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(attributes);
        if (mapped)
            docks.push_back(window);
    }
    return docks;
}

void HideDocks(LockState &s) {
    if (!s.conn)
        return;
    for (const xcb_window_t window : MappedDocks(s)) {
        // In the save-set first: should the program die, the X server maps the window again.
        IgnoreError(s.conn, xcb_change_save_set_checked(s.conn, XCB_SET_MODE_INSERT, window));
        IgnoreError(s.conn, xcb_unmap_window_checked(s.conn, window));
        if (std::find(s.hiddenDocks.begin(), s.hiddenDocks.end(), window) == s.hiddenDocks.end())
            s.hiddenDocks.push_back(window);
    }
    xcb_flush(s.conn);
}

void ShowDocks(LockState &s) {
    if (s.conn) {
        for (const xcb_window_t window : s.hiddenDocks) {
            IgnoreError(s.conn, xcb_map_window_checked(s.conn, window));
            IgnoreError(s.conn, xcb_change_save_set_checked(s.conn, XCB_SET_MODE_DELETE, window));
        }
        xcb_flush(s.conn);
    }
    s.hiddenDocks.clear();
}

// Owner events on: keys for the program's own windows reach them as usual; every other key comes to
// the program as well, so no passive grab of the window manager fires.
bool Grab(LockState &s) {
    if (!s.conn)
        return false;
    xcb_grab_keyboard_reply_t *reply = xcb_grab_keyboard_reply(
        s.conn,
        xcb_grab_keyboard(s.conn, 1, s.root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool ok = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    return ok;
}

void Ungrab(LockState &s) {
    if (s.conn && s.grabbed) {
        IgnoreError(s.conn, xcb_ungrab_keyboard_checked(s.conn, XCB_CURRENT_TIME));
        xcb_flush(s.conn);
    }
    s.grabbed = false;
}

void UpdateGrab(LockState &s) {
    if (s.keys.empty())
        Ungrab(s);
    else if (!s.grabbed)
        s.grabbed = Grab(s);
}

bool ValidItem(int item) {
    return item >= 0 && item < kItemCount;
}

} // namespace

NY_EXPORT int wlIsItemDisabled(int item) {
    return ValidItem(item) && State().items[item] ? 1 : 0;
}

NY_EXPORT int wlDisableItem(int item, int disable) {
    LockState &s = State();
    if (!ValidItem(item))
        return 0;
    s.items[item] = disable != 0;
    if (item == kTaskbarItem) {
        if (disable)
            HideDocks(s);
        else
            ShowDocks(s);
    }
    return 1;
}

NY_EXPORT int wlDisableKey(int, int virtualKey, int modifiers, int disable) {
    LockState &s = State();
    if (disable)
        s.keys.insert({virtualKey, modifiers});
    else
        s.keys.erase({virtualKey, modifiers});
    UpdateGrab(s);
    return 1;
}

NY_EXPORT int wlRestoreAll(void) {
    LockState &s = State();
    s.keys.clear();
    Ungrab(s);
    ShowDocks(s);
    std::fill(std::begin(s.items), std::end(s.items), false);
    return 1;
}

NY_EXPORT void wlSetXcbConnection(void *connection, uint32_t root) {
    LockState &s = State();
    s.conn = static_cast<xcb_connection_t *>(connection);
    s.root = root;
    s.grabbed = false;
    s.clientList = s.windowType = s.dock = XCB_ATOM_NONE;
}

NY_EXPORT int wlRefreshLocks(void) {
    LockState &s = State();
    if (!s.conn)
        return 1;
    // Re-taken even when held: a popup of the program may have moved the grab and let it go since.
    if (!s.keys.empty())
        s.grabbed = Grab(s);
    if (s.items[kTaskbarItem])
        HideDocks(s);
    return (s.keys.empty() || s.grabbed) ? 1 : 0;
}
