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
};

class NyMessageBoxes {
  public:
    virtual ~NyMessageBoxes() = default;
    virtual void ShowMessage(const std::string &text) = 0;
};
