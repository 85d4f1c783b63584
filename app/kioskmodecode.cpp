// The kiosk module; see kioskmodecode.h for the why.
#include "app/kioskmodecode.h"

#include <cstdio>
#include <memory>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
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

// A drop-down list or a menu takes the keyboard grab for itself while it is open, and Qt lets the grab
// go altogether when it closes (on its own X connection, the one the lock is taken on): until the lock
// is taken again, Alt+Tab reaches the window manager, and another program may take the keyboard. So an
// input event that may close the pop-up (a key, a mouse button) is handled with the X server held for
// our connection alone: the release and the new grab come one after the other with no other client's
// request between them. The server is let go as soon as the pop-up is gone (Qt gives the focus back, a
// focus event "after a popup", right after letting the grab go), or once the event has been handled
// when it closed nothing, and before a paste, which waits for the selection's owner.
// The closing of any pop-up window (a tool tip or a dialog too) takes the lock again as well, for a
// pop-up that gave the focus back to nothing.
class PopUpCloseWatch : public QObject {
  public:
    ~PopUpCloseWatch() override { ReleaseServer(); }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        const QEvent::Type type = event->type();
        const bool key = type == QEvent::KeyPress || type == QEvent::ShortcutOverride;
        const bool button = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                            type == QEvent::MouseButtonDblClick;
        if (key || button) {
            // A paste asks the selection's owner, another program perhaps, and waits for its answer, which
            // it could not give while the server is held.
            if ((key && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) ||
                (button && static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton))
                ReleaseServer();
            else
                HoldServerWhileAPopUpMayClose();
        } else if ((type == QEvent::FocusIn &&
                    static_cast<QFocusEvent *>(event)->reason() == Qt::PopupFocusReason) ||
                   (type == QEvent::Hide && IsPopUpWindow(watched))) {
            Kiosk_RefreshLocks();
            if (!QApplication::activePopupWidget())
                ReleaseServer();
        }
        return false;
    }

  private:
    void HoldServerWhileAPopUpMayClose();
    void ReleaseServer();

    xcb_connection_t *held_ = nullptr;
};

struct KioskModule {
    bool active = false;
    std::string folder;
    QtKioskMessages messages;
    NyKioskLocks *testLocks = nullptr;
    std::unique_ptr<NyKioskLibrary> library;
    std::unique_ptr<PopUpCloseWatch> popUpWatch;
    bool keysLocked = false;          // the key lock asked for: the keyboard grab
    xcb_connection_t *conn = nullptr; // the program's X connection, which the grab is taken on

    NyKioskLibrary &Library() {
        if (!library) {
            library = std::make_unique<NyKioskLibrary>(programfile::ExecutableDir(), messages);
            // The grab must be the program's own: owner events reach our windows only on our connection.
            if (auto *app = qGuiApp)
                if (auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>())
                    if (xcb_connection_t *conn = x11->connection()) {
                        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
                        library->SetXcbConnection(conn, screen ? screen->root : 0);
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

void PopUpCloseWatch::HoldServerWhileAPopUpMayClose() {
    KioskModule &m = Module();
    if (held_ || !m.active || !m.keysLocked || m.testLocks || !m.library || !m.library->IsLoaded() ||
        !m.conn || !QApplication::activePopupWidget())
        return;
    // Sent before anything the event makes Qt send on the same connection, so it reaches the server first.
    held_ = m.conn;
    xcb_grab_server(held_);
    QMetaObject::invokeMethod(
        this,
        [this] {
            Kiosk_RefreshLocks();
            ReleaseServer();
        },
        Qt::QueuedConnection);
}

void PopUpCloseWatch::ReleaseServer() {
    if (!held_)
        return;
    xcb_ungrab_server(held_);
    xcb_flush(held_);
    held_ = nullptr;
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
    m.popUpWatch.reset(); // a filter that is deleted is no longer called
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
}
