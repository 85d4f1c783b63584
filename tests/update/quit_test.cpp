// Quitting the program while the check waits for a stalled server: the wait ends, the download is
// given up, and nothing more is shown. A process of its own, because a quit ends every event loop
// started after it in that process.
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/update/updatefakes.h"

using testsupport::StalledCheck;

TEST(UpdateQuit, QuitDuringAStalledDownloadCancelsItAndShowsNothing) {
    // Time-outs beyond the test's patience: the download ends by its cancellation.
    StalledCheck check(20000);
    // Quit once the server holds the request (the first download also opens libcurl, which takes
    // its time under a sanitizer), or after ten seconds, when the request check below fails.
    QTimer waiting;
    QObject::connect(&waiting, &QTimer::timeout, [&check] {
        if (check.RequestHeld())
            QCoreApplication::exit(0);
    });
    waiting.start(10);
    QTimer::singleShot(10000, [] { QCoreApplication::exit(0); });
    check.Run();
    EXPECT_TRUE(check.ui.recorder.results.empty());
    EXPECT_EQ(check.server.Requests("/v.txt"), 1);
    EXPECT_NE(check.downloader->LastError(), "");
}
