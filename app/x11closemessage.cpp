// The close message filter; see x11closemessage.h for the why. The atom is interned with Qt's own xcb
// connection through a checked request, so a failure only leaves the filter inert.
#include "app/x11closemessage.h"

#include <cstdlib>
#include <cstring>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace {

uint32_t InternCloseAtom() {
    auto *app = qGuiApp;
    auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *conn = x11 ? x11->connection() : nullptr;
    if (!conn)
        return 0;
    xcb_generic_error_t *error = nullptr;
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, std::strlen(kCloseMessageAtom), kCloseMessageAtom), &error);
    std::free(error);
    const uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

} // namespace

NyCloseMessageFilter::NyCloseMessageFilter(std::function<void(uint32_t, uint32_t)> onMessage)
    : onMessage_(std::move(onMessage)), atom_(InternCloseAtom()) {}

bool NyCloseMessageFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (atom_ == 0 || eventType != "xcb_generic_event_t" || !message)
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    auto *client = reinterpret_cast<xcb_client_message_event_t *>(event);
    if (client->type != atom_ || client->format != 32)
        return false;
    if (onMessage_)
        onMessage_(client->data.data32[0], client->data.data32[1]);
    return true;
}
