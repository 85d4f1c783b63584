// The programs' application object: exceptions of event handlers stay out of Qt's event loop, and a
// quit posted before the loop runs still ends it. Own main: the application under test is the one.
#include <stdexcept>

#include <QEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/tapplication.h"
#include "tests/app/app_fakes.h"
#include "tests/support/stateguard.h"

namespace {

apptest::FakeMessages *messages = nullptr;

class Thrower : public QObject {
  public:
    int handled = 0;
    bool event(QEvent *event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        ++handled;
        if (handled == 1)
            throw std::runtime_error("handler failed");
        return true;
    }
};

TEST(Application, EventHandlerExceptionIsShownAndTheLoopGoesOn) {
    messages->shown.clear();
    Thrower thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTimer::singleShot(0, [] { throw 42; });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(thrower.handled, 2);
    EXPECT_EQ(messages->shown, (std::vector<std::string>{"handler failed", "An unexpected error occurred."}));
}

TEST(Application, QuitPostedBeforeTheLoopEndsIt) {
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    apptest::FakeMessages fake;
    messages = &fake;
    app.SetMessageBoxes(&fake);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::InstallStateGuard();
    return RUN_ALL_TESTS();
}
