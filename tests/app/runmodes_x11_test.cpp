// The real programs on an X server (run under Xvfb): the kiosk locks against a second X client, a
// dock window hidden and shown again, every way out leaving nothing locked, the preview in a window made
// here and in the screensaver daemon's window, the single-instance hand-over, and the quick-away dialog
// answered with keys typed through the X test extension.
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "platform/windowhelpers.h"
#include "tests/support/programrun.h"
#include "tests/support/sandbox.h"
#include "tests/support/x11client.h"

namespace {

using namespace testsupport::keysyms;
using testsupport::EnvChanges;
using testsupport::ReadWholeFile;
using testsupport::SandBoxDir;
using testsupport::XClient;

// A generous bound against a hang; the behaviour is checked by state, not by time.
constexpr int kPatienceMs = 20000;

bool WaitUntil(const std::function<bool()> &done, int ms = kPatienceMs) {
    return testsupport::WaitUntil(done, ms);
}

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// One run of a real program in the sandbox's home and runtime folders, started from a folder that is
// not the program's. No screensaver daemon's window unless the test gives one.
class Program : public testsupport::ProgramRun {
  public:
    Program(const SandBoxDir &box, const std::string &name, const std::vector<std::string> &args,
            const EnvChanges &env = {})
        : ProgramRun(Argv(name, args), testsupport::ChildEnvironment(Env(box, env)), box / "tmp",
                     kPatienceMs) {}

  private:
    static std::vector<std::string> Argv(const std::string &name, const std::vector<std::string> &args) {
        std::vector<std::string> argv = {std::string(NY_PROGRAMS_DIR) + "/" + name};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    static EnvChanges Env(const SandBoxDir &box, const EnvChanges &env) {
        EnvChanges all = testsupport::ProgramHomeEnv(box);
        all.insert(env.begin(), env.end());
        all.try_emplace("XSCREENSAVER_WINDOW", std::nullopt);
        return all;
    }
};

// What counts as "still there" for a watched window: shown or minimised, not destroyed or withdrawn.
TEST(WatchedWindow, MinimisedIsThereWithdrawnAndDestroyedAreGone) {
    XClient x;
    ASSERT_TRUE(x.Ok());
    const xcb_window_t top = x.MakeWindow(50, 50);
    const xcb_window_t child = x.MakeChild(top);
    EXPECT_TRUE(IsWindowShownOrIconic(top));
    EXPECT_TRUE(IsWindowShownOrIconic(child));

    x.Iconify(top);
    EXPECT_TRUE(IsWindowShownOrIconic(top));
    EXPECT_TRUE(IsWindowShownOrIconic(child)) << "inside a minimised window";

    x.SetWmState(top, 0);
    EXPECT_FALSE(IsWindowShownOrIconic(top)) << "withdrawn";
    EXPECT_FALSE(IsWindowShownOrIconic(child));

    // Without a window manager's state, unmapped is gone.
    const xcb_window_t plain = x.MakeWindow(50, 50);
    x.Unmap(plain);
    EXPECT_FALSE(IsWindowShownOrIconic(plain));

    x.Destroy(top);
    EXPECT_FALSE(IsWindowShownOrIconic(top));
    EXPECT_FALSE(IsWindowShownOrIconic(child));
    EXPECT_FALSE(IsWindowShownOrIconic(0x7ffffff0));
    EXPECT_FALSE(IsWindowShownOrIconic(0));
}

class RealProgramTest : public ::testing::Test {
  protected:
    RealProgramTest() { testsupport::MakeProgramHome(box); }

    void Settings(const std::string &program, const std::string &lines) {
        const std::string folder = program == "Solvane" ? "Kestrum" : program;
        box.WriteFile("home/Documents/Halvarn/" + folder + "/" + program + ".ini",
                      "[Options.rsPropSaver]\r\n" + lines);
    }
    std::string SettingsText(const std::string &program) {
        return ReadWholeFile(box / ("home/Documents/Halvarn/" + program + "/" + program + ".ini"));
    }

    // The full-screen window of a program is a child of the root as large as the screen.
    bool FullScreenShown() {
        const auto [w, h] = x.Size(x.Root());
        return x.HasMappedChildOfSize(x.Root(), w, h);
    }

    bool AwayQuestionShown() {
        return x.TopLevel("Set Quick Away Message before launching Solvane", nullptr,
                          x.Atom("_NET_WM_NAME")) != 0;
    }
    // Tindrel started with /away over a saved history, once its question is shown.
    void StartWithTheAwayQuestion() {
        Settings("Tindrel", "MemoQuickAwayHistory.Lines=\"Back soon\"\r\n");
        away.emplace(box, "Tindrel", std::vector<std::string>{"/away"});
        ASSERT_TRUE(WaitUntil([&] { return AwayQuestionShown(); }));
        Pause(300);
    }

