// Quitting the program while the check waits for a stalled server: the wait ends, the download is
// given up, and nothing more is shown. A process of its own, because a quit ends every event loop
// started after it in that process.
#include <string>

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "tests/support/sandbox.h"
#include "tests/update/testhttpserver.h"
#include "tests/update/updatefakes.h"
#include "update/webdownload.h"

using testsupport::RecordingQtUi;
using testsupport::SandBoxDir;
using testsupport::ScopedEnv;
using testsupport::TestHttpServer;

TEST(UpdateQuit, QuitDuringAStalledDownloadCancelsItAndShowsNothing) {
    SandBoxDir box;
    ScopedEnv home("HOME", box / "home"), noProxy("no_proxy", "127.0.0.1");
    TestHttpServer server;
    server.Set("/v.txt", {200, "", "", true});
    box.WriteFile("prog/Tindrel.hvupdate", "<WebPage>https://w/</WebPage>\n<Version>1.0</Version>\n"
                                           "<VersionFileRemote>" +
                                               server.Url("/v.txt") + "</VersionFileRemote>\n");
    // Time-outs beyond the test's patience: the download ends by its cancellation.
    NyCurlDownloader downloader(box / "cache", 20000, 20000);
    RecordingQtUi ui;
    NyUpdateServices services{downloader, ui};
    // Quit once the server holds the request (the first download also opens libcurl, which takes
    // its time under a sanitizer), or after ten seconds, when the request check below fails.
    QTimer waiting;
    QObject::connect(&waiting, &QTimer::timeout, [&server] {
        if (server.Requests("/v.txt") > 0)
            QCoreApplication::exit(0);
    });
    waiting.start(10);
    QTimer::singleShot(10000, [] { QCoreApplication::exit(0); });
    BuiltinUpdateCheck(services, "Tindrel", box / "prog", "", "-show");
    EXPECT_TRUE(ui.recorder.results.empty());
    EXPECT_EQ(server.Requests("/v.txt"), 1);
    EXPECT_NE(downloader.LastError(), "");
}
