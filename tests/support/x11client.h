// The test's own X client beside a real program on the same X server (Xvfb): windows made and found
// by title, grabs tried, and keys typed through the X test extension as a user types them. Each call
// waits for the server's answer, so what the test checks next sees its effect.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <xcb/xcb.h>

namespace testsupport {

// Keysyms of the keys the tests type besides letters and digits.
namespace keysyms {
constexpr uint32_t kControl = 0xffe3, kAlt = 0xffe9, kShift = 0xffe1, kTab = 0xff09, kEscape = 0xff1b,
                   kReturn = 0xff0d, kSpace = 0x20;
} // namespace keysyms

class XClient {
  public:
    // `keyPauseMs` is waited after each typed chord, so that a busy program takes the keys at a
    // user's pace; it grows with the build's slowdown (patience.h), as the program's pace does.
    explicit XClient(int keyPauseMs = 50);
    ~XClient();
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;

    // False when there is no X server to talk to.
    bool Ok() const { return screen_ != nullptr; }
    xcb_window_t Root() const { return screen_->root; }
    void Sync();
    xcb_atom_t Atom(const char *name);

    // Windows of this client.
    xcb_window_t MakeWindow(uint16_t w, uint16_t h, bool dock = false);
    xcb_window_t MakeChild(xcb_window_t parent);
    // What a window manager does when the user minimises a window: iconic state, then unmapped.
    void Iconify(xcb_window_t window);
    void SetWmState(xcb_window_t window, uint32_t value);
    void Unmap(xcb_window_t window);
    void Destroy(xcb_window_t window);
    void SetFocus(xcb_window_t window);

    // Any window on the server.
    bool IsMapped(xcb_window_t window);
    // Bottom of the stacking order first.
    std::vector<xcb_window_t> Children(xcb_window_t window);
    std::pair<int, int> Size(xcb_window_t window);
    // A mapped child of the window with this size (a program's window once it is there).
    bool HasMappedChildOfSize(xcb_window_t parent, int w, int h);
    std::string Title(xcb_window_t window, xcb_atom_t property = XCB_ATOM_WM_NAME);
    // The mapped top-level window with this title (read from `property`), or 0; its place in the
    // stacking order (bottom first) in `stackIndex`.
    xcb_window_t TopLevel(const std::string &title, int *stackIndex = nullptr,
                          xcb_atom_t property = XCB_ATOM_WM_NAME);
    xcb_window_t InputFocus();

    // Grabs. The Can... checks take the device and let it go at once.
    bool HoldKeyboard();
    void ReleaseKeyboard();
    bool CanGrabKeyboard();
    bool CanGrabPointer();

    // Presses the keys in order and lets them go in reverse, as a user does a chord.
    void Chord(const std::vector<uint32_t> &keysyms);
    // Lower-case letters, digits and blanks: no Shift is pressed.
    void Type(const std::string &text);
    void Repeat(const std::vector<uint32_t> &keysyms, int times);

  private:
    xcb_keycode_t Keycode(uint32_t keysym);

    xcb_connection_t *conn_;
    const xcb_screen_t *screen_ = nullptr;
    int keyPauseMs_;
};

} // namespace testsupport
