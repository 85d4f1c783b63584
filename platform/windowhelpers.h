// Window helpers over Qt 6 and X11: the desktop rectangle, embedding our window into a window given
// by its X11 id (the screensaver host's preview), fitting it to that parent, and keeping top-most
// windows on top. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

struct NyRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool operator==(const NyRect &) const = default;
};

using NyWindowId = uint32_t; // an X11 window id; 0 is none

// Each monitor's rectangle, in device pixels, in Qt's order of the screens.
std::vector<NyRect> MonitorRects();
// The bounding rectangle of all monitors, in device pixels.
NyRect VirtualScreenRect();
void EmbedWindowAsChild(NyWindowId child, NyWindowId parent);
void FitWindowToParent(NyWindowId child, NyWindowId parent);
// FitWindowToParent when the child's place or size is not the parent's client area (the parent was
// resized); true when it was fitted.
bool FollowParentSize(NyWindowId child, NyWindowId parent);
void RestoreTopMostWindows(bool doIt);
// True while the window exists and is mapped and viewable; false for 0, a bad id or no X server.
bool IsWindowViewable(NyWindowId window);
// What "the window is still there" means for a window given on the command line: it exists and is shown
// or iconified. A minimised window is unmapped on X11 but not gone; one that was destroyed, or withdrawn
// (unmapped and not iconic, itself or a window above it), is. False for 0, a bad id or no X server.
bool IsWindowShownOrIconic(NyWindowId window);
