// The desktop as Qt and X11 give it: monitors from Qt's screen list in device pixels, the cursor, and
// X11 window ids (the screensaver host's windows, our own window's real place) through xcb, on Qt's
// connection so that our requests come in order with Qt's. Message boxes are Qt's. GUI thread only.
#pragma once

#include "app/windowsystem.h"

class NyX11WindowSystem : public NyWindowSystem {
  public:
    std::vector<NyRect> Monitors() const override;
    NyRect VirtualDesktop() const override;
    NyPoint CursorPos() const override;
    bool IsWindowVisible(NyWindowId window) const override;
    void EmbedWindowAsChild(NyWindowId child, NyWindowId parent) override;
    void FitWindowToParent(NyWindowId child, NyWindowId parent) override;
    bool FollowParentSize(NyWindowId child, NyWindowId parent) override;
    void RestoreTopMostWindows() override;
    NyRect WindowRect(NyWindowId window) const override;
    void PlaceWindow(NyWindowId window, const NyRect &rect) override;
    void SetBlackBackground(NyWindowId window) override;
};

// An information box over the application's windows, titled with the application's name.
class NyQtMessageBoxes : public NyMessageBoxes {
  public:
    void ShowMessage(const std::string &text) override;
};