    SandBoxDir box;
    XClient x;
    std::optional<Program> away;
};

const char kLocks[] = "acCheckGroupBoxKiosLocks.Checked=True\r\nacCheckBoxKioskBlockTaskbar.Checked=True\r\n"
                      "acCheckBoxKioskBlockStartMenuKeys.Checked=True\r\n";

TEST_F(RealProgramTest, KioskLocksHoldUntilCtrlAltEscape) {
    ASSERT_TRUE(x.Ok());
    Settings("Tindrel", kLocks);
    const xcb_window_t dock = x.MakeWindow(1280, 30, true);
    const xcb_window_t other = x.MakeWindow(100, 100);
    ASSERT_TRUE(x.CanGrabKeyboard());

    Program tindrel(box, "Tindrel", {});
    ASSERT_TRUE(WaitUntil([&] { return FullScreenShown() && !x.IsMapped(dock); }));
    EXPECT_TRUE(x.IsMapped(other)) << "only docks are hidden";
    EXPECT_FALSE(x.CanGrabKeyboard()) << "the program holds the keyboard";
    // The hidden cursor's pointer grab and the keyboard grab of the locks are held side by side.
    EXPECT_TRUE(WaitUntil([&] { return !x.CanGrabPointer(); }));
    EXPECT_FALSE(x.CanGrabKeyboard());
    // Our grab outlives the housekeeping ticks that take it again.
    Pause(1500);
    EXPECT_FALSE(x.CanGrabKeyboard());
    EXPECT_TRUE(tindrel.Running());

    // With the focus on a window not ours, Ctrl+Alt+Esc still reaches the program.
    x.SetFocus(other);
    x.Chord({kControl, kAlt, kEscape});
    EXPECT_EQ(tindrel.WaitExit(), 0);
    EXPECT_TRUE(x.CanGrabKeyboard());
    EXPECT_TRUE(x.IsMapped(dock));
}

TEST_F(RealProgramTest, KeyboardHeldElsewhereAtTheStartIsTakenLater) {
    ASSERT_TRUE(x.Ok());
    Settings("Tindrel", kLocks);
    XClient holder;
    ASSERT_TRUE(holder.HoldKeyboard());
    Program tindrel(box, "Tindrel", {});
    ASSERT_TRUE(WaitUntil([&] { return FullScreenShown(); }));
    Pause(1500);
    EXPECT_TRUE(tindrel.Running());
    holder.ReleaseKeyboard();
    // A housekeeping tick takes it.
    EXPECT_TRUE(WaitUntil([&] { return !x.CanGrabKeyboard(); }));
    tindrel.Signal(SIGTERM);
    EXPECT_EQ(tindrel.WaitExit(), 0);
    EXPECT_TRUE(x.CanGrabKeyboard());
}

// SIGTERM ends the program through its shutdown; SIGKILL gives it no chance, and the X server
// takes the grab away and maps the docks of its save-set again.
class EndedWhileLocked : public RealProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndedWhileLocked, LeavesNothingLocked) {
    ASSERT_TRUE(x.Ok());
    Settings("Tindrel", kLocks);
    const xcb_window_t dock = x.MakeWindow(1280, 30, true);
    Program tindrel(box, "Tindrel", {});
    ASSERT_TRUE(WaitUntil([&] { return FullScreenShown() && !x.IsMapped(dock) && !x.CanGrabKeyboard(); }));

    tindrel.Signal(GetParam());
    const int code = tindrel.WaitExit();
    EXPECT_EQ(code, GetParam() == SIGTERM ? 0 : 128 + SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return x.IsMapped(dock); }));
    EXPECT_TRUE(x.CanGrabKeyboard());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedWhileLocked, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto &info) { return info.param == SIGTERM ? "Term" : "Kill"; });

struct PreviewCase {
    const char *name;
    const char *program;
    bool daemon; // the window comes in XSCREENSAVER_WINDOW with /s, else with /p
};

void PrintTo(const PreviewCase &c, std::ostream *os) {
    *os << c.name;
}

