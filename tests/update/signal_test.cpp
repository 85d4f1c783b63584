// SIGTERM and SIGINT through the programs' own handler while a check started from a running event loop
// (the options dialog's button) waits for a server that never answers: the check ends at once, before
// the download's own time-out, and shows nothing. And a check's work that cannot be stopped does not
// hold the program when it is ending.
#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/signalexit.h"
#include "platform/processending.h"
#include "tests/support/patience.h"
#include "tests/support/programrun.h"
#include "tests/update/updatefakes.h"
#include "update/updatedialog.h"

using testsupport::StalledCheck;

namespace {

class SignalDuringCheck : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringCheck, EndsItAndShowsNothing) {
    // Had the signal no effect, the download would end by this time-out and its failure be shown.
    StalledCheck check(5000);
    int handled = 0;
    NySignalExit signalExit([&handled] { ++handled; });
    ASSERT_TRUE(signalExit.IsActive());

    // Raised once the server holds the request.
    bool raised = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!raised && check.RequestHeld()) {
            raised = true;
            std::raise(GetParam());
        }
    });
    watch.start(10);
    bool returned = false;
    QEventLoop running;
    QTimer::singleShot(0, [&] {
        check.Run();
        returned = true;
        running.quit();
    });
    running.exec();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(raised);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(check.ui.recorder.results.empty());
    EXPECT_EQ(check.downloader->LastError(), "cancelled");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringCheck, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto &info) { return info.param == SIGTERM ? "Term" : "Int"; });

// Work stuck where its cancellation does not reach (here: it ignores it for three seconds) is not
// waited for when the program is ending: the wait returns, and the work ends on its own later.
TEST(EndingDuringWork, StuckWorkIsLeftBehind) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    NyQtUpdateUi ui(nullptr);
    QTimer::singleShot(20, [] { MarkProcessEnding(); });
    const bool finished = ui.RunWhileResponsive(
        [release, ended] {
            for (int i = 0; i < 300 && !*release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            *ended = true;
        },
        [] {});
    const bool endedBeforeTheWaitReturned = *ended;
    *release = true;
    gNyProcessEnding = false;
    EXPECT_FALSE(finished);
    EXPECT_FALSE(endedBeforeTheWaitReturned);
    EXPECT_TRUE(testsupport::WaitUntil([&ended] { return ended->load(); }, testsupport::Patience(5000)));
}

} // namespace
