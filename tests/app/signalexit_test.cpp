// SIGTERM and SIGINT end the program in every state: also while a message box or a modal dialog
// runs its own event loop, before or after the program's main loop started.
#include <gtest/gtest.h>

#include <csignal>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include "app/signalexit.h"

namespace {

TEST(SignalExit, ASignalClosesTheModalBoxThatWaitsForAnAnswer) {
    int calls = 0;
    NySignalExit signalExit([&calls] { ++calls; });
    ASSERT_TRUE(signalExit.IsActive());
    // Raised once the box's own event loop runs; nobody ever answers the box.
    QTimer::singleShot(50, [] { std::raise(SIGTERM); });
    QMessageBox box(QMessageBox::Warning, "Tindrel", "The speech recogniser could not be started.");
    box.exec();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(NySignalExit::Received());
}

TEST(SignalExit, NestedModalDialogsAreAllLeft) {
    NySignalExit signalExit([] {});
    QDialog outer;
    bool innerLeft = false;
    QTimer::singleShot(20, [&] {
        QDialog inner(&outer);
        QTimer::singleShot(30, [] { std::raise(SIGINT); });
        inner.exec();
        innerLeft = true;
    });
    outer.exec();
    EXPECT_TRUE(innerLeft);
}

} // namespace