class PreviewWindow : public RealProgramTest, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(PreviewWindow, EmbedsAndEndsWhenTheWindowIsDestroyedNotWhenMinimised) {
    ASSERT_TRUE(x.Ok());
    const PreviewCase &c = GetParam();
    const xcb_window_t host = x.MakeWindow(320, 240);
    char id[32];
    std::snprintf(id, sizeof id, "0x%x", host);
    EnvChanges env;
    std::vector<std::string> args;
    if (c.daemon) {
        env["XSCREENSAVER_WINDOW"] = id;
        args = {"/s"};
    } else {
        args = {"/p", std::to_string(host)};
    }
    Program program(box, c.program, args, env);
    ASSERT_TRUE(WaitUntil([&] { return x.HasMappedChildOfSize(host, 320, 240); }));
    EXPECT_FALSE(FullScreenShown());
    // Past the first second, when the watch is armed; a minimised host is not gone.
    Pause(1500);
    x.Iconify(host);
    Pause(1000);
    EXPECT_TRUE(program.Running());

    x.Destroy(host);
    EXPECT_EQ(program.WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, PreviewWindow,
                         ::testing::Values(PreviewCase{"TindrelPreview", "Tindrel", false},
                                           PreviewCase{"SolvaneInTheDaemonsWindow", "Solvane", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RealProgramTest, PreviewIntoAWindowThatDoesNotExistEndsQuietly) {
    ASSERT_TRUE(x.Ok());
    Program tindrel(box, "Tindrel", {"/p", "0x7ffffff0"});
    EXPECT_EQ(tindrel.WaitExit(), 0);
}

TEST_F(RealProgramTest, SecondStartHandsOverAndEnds) {
    ASSERT_TRUE(x.Ok());
    Program first(box, "Tindrel", {});
    ASSERT_TRUE(WaitUntil([&] { return FullScreenShown(); }));
    const size_t windows = x.Children(x.Root()).size();
    EXPECT_TRUE(x.CanGrabKeyboard()) << "no key locks without the kiosk options";

    Program second(box, "Tindrel", {"/s"});
    EXPECT_EQ(second.WaitExit(), 0);
    EXPECT_EQ(x.Children(x.Root()).size(), windows) << "the second start made no window";
    EXPECT_TRUE(first.Running());
    // A start in a window makes no check.
    Program windowed(box, "Tindrel", {"/window"});
    Pause(1500);
    EXPECT_TRUE(windowed.Running());
    first.Signal(SIGTERM);
    EXPECT_EQ(first.WaitExit(), 0);
}

TEST_F(RealProgramTest, TwoStartsAtOnceLeaveOneRunning) {
    ASSERT_TRUE(x.Ok());
    Program a(box, "Solvane", {});
    Program b(box, "Solvane", {});
    ASSERT_TRUE(WaitUntil([&] { return !a.Running() || !b.Running(); }));
    Program &gone = a.Running() ? b : a;
    Program &kept = a.Running() ? a : b;
    EXPECT_EQ(gone.WaitExit(), 0);
    Pause(500);
    EXPECT_TRUE(kept.Running());
}

TEST_F(RealProgramTest, AwayWithoutTextAsksAndKeepsTheAnswer) {
    ASSERT_TRUE(x.Ok());
    ASSERT_NO_FATAL_FAILURE(StartWithTheAwayQuestion());
    x.Type("gone fishing");
    x.Chord({kReturn});
    ASSERT_TRUE(WaitUntil([&] { return FullScreenShown(); }));
    // Ctrl+Alt+Esc closes normally, so the changed history is saved.
    Pause(500);
    x.Chord({kControl, kAlt, kEscape});
    EXPECT_EQ(away->WaitExit(), 0);
    const std::string saved = SettingsText("Tindrel");
    EXPECT_NE(saved.find("gone fishing"), std::string::npos) << saved;
    EXPECT_LT(saved.find("gone fishing"), saved.find("Back soon")) << saved;
}

TEST_F(RealProgramTest, AwayWithTextAsksNothing) {
    ASSERT_TRUE(x.Ok());
    Program tindrel(box, "Tindrel", {"/away", "back at noon"});
    ASSERT_TRUE(WaitUntil([&] { return FullScreenShown(); }));
    EXPECT_FALSE(AwayQuestionShown());
    tindrel.Signal(SIGTERM);
    EXPECT_EQ(tindrel.WaitExit(), 0);
}

TEST_F(RealProgramTest, AwayCancelledEndsTheStartWithoutSaving) {
    ASSERT_TRUE(x.Ok());
    ASSERT_NO_FATAL_FAILURE(StartWithTheAwayQuestion());
    x.Type("never");
    x.Chord({kEscape});
    EXPECT_EQ(away->WaitExit(), 0);
    EXPECT_FALSE(FullScreenShown());
    EXPECT_EQ(SettingsText("Tindrel").find("never"), std::string::npos);
}

} // namespace
