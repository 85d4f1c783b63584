// What the shell asks of the desktop it runs on, behind interfaces so that the monitor layout, the watch
// of a foreign window and the messages can be given by tests. The program's implementation works over
// Qt and X11 (windowsystem_x11.cpp). GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "app/mainstate.h"
#include "platform/windowhelpers.h"

class NyWindowSystem {
  public:
    virtual ~NyWindowSystem() = default;

    // Every monitor's rectangle in device pixels, in the system's order (the primary one first).
    virtual std::vector<NyRect> Monitors() const = 0;
    // The bounding box of all monitors.
    virtual NyRect VirtualDesktop() const = 0;
    virtual NyPoint CursorPos() const = 0;
    // False for a window that no longer exists or was withdrawn; a minimised (iconic) window is still there.
    virtual bool IsWindowVisible(NyWindowId window) const = 0;
    virtual void EmbedWindowAsChild(NyWindowId child, NyWindowId parent) = 0;
    virtual void FitWindowToParent(NyWindowId child, NyWindowId parent) = 0;
    // Fits the child again when the parent changed size since; true when it did.
    virtual bool FollowParentSize(NyWindowId child, NyWindowId parent) {
        (void)child;
        (void)parent;
        return false;
    }
    // Raises the stay-on-top windows of the program above the others again.
    virtual void RestoreTopMostWindows() = 0;
    // The window's rectangle on the screen as the display has it now, which need not be the one asked
    // for; empty when it cannot be read.
    virtual NyRect WindowRect(NyWindowId window) const {
        (void)window;
        return {};
    }
    // Asks for the window to have this rectangle: the place and size together, then the place alone. A
    // window manager may grant the size of the first and not its place (openbox keeps the edge of a
    // window that grows past its monitor on that monitor); a move alone it grants.
    virtual void PlaceWindow(NyWindowId window, const NyRect &rect) {
        (void)window;
        (void)rect;
    }
    // Parts of the window not yet drawn, such as those a growth adds, show black instead of whatever
    // was on the screen there (the desktop).
    virtual void SetBlackBackground(NyWindowId window) { (void)window; }
};

class NyMessageBoxes {
  public:
    virtual ~NyMessageBoxes() = default;
    virtual void ShowMessage(const std::string &text) = 0;
};
