// The screen state of a full-screen run; see screenstate.h for the why.
#include "app/screenstate.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include "app/kioskmodecode.h"
#include "app/main_ui.h"
#include "options/optionreader.h"

namespace {

bool screensaverrunning = false;

// A window that asks the user something: a dialog or a message box of ours.
bool IsDialogWindow(const QObject *object) {
    const auto *widget = qobject_cast<const QWidget *>(object);
    if (!widget || !widget->isWindow())
        return false;
    const Qt::WindowType type = widget->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen)
        return false;
    return qobject_cast<const QDialog *>(widget) || widget->isModal();
}

} // namespace

// Keys X reports on the root window (the grab window of the key locks) come from a focus that is not
// ours; they are handed to the main form's window instead.
class NyScreenState::RootKeys : public QAbstractNativeEventFilter {
  public:
    RootKeys(QWidget &form, const NyLifecycle &life) : form_(form), life_(life) {
        if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
            if (xcb_connection_t *conn = x11->connection())
                if (const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data)
                    root_ = screen->root;
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (root_ == 0 || type != "xcb_generic_event_t" || !life_.kiosklocked || !IsKioskCodeActive())
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE)
            return false;
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
        if (key->event != root_)
            return false;
        // A modal dialog of ours blocks the form's keys: they go to the dialog, whose Escape and
        // Ctrl+Alt+Esc must work wherever the focus went. A key brings the keyboard back to it, as a
        // click would: its shortcuts answer only in the active window, which it is at once for Qt (the
        // key is delivered after this filter) and soon for the window manager.
        QWidget *modal = QApplication::activeModalWidget();
        QWidget *target = modal && modal->isVisible() ? modal : &form_;
        if (!target->isVisible())
            return false;
        key->event = static_cast<xcb_window_t>(target->winId());
        if (target == modal && kind == XCB_KEY_PRESS && QApplication::activeWindow() != modal) {
            QApplication::setActiveWindow(modal);
            modal->activateWindow();
        }
        return false;
    }

    xcb_window_t Root() const { return root_; }

  private:
    QWidget &form_;
    const NyLifecycle &life_;
    xcb_window_t root_ = 0;
};

void SetScreenSaverRunning(bool running) {
    screensaverrunning = running;
}

bool IsScreenSaverRunning() {
    return screensaverrunning;
}

NyScreenState::NyScreenState(QWidget &form, const NyRunMode &mode, NyLifecycle &life,
                             const NyOptionReader &options)
    : rootkeys_(std::make_unique<RootKeys>(form, life)), form_(form), mode_(mode), life_(life),
      options_(options) {
    form_.installEventFilter(this);
    if (qApp) {
        qApp->installEventFilter(this);
        if (rootkeys_->Root() != 0)
            qApp->installNativeEventFilter(rootkeys_.get());
    }
}

NyScreenState::~NyScreenState() {
    if (qApp) {
        qApp->removeEventFilter(this);
        qApp->removeNativeEventFilter(rootkeys_.get());
    }
}

void NyScreenState::TakeKioskLocks(const std::string &folder) {
    const bool taskbar = options_.Checked(nyoption::acCheckBoxKioskBlockTaskbar);
    const bool keys = options_.Checked(nyoption::acCheckBoxKioskBlockStartMenuKeys);
    const bool cad = options_.Checked(nyoption::acCheckBoxKioskBlockCAD);
    if (!options_.Checked(nyoption::acCheckGroupBoxKiosLocks) || !(taskbar || keys || cad))
        return;
    life_.kiosklocked = true;
    InitializeKioskCode(folder);
    Kiosk_LockUnlockStuff(taskbar, keys, cad);
}

void NyScreenState::SetCursorVisible(bool show) {
    if (!IsFullScreen())
        return;
    if (!show && !options_.Checked(nyoption::acCheckBoxHideMouse))
        show = true;
    if (show == cursorshown_)
        return;
    cursorshown_ = show;
    if (show) {
        shownfordialog_ = false;
        if (pointergrabbed_ && form_.windowHandle())
            form_.windowHandle()->setMouseGrabEnabled(false);
        pointergrabbed_ = false;
        form_.unsetCursor();
    } else {
        form_.setCursor(Qt::BlankCursor);
        GrabPointer();
    }
}

void NyScreenState::GrabPointer() {
    if (cursorshown_ || pointergrabbed_)
        return;
    // A window that is not mapped yet cannot be grabbed; the form's showing and the ticks try again.
    QWindow *window = form_.isVisible() ? form_.windowHandle() : nullptr;
    pointergrabbed_ = window && window->isExposed() && window->setMouseGrabEnabled(true);
}

void NyScreenState::RestoreScreenState() {
    if (!IsFullScreen())
        return;
    SetCursorVisible(true);
    if (mode_.screensaver)
        SetScreenSaverRunning(false);
    if (life_.kiosklocked)
        UnInitializeKioskCode();
}

void NyScreenState::Tick() {
    GrabPointer();
    Kiosk_RefreshLocks();
}

bool NyScreenState::OtherDialogVisible(const QWidget *except) const {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget != except && widget != &form_ && widget->isVisible() && IsDialogWindow(widget))
            return true;
    return false;
}

bool NyScreenState::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Expose)
        return false;
    if (watched == &form_) {
        if (type == QEvent::Show)
            GrabPointer();
        return false;
    }
    if (watched == form_.windowHandle() && type == QEvent::Expose) {
        GrabPointer();
        return false;
    }
    if (type == QEvent::Expose || !IsDialogWindow(watched))
        return false;
    auto *dialog = static_cast<QWidget *>(watched);
    if (type == QEvent::Show) {
        if (!cursorshown_ && !life_.shutdowndone) {
            SetCursorVisible(true);
            shownfordialog_ = true;
        }
        // Above the stay-on-top form, whatever the window manager made of it.
        dialog->raise();
        dialog->activateWindow();
    } else if (shownfordialog_ && !OtherDialogVisible(dialog) && !life_.exitrequested) {
        SetCursorVisible(false);
    }
    return false;
}
