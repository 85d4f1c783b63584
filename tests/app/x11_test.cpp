// Real-window tests on an X server (run under Xvfb): the close message another program sends to the
// main form's window, and the watch of a window given by its id.
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "platform/windowhelpers.h"

#include "app/mainformunit.h"
#include "app/windowsystem_x11.h"
#include "app/x11closemessage.h"
#include "options/optionsform.h"
#include "tests/app/app_fakes.h"
#include "tests/support/mainformfixture.h"
#include "tests/support/patience.h"
#include "tests/support/sandbox.h"

namespace {


// A client connection of another program.
class OtherProgram {
  public:
    OtherProgram() : conn_(xcb_connect(nullptr, nullptr)) {}
    ~OtherProgram() { xcb_disconnect(conn_); }
    bool Ok() const { return !xcb_connection_has_error(conn_); }
    xcb_connection_t *Conn() const { return conn_; }

    void SendClose(NyWindowId window, uint32_t wParam, uint32_t lParam) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, std::strlen(kCloseMessageAtom), kCloseMessageAtom), nullptr);
        ASSERT_NE(reply, nullptr);
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = reply->atom;
        event.data.data32[0] = wParam;
        event.data.data32[1] = lParam;
        std::free(reply);
        xcb_send_event(conn_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        Sync();
    }

    // Every request sent so far has been carried out by the server.
    void Sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

  private:
    xcb_connection_t *conn_;
};

// Sees the client messages before the main form's filter does (the latest filter comes first).
class SeenMessages : public QAbstractNativeEventFilter {
  public:
    int count = 0;
    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (type == "xcb_generic_event_t" &&
            (static_cast<xcb_generic_event_t *>(message)->response_type & 0x7f) == XCB_CLIENT_MESSAGE)
            ++count;
        return false;
    }
};

using X11CloseMessage = testsupport::MainFormFixture;

TEST_F(X11CloseMessage, OnlyNinetyEightAndNinetyNineClose) {
    TOptionsForm options(NyProduct::Tindrel);
    int quits = 0;
    {
        TMainForm form(kTindrel, NyStartInfo{ProgramFile(), {"/window"}}, windows, messages);
        form.SetQuitHandler([&] { ++quits; });
        form.SetOptionsForm(&options);
        form.StartupAfterFormsCreated();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

        SeenMessages seen;
        qApp->installNativeEventFilter(&seen);
        OtherProgram other;
        ASSERT_TRUE(other.Ok());
        const auto window = static_cast<NyWindowId>(form.winId());

        other.SendClose(window, 98, 97);
        ASSERT_TRUE(QTest::qWaitFor([&] { return seen.count == 1; }, testsupport::Patience(10000)));
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_FALSE(form.IsExitRequested());
        EXPECT_TRUE(form.isVisible());

        other.SendClose(window, 98, 99);
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.IsExitRequested(); }, testsupport::Patience(10000)));
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(quits, 1);
        EXPECT_EQ(form.ShutdownRuns(), 1);
        qApp->removeNativeEventFilter(&seen);
    }
}

TEST(X11WindowWatch, GoneOrUnmappedWindowsAreNotVisible) {
    OtherProgram other;
    ASSERT_TRUE(other.Ok());
    xcb_connection_t *c = other.Conn();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 50, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    other.Sync();
    EXPECT_FALSE(IsWindowViewable(window)) << "created, not mapped";

    xcb_map_window(c, window);
    other.Sync();
    EXPECT_TRUE(IsWindowViewable(window));

    xcb_unmap_window(c, window);
    other.Sync();
    EXPECT_FALSE(IsWindowViewable(window));

    xcb_destroy_window(c, window);
    other.Sync();
    // A window id that no longer exists answers false; the X error does not end the process.
    EXPECT_FALSE(IsWindowViewable(window));
    EXPECT_FALSE(IsWindowViewable(0x7ffffff0));
    EXPECT_FALSE(IsWindowViewable(0));
}

} // namespace
