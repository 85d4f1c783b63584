#include "tests/support/x11client.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>
#include <xcb/xtest.h>

#include "tests/support/patience.h"

namespace testsupport {

XClient::XClient(int keyPauseMs) : conn_(xcb_connect(nullptr, nullptr)), keyPauseMs_(Patience(keyPauseMs)) {
    if (!xcb_connection_has_error(conn_))
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
}

XClient::~XClient() {
    xcb_disconnect(conn_);
}

void XClient::Sync() {
    std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
}

xcb_atom_t XClient::Atom(const char *name) {
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(conn_, xcb_intern_atom(conn_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

xcb_window_t XClient::MakeWindow(uint16_t w, uint16_t h, bool dock) {
    const xcb_window_t window = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, w, h, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
    if (dock) {
        const xcb_atom_t type = Atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                            32, 1, &type);
    }
    xcb_map_window(conn_, window);
    Sync();
    return window;
}

xcb_window_t XClient::MakeChild(xcb_window_t parent) {
    const xcb_window_t window = xcb_generate_id(conn_);
    xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window, parent, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
    xcb_map_window(conn_, window);
    Sync();
    return window;
}

void XClient::Iconify(xcb_window_t window) {
    const uint32_t state[2] = {3, XCB_NONE};
    const xcb_atom_t wmState = Atom("WM_STATE");
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, state);
    xcb_unmap_window(conn_, window);
    Sync();
}

void XClient::SetWmState(xcb_window_t window, uint32_t value) {
    const uint32_t state[2] = {value, XCB_NONE};
    const xcb_atom_t wmState = Atom("WM_STATE");
    xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, state);
    Sync();
}

void XClient::Unmap(xcb_window_t window) {
    xcb_unmap_window(conn_, window);
    Sync();
}

void XClient::Destroy(xcb_window_t window) {
    xcb_destroy_window(conn_, window);
    Sync();
}

void XClient::SetFocus(xcb_window_t window) {
    xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    Sync();
}

bool XClient::IsMapped(xcb_window_t window) {
    xcb_get_window_attributes_reply_t *r =
        xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window), nullptr);
    const bool mapped = r && r->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(r);
    return mapped;
}

std::vector<xcb_window_t> XClient::Children(xcb_window_t window) {
    std::vector<xcb_window_t> out;
    if (xcb_query_tree_reply_t *t = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, window), nullptr)) {
        const xcb_window_t *c = xcb_query_tree_children(t);
        out.assign(c, c + xcb_query_tree_children_length(t));
        std::free(t);
    }
    return out;
}

std::pair<int, int> XClient::Size(xcb_window_t window) {
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr);
    const std::pair<int, int> size = g ? std::make_pair(int(g->width), int(g->height)) : std::make_pair(0, 0);
    std::free(g);
    return size;
}

bool XClient::HasMappedChildOfSize(xcb_window_t parent, int w, int h) {
    for (const xcb_window_t child : Children(parent))
        if (IsMapped(child) && Size(child) == std::make_pair(w, h))
            return true;
    return false;
}

std::string XClient::Title(xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        conn_, xcb_get_property(conn_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    std::string title;
    if (r)
        title.assign(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    std::free(r);
    return title;
}

xcb_window_t XClient::TopLevel(const std::string &title, int *stackIndex, xcb_atom_t property) {
    // A child of the root is viewable once mapped: the root always is.
    const std::vector<xcb_window_t> children = Children(Root());
    for (size_t i = 0; i < children.size(); ++i)
        if (IsMapped(children[i]) && Title(children[i], property) == title) {
            if (stackIndex)
                *stackIndex = int(i);
            return children[i];
        }
    return 0;
}

xcb_window_t XClient::InputFocus() {
    xcb_get_input_focus_reply_t *r = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
    const xcb_window_t focus = r ? r->focus : 0;
    std::free(r);
    return focus;
}

bool XClient::HoldKeyboard() {
    xcb_grab_keyboard_reply_t *r = xcb_grab_keyboard_reply(
        conn_,
        xcb_grab_keyboard(conn_, 0, Root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(r);
    return ok;
}

void XClient::ReleaseKeyboard() {
    xcb_ungrab_keyboard(conn_, XCB_CURRENT_TIME);
    Sync();
}

bool XClient::CanGrabKeyboard() {
    const bool ok = HoldKeyboard();
    if (ok)
        ReleaseKeyboard();
    return ok;
}

bool XClient::CanGrabPointer() {
    xcb_grab_pointer_reply_t *r =
        xcb_grab_pointer_reply(conn_,
                               xcb_grab_pointer(conn_, 0, Root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                               nullptr);
    const bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(r);
    if (ok)
        xcb_ungrab_pointer(conn_, XCB_CURRENT_TIME);
    Sync();
    return ok;
}

void XClient::Chord(const std::vector<uint32_t> &keysyms) {
    std::vector<xcb_keycode_t> codes;
    for (const uint32_t sym : keysyms)
        codes.push_back(Keycode(sym));
    for (const xcb_keycode_t code : codes)
        xcb_test_fake_input(conn_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        xcb_test_fake_input(conn_, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    Sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(keyPauseMs_));
}

void XClient::Type(const std::string &text) {
    for (const char c : text)
        Chord({uint32_t(static_cast<unsigned char>(c))});
}

void XClient::Repeat(const std::vector<uint32_t> &keysyms, int times) {
    for (int i = 0; i < times; ++i)
        Chord(keysyms);
}

xcb_keycode_t XClient::Keycode(uint32_t keysym) {
    const xcb_setup_t *setup = xcb_get_setup(conn_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
        conn_, xcb_get_keyboard_mapping(conn_, setup->min_keycode, uint8_t(count)), nullptr);
    xcb_keycode_t code = 0;
    if (map) {
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int i = 0; i < count && !code; ++i)
            for (int j = 0; j < map->keysyms_per_keycode && !code; ++j)
                if (syms[i * map->keysyms_per_keycode + j] == keysym)
                    code = xcb_keycode_t(setup->min_keycode + i);
        std::free(map);
    }
    EXPECT_NE(code, 0) << "no key for keysym " << keysym;
    return code;
}

} // namespace testsupport
