// A start that cannot reach the X server: which display Qt would open, and the real programs started
// without one, as a user starting them from a text console or a broken session meets them: one line
// naming the display, exit code 1, no abort. Needs no X server (the display check is the point).
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/displaycheck.h"
#include "tests/support/patience.h"
#include "tests/support/programrun.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::SandBoxDir;

// ---- the display Qt would open ----

struct DisplayCase {
    const char *name;
    std::vector<std::string> args;
    const char *platform; // QT_QPA_PLATFORM, null when unset
    const char *display;  // DISPLAY, null when unset
    std::optional<std::string> opened;
};

void PrintTo(const DisplayCase &c, std::ostream *os) {
    *os << c.name;
}

class DisplayToOpen : public testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayToOpen, IsTheOneQtsX11PlatformWouldOpen) {
    const DisplayCase &c = GetParam();
    EXPECT_EQ(NyX11DisplayToOpen(c.args, c.platform, c.display), c.opened);
}

const DisplayCase kDisplays[] = {
    {"Default", {"/window"}, nullptr, ":1", ":1"},
    {"DefaultWithoutDisplay", {}, nullptr, nullptr, ""},
    {"EmptyPlatformIsTheDefault", {}, "", ":1", ":1"},
    {"X11Named", {"/s"}, "xcb", ":2.0", ":2.0"},
    {"X11WithItsOptions", {}, "xcb:nograb", ":2", ":2"},
    {"Offscreen", {}, "offscreen", nullptr, std::nullopt},
    {"OffscreenWithOptions", {}, "offscreen:configfile=/x.json", ":1", std::nullopt},
    {"AListWithAnotherPlatform", {}, "wayland;xcb", ":1", std::nullopt},
    {"ArgumentOverTheVariable", {"-platform", "offscreen"}, "xcb", ":1", std::nullopt},
    {"DoubleDashArgument", {"--platform", "xcb"}, "offscreen", ":1", ":1"},
    {"DisplayArgumentOverTheVariable", {"/window", "-display", ":3"}, nullptr, ":1", ":3"},
    {"ArgumentWithoutItsValue", {"/window", "-display"}, nullptr, ":1", ":1"},
};
INSTANTIATE_TEST_SUITE_P(Cases, DisplayToOpen, testing::ValuesIn(kDisplays),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the real programs ----

struct StartCase {
    const char *name;
    const char *program;
    const char *arg;
    const char *platform; // QT_QPA_PLATFORM, null to unset
    const char *display;  // DISPLAY, null to unset
    const char *line;     // the whole of standard error
};

void PrintTo(const StartCase &c, std::ostream *os) {
    *os << c.name;
}

class StartWithoutDisplay : public testing::TestWithParam<StartCase> {};

TEST_P(StartWithoutDisplay, SaysWhyInOneLineAndExitsWithOne) {
    const StartCase &c = GetParam();
    SandBoxDir box;
    testsupport::MakeProgramHome(box);
    testsupport::EnvChanges env = testsupport::ProgramHomeEnv(box);
    env["QT_QPA_PLATFORM"] = c.platform ? std::optional<std::string>(c.platform) : std::nullopt;
    env["DISPLAY"] = c.display ? std::optional<std::string>(c.display) : std::nullopt;
    env["WAYLAND_DISPLAY"] = std::nullopt;
    env["XDG_SESSION_TYPE"] = std::nullopt;
    // In a sanitizer build the leak report at the program's exit is for the developer; here only what a
    // user reads counts.
    const char *asan = std::getenv("ASAN_OPTIONS");
    env["ASAN_OPTIONS"] = std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
    const std::string err = box / "stderr.txt";
    int code = -1;
    {
        testsupport::ProgramRun program({std::string(NY_PROGRAMS_DIR) + "/" + c.program, c.arg},
                                        testsupport::ChildEnvironment(env), box / "tmp",
                                        testsupport::kProgramPatienceMs, err);
        code = program.WaitExit();
    }
    EXPECT_EQ(code, 1) << "134 is the abort of Qt's X11 platform";
    EXPECT_EQ(testsupport::ReadWholeFile(err), c.line);
}

const StartCase kStarts[] = {
    {"NoDisplay", "Tindrel", "/window", nullptr, nullptr,
     "Tindrel: cannot open the X display: DISPLAY is not set\n"},
    {"NoServerThere", "Solvane", "/s", "xcb", "/nonexistent:0",
     "Solvane: cannot open the X display /nonexistent:0: no X server answers there, or it refused the "
     "connection\n"},
    {"NoDisplayName", "Tindrel", "/c", nullptr, "not a display",
     "Tindrel: cannot open the X display not a display: that is no display name\n"},
};
INSTANTIATE_TEST_SUITE_P(Cases, StartWithoutDisplay, testing::ValuesIn(kStarts),
                         [](const auto &info) { return std::string(info.param.name); });

// A sandbox home on an X server of the test's own, which ends when its last client leaves (Xvfb
// -terminate).
class StartOnAServerOfItsOwn : public testing::Test {
  protected:
    void SetUp() override {
        testsupport::MakeProgramHome(box);
        const std::string displayFile = box / "display.txt";
        server = std::make_unique<testsupport::ProgramRun>(
            std::vector<std::string>{
                "/bin/sh", "-c",
                "exec Xvfb -displayfd 3 -terminate -nolisten tcp -screen 0 800x600x24 3>'" + displayFile +
                    "' 2>/dev/null"},
            testsupport::ChildEnvironment({}));
        testsupport::WaitUntil([&] {
            display = testsupport::ReadWholeFile(displayFile);
            return display.find('\n') != std::string::npos;
        });
        ASSERT_FALSE(display.empty()) << "Xvfb did not start";
        display = ":" + display.substr(0, display.find('\n'));
        env = testsupport::ProgramHomeEnv(box);
        env["DISPLAY"] = display;
    }

    SandBoxDir box;
    std::unique_ptr<testsupport::ProgramRun> server;
    std::string display;
    testsupport::EnvChanges env;
    const std::string err = box / "stderr.txt";
};

// The program's own look at the display is held until Qt has connected. An X server that ends when its
// last client leaves (as here; a server without -noreset resets instead, refusing connections meanwhile)
// would otherwise be gone before Qt's connection.
TEST_F(StartOnAServerOfItsOwn, QtConnectsBeforeTheProgramsOwnLookIsClosed) {
    testsupport::ProgramRun tindrel({std::string(NY_PROGRAMS_DIR) + "/Tindrel", "/window"},
                                    testsupport::ChildEnvironment(env), box / "tmp",
                                    testsupport::kProgramPatienceMs, err);
    // The first start writes its settings file once its window system is up.
    const std::string settings = box / "home/Documents/Halvarn/Tindrel/Tindrel.ini";
    EXPECT_TRUE(
        testsupport::WaitUntil([&] { return std::filesystem::exists(settings) || !tindrel.Running(); }));
    EXPECT_TRUE(tindrel.Running()) << testsupport::ReadWholeFile(err);
    EXPECT_TRUE(std::filesystem::exists(settings));
    tindrel.Signal(SIGTERM);
    EXPECT_EQ(tindrel.WaitExit(), 0);
}

// A screen the server does not have is refused by Qt too, which then aborts.
TEST_F(StartOnAServerOfItsOwn, AScreenTheServerDoesNotHaveIsSaid) {
    env["DISPLAY"] = display + ".5";
    int code = -1;
    {
        testsupport::ProgramRun solvane({std::string(NY_PROGRAMS_DIR) + "/Solvane", "/s"},
                                        testsupport::ChildEnvironment(env), box / "tmp",
                                        testsupport::kProgramPatienceMs, err);
        code = solvane.WaitExit();
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(testsupport::ReadWholeFile(err),
              "Solvane: cannot open the X display " + display + ".5: the X server has no such screen\n");
}

} // namespace
