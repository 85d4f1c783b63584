// The kiosk module; see kioskmodecode.h for the why.
#include "app/kioskmodecode.h"

#include <cstdio>
#include <memory>

#include <QApplication>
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

struct KioskModule {
    bool active = false;
    std::string folder;
    QtKioskMessages qtMessages;
    NyKioskMessages *testMessages = nullptr;
    NyKioskLocks *testLocks = nullptr;
    std::unique_ptr<NyKioskLibrary> library;

    // A sink that forwards, so that tests may swap it after the library was made.
    struct Forward : NyKioskMessages {
        KioskModule *module;
        explicit Forward(KioskModule *m) : module(m) {}
        void Error(const std::string &title, const std::string &text) override {
            NyKioskMessages *sink = module->testMessages ? module->testMessages : &module->qtMessages;
            sink->Error(title, text);
        }
    } forward{this};

    NyKioskLibrary &Library() {
        if (!library) {
            library = std::make_unique<NyKioskLibrary>(programfile::ExecutableDir(), forward);
            // The grab must be the program's own: owner events reach our windows only on our connection.
            if (auto *app = qGuiApp)
                if (auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>())
                    if (xcb_connection_t *conn = x11->connection()) {
                        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
                        library->SetXcbConnection(conn, screen ? screen->root : 0);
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

} // namespace

bool InitializeKioskCode(const std::string &folder) {
    KioskModule &m = Module();
    m.active = true;
    m.folder = folder;
    return true;
}

void UnInitializeKioskCode() {
    KioskModule &m = Module();
    if (!m.active)
        return;
    m.active = false;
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

void SetKioskMessagesForTests(NyKioskMessages *messages) {
    Module().testMessages = messages;
}
