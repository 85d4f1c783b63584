// The kiosk module; see kioskmodecode.h for the why.
#include "app/kioskmodecode.h"

#include <atomic>
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include "platform/kiosk/kiosklibrary.h"
#include "platform/programfile.h"

namespace {

// The boxes stay above the program's stay-on-top window.
class QtKioskMessages : public NyKioskMessages {
  public:
    void Error(const std::string &title, const std::string &text) override {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
            return;
        }
        QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), QString::fromStdString(text),
                        QMessageBox::Ok);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.exec();
    }
};

// A window of ours that comes and goes over the others: a drop-down list, a menu, a tool tip, a dialog.
bool IsPopUpWindow(const QObject *object) {
    const auto *widget = qobject_cast<const QWidget *>(object);
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    return type == Qt::Popup || type == Qt::ToolTip || qobject_cast<const QDialog *>(widget) ||
           widget->isModal();
}

// Any pop-up window of ours that closes (a tool tip or a dialog too) has the lock taken again, for a
// keyboard grab that was lost some other way; the grab of a drop-down list or a menu comes back to the
// lock without a gap (xcb_ungrab_keyboard below).
class PopUpCloseWatch : public QObject {
  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::FocusIn &&
             static_cast<QFocusEvent *>(event)->reason() == Qt::PopupFocusReason) ||
            (type == QEvent::Hide && IsPopUpWindow(watched)))
            Kiosk_RefreshLocks();
        return false;
    }
};

// The connection and root window of the key lock's keyboard grab while the key lock is on, for
// xcb_ungrab_keyboard; atomics, as the X library may be called from any thread.
std::atomic<xcb_connection_t *> lockedConnection{nullptr};
std::atomic<xcb_window_t> lockedRoot{0};

struct KioskModule {
    bool active = false;
    std::string folder;
    QtKioskMessages messages;
    NyKioskLocks *testLocks = nullptr;
    std::unique_ptr<NyKioskLibrary> library;
    std::unique_ptr<PopUpCloseWatch> popUpWatch;
    bool keysLocked = false;          // the key lock asked for: the keyboard grab
    xcb_connection_t *conn = nullptr; // the program's X connection, which the grab is taken on
    xcb_window_t root = 0;            // and the root window it is taken on

    NyKioskLibrary &Library() {
        if (!library) {
            library = std::make_unique<NyKioskLibrary>(programfile::ExecutableDir(), messages);
            // The grab must be the program's own: owner events reach our windows only on our connection.
            if (auto *app = qGuiApp)
                if (auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>())
                    if (xcb_connection_t *conn = x11->connection()) {
                        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
                        root = screen ? screen->root : 0;
                        library->SetXcbConnection(conn, root);
                        this->conn = conn;
                    }
        }
        library->SetFolder(folder);
        return *library;
    }

    NyKioskLocks &Locks() { return testLocks ? *testLocks : Library(); }
};

KioskModule &Module() {
    static KioskModule module;
    return module;
}

// The grab is the program's own only when the library takes it on our connection.
void UpdateLockedConnection() {
    KioskModule &m = Module();
    const bool locked =
        m.active && m.keysLocked && !m.testLocks && m.library && m.library->TakesXcbConnection() && m.conn;
    lockedRoot = locked ? m.root : 0;
    lockedConnection = locked ? m.conn : nullptr;
}

} // namespace

bool InitializeKioskCode(const std::string &folder) {
    KioskModule &m = Module();
    m.active = true;
    m.folder = folder;
    if (!m.popUpWatch && qobject_cast<QApplication *>(QCoreApplication::instance())) {
        m.popUpWatch = std::make_unique<PopUpCloseWatch>();
        qApp->installEventFilter(m.popUpWatch.get());
    }
    return true;
}

void UnInitializeKioskCode() {
    KioskModule &m = Module();
    if (!m.active)
        return;
    m.active = false;
    UpdateLockedConnection(); // a release of the keyboard is a release again
    m.popUpWatch.reset();     // a filter that is deleted is no longer called
    m.Locks().RestoreAll();
}

bool IsKioskCodeActive() {
    return Module().active;
}

void Kiosk_LockUnlockStuff(NyKioskLocks &locks, bool taskbar, bool startMenuKeys, bool cad) {
    (void)cad; // it only makes the locks be taken at all
    if (locks.IsItemDisabled(nykiosk::TaskbarItem) && taskbar)
        return;
    locks.DisableItem(nykiosk::TaskbarItem, taskbar);
    locks.DisableItem(nykiosk::StartItem, taskbar);
    locks.DisableKey(0, 0, nykiosk::ModWin, startMenuKeys);
    locks.DisableKey(0, nykiosk::VkF4, nykiosk::ModAlt, startMenuKeys);
    locks.DisableKey(0, nykiosk::VkTab, nykiosk::ModAlt, startMenuKeys);
}

void Kiosk_LockUnlockStuff(bool taskbar, bool startMenuKeys, bool cad) {
    Module().keysLocked = startMenuKeys;
    Kiosk_LockUnlockStuff(Module().Locks(), taskbar, startMenuKeys, cad);
    UpdateLockedConnection();
}

void Kiosk_RefreshLocks() {
    KioskModule &m = Module();
    if (!m.active || m.testLocks || !m.library)
        return;
    // A popup holds the keyboard for itself; the grab is taken back once it has closed.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) && QApplication::activePopupWidget())
        return;
    m.library->RefreshLocks();
}

void SetKioskLocksForTests(NyKioskLocks *locks) {
    Module().testLocks = locks;
    UpdateLockedConnection();
}

// Qt lets the keyboard go when its last pop-up closes (a drop-down list, a menu, a drag), on its own X
// connection: the one the key lock's grab is taken on, which the pop-up's grab therefore replaced. Let go,
// the keyboard would be free until the lock took it again, and another program could take it in between
// (or Alt+Tab reach the window manager). So while the key lock is on, a release on that connection moves
// the grab back to the root window instead, in the same request: the keyboard is never free, and nothing
// waits for the GUI thread, which may be stopped or busy (holding the X server across the release would
// freeze every other program with it). The program file exports this definition (app/CMakeLists.txt),
// so the libraries it loads (Qt's platform plugin) call it instead of the X library's.
extern "C" __attribute__((visibility("default"))) xcb_void_cookie_t
xcb_ungrab_keyboard(xcb_connection_t *c, xcb_timestamp_t time) {
    if (c && c == lockedConnection.load()) {
        // The lock library's own grab: owner events, so that our windows keep their keys.
        const xcb_grab_keyboard_cookie_t grab = xcb_grab_keyboard(c, 1, lockedRoot.load(), XCB_CURRENT_TIME,
                                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_discard_reply(c, grab.sequence);
        return {grab.sequence};
    }
    // The same request as the library's unchecked one; its error, if any, is of no use to anyone.
    const xcb_void_cookie_t cookie = xcb_ungrab_keyboard_checked(c, time);
    xcb_discard_reply(c, cookie.sequence);
    return cookie;
}
