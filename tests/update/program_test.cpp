// The real Tindrel started with /update (run under Xvfb) against a version server on 127.0.0.1 that
// accepts the request and never answers: SIGTERM and SIGINT end the program at once, with nothing
// shown after them.
#include <csignal>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/patience.h"
#include "tests/support/programrun.h"
#include "tests/support/sandbox.h"
#include "tests/update/testhttpserver.h"

namespace fs = std::filesystem;

namespace {

using testsupport::SandBoxDir;
using testsupport::TestHttpServer;

// Well within a second on an idle machine (bench/README.md); the bound leaves room for a loaded
// machine and the sanitizers. Without an answer to the signal, the program would wait out the
// download's 30 s and then show its dialog until someone closes it.
constexpr int kEndedWithinMs = testsupport::Patience(3000);

class UpdateStart : public ::testing::TestWithParam<int> {};

TEST_P(UpdateStart, SignalWhileTheServerIsSilentEndsTheProgram) {
    SandBoxDir box;
    testsupport::MakeProgramHome(box);
    TestHttpServer server;
    server.Set("/v.txt", {200, "", "", true});
    // A folder of the program's own: its program file beside a KsMedia folder, which makes the folder
    // its media root, where it reads the description naming the server.
    box.MakeDir("app/KsMedia");
    fs::copy_file(NY_TINDREL_PROGRAM, box / "app/Tindrel");
    box.WriteFile("app/Tindrel.hvupdate",
                  "<WebPage>https://example.org/tindrel</WebPage>\n<Version>1.0</Version>\n"
                  "<VersionFileRemote>" +
                      server.Url("/v.txt") + "</VersionFileRemote>\n");
    testsupport::EnvChanges env = testsupport::ProgramHomeEnv(box);
    env["no_proxy"] = "127.0.0.1";
    env["NO_PROXY"] = "127.0.0.1";
    testsupport::ProgramRun tindrel({box / "app/Tindrel", "/update"}, testsupport::ChildEnvironment(env),
                                    box / "tmp");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return server.Requests("/v.txt") > 0; }))
        << "the check never asked the server";
    ASSERT_TRUE(tindrel.Running());
    tindrel.Signal(GetParam());
    EXPECT_EQ(tindrel.WaitExit(kEndedWithinMs), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, UpdateStart, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto &info) { return info.param == SIGTERM ? "Term" : "Int"; });

} // namespace
