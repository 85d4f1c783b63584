// Qt and X11 behind NyWindowSystem; see windowsystem_x11.h for the why.
#include "app/windowsystem_x11.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>

#include "app/signalexit.h"

std::vector<NyRect> NyX11WindowSystem::Monitors() const {
    return MonitorRects();
}

NyRect NyX11WindowSystem::VirtualDesktop() const {
    return VirtualScreenRect();
}

NyPoint NyX11WindowSystem::CursorPos() const {
    const QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

bool NyX11WindowSystem::IsWindowVisible(NyWindowId window) const {
    return IsWindowShownOrIconic(window);
}

void NyX11WindowSystem::EmbedWindowAsChild(NyWindowId child, NyWindowId parent) {
    ::EmbedWindowAsChild(child, parent);
}

void NyX11WindowSystem::FitWindowToParent(NyWindowId child, NyWindowId parent) {
    ::FitWindowToParent(child, parent);
}

bool NyX11WindowSystem::FollowParentSize(NyWindowId child, NyWindowId parent) {
    return ::FollowParentSize(child, parent);
}

void NyX11WindowSystem::RestoreTopMostWindows() {
    ::RestoreTopMostWindows(true);
}

void NyQtMessageBoxes::ShowMessage(const std::string &text) {
    if (NySignalExit::Received())
        return; // the program is ending: nobody would answer the box in time
    QMessageBox::information(QApplication::activeWindow(), QGuiApplication::applicationDisplayName(),
                             QString::fromStdString(text));
}
