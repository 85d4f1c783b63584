// Qt and X11 behind NyWindowSystem; see windowsystem_x11.h for the why.
#include "app/windowsystem_x11.h"

#include <cstdlib>

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMessageBox>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include "app/signalexit.h"

namespace {

xcb_connection_t *QtConnection() {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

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

NyRect NyX11WindowSystem::WindowRect(NyWindowId window) const {
    xcb_connection_t *conn = QtConnection();
    if (!conn || window == 0)
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    const xcb_get_geometry_cookie_t size = xcb_get_geometry(conn, window);
    const xcb_translate_coordinates_cookie_t place = xcb_translate_coordinates(conn, window, root, 0, 0);
    xcb_generic_error_t *error = nullptr;
    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(conn, size, &error);
    std::free(error);
    error = nullptr;
    xcb_translate_coordinates_reply_t *t = xcb_translate_coordinates_reply(conn, place, &error);
    std::free(error);
    NyRect rect;
    if (g && t)
        rect = {t->dst_x, t->dst_y, t->dst_x + g->width, t->dst_y + g->height};
    std::free(g);
    std::free(t);
    return rect;
}

void NyX11WindowSystem::PlaceWindow(NyWindowId window, const NyRect &rect) {
    xcb_connection_t *conn = QtConnection();
    if (!conn || window == 0 || rect.Width() <= 0 || rect.Height() <= 0)
        return;
    const uint32_t all[] = {uint32_t(rect.left), uint32_t(rect.top), uint32_t(rect.Width()),
                            uint32_t(rect.Height())};
    xcb_configure_window(
        conn, window,
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, all);
    xcb_configure_window(conn, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, all);
    xcb_flush(conn);
}

void NyX11WindowSystem::SetBlackBackground(NyWindowId window) {
    xcb_connection_t *conn = QtConnection();
    if (!conn || window == 0)
        return;
    const uint32_t black = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->black_pixel;
    xcb_change_window_attributes(conn, window, XCB_CW_BACK_PIXEL, &black);
    xcb_flush(conn);
}

void NyQtMessageBoxes::ShowMessage(const std::string &text) {
    if (NySignalExit::Received())
        return; // the program is ending: nobody would answer the box in time
    QMessageBox::information(QApplication::activeWindow(), QGuiApplication::applicationDisplayName(),
                             QString::fromStdString(text));
}
