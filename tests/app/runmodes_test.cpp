// Run modes on Qt's offscreen platform: the away switch and its dialog, the screensaver daemon's window,
// the kiosk lock calls, the cursor and the screensaver-running flag of a full-screen run, and the
// start that is abandoned in the second command-line pass.
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/kioskmodecode.h"
#include "app/mainformunit.h"
#include "app/screenstate.h"
#include "options/optionsform.h"
#include "options/quickawayform.h"
#include "platform/kiosk/kiosklibrary.h"
#include "platform/registrystore.h"
#include "tests/app/app_fakes.h"
#include "tests/support/freshdecodepool.h"
#include "tests/support/sandbox.h"

namespace {

using apptest::FakeMessages;
using apptest::FakeSetupHost;
using apptest::FakeWindowSystem;
using testsupport::SandBoxDir;
using testsupport::ScopedEnv;

const NyBranding kTindrel{"Tindrel", NyProduct::Tindrel, "Tindrel", "Solvane Screensaver"};

// ---------------------------------------------------------------------------------------------------------
// The quick-away history

struct HistoryCase {
    const char *text;
    std::vector<std::string> after;
    bool changed;
};

void PrintTo(const HistoryCase &c, std::ostream *os) {
    *os << '"' << c.text << '"';
}

class AwayHistory : public ::testing::TestWithParam<HistoryCase> {};

TEST_P(AwayHistory, MovesOrInsertsAtTheTop) {
    std::vector<std::string> history = {"A", "B", "C"};
    EXPECT_EQ(UpdateAwayHistory(history, GetParam().text), GetParam().changed);
    EXPECT_EQ(history, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Cases, AwayHistory,
                         ::testing::Values(HistoryCase{"A", {"A", "B", "C"}, false},
                                           HistoryCase{"C", {"C", "A", "B"}, true},
                                           HistoryCase{"B", {"B", "A", "C"}, true},
                                           HistoryCase{"D", {"D", "A", "B", "C"}, true},
                                           HistoryCase{"", {"", "A", "B", "C"}, true},
                                           // Compared exactly: another letter case is another message.
                                           HistoryCase{"a", {"a", "A", "B", "C"}, true}));

TEST(AwayHistory, EmptyHistoryTakesTheText) {
    std::vector<std::string> history;
    EXPECT_TRUE(UpdateAwayHistory(history, "Hi"));
    EXPECT_EQ(history, (std::vector<std::string>{"Hi"}));
}

class QuickAwayDialog : public ::testing::Test {
  protected:
    QuickAwayDialog() {
        options.SetLines(nyoption::MemoQuickAwayHistory, {"Back soon", "At lunch"});
        form.SetSettingsDirtyHandler([this] { ++dirty; });
    }

    // Types into the dialog once it runs, then presses the key.
    void Answer(const QString &text, Qt::Key key) {
        QTimer::singleShot(0, [this, text, key] {
            QWidget *dialog = QApplication::activeModalWidget();
            ASSERT_EQ(dialog, &form);
            EXPECT_TRUE(form.GetRecentAwayText().empty()) << "the text starts empty";
            QTest::keyClicks(form.ComboBoxRecentAways(), text);
            QTest::keyClick(form.ComboBoxRecentAways(), key);
        });
    }

    TOptionsForm options{NyProduct::Tindrel};
    TQuickAwayForm form{options};
    int dirty = 0;
};

TEST_F(QuickAwayDialog, EnterTakesTheTypedTextToTheTop) {
    EXPECT_EQ(form.windowTitle().toStdString(), "Set Quick Away Message before launching Solvane");
    Answer("Hi", Qt::Key_Return);
    EXPECT_EQ(form.RunQuickAwayDialog(), NyModalResult::Ok);
    EXPECT_EQ(form.GetRecentAwayText(), "Hi");
    EXPECT_EQ(options.Lines(nyoption::MemoQuickAwayHistory),
              (std::vector<std::string>{"Hi", "Back soon", "At lunch"}));
    EXPECT_EQ(dirty, 1);
    EXPECT_EQ(form.ComboBoxRecentAways()->count(), 2) << "typing adds nothing to the list itself";
}

TEST_F(QuickAwayDialog, NewestAgainChangesNothing) {
    Answer("Back soon", Qt::Key_Enter);
    EXPECT_EQ(form.RunQuickAwayDialog(), NyModalResult::Ok);
    EXPECT_EQ(options.Lines(nyoption::MemoQuickAwayHistory),
              (std::vector<std::string>{"Back soon", "At lunch"}));
    EXPECT_EQ(dirty, 0);
}

TEST_F(QuickAwayDialog, EscapeCancelsAndLeavesTheHistory) {
    Answer("Gone", Qt::Key_Escape);
    EXPECT_EQ(form.RunQuickAwayDialog(), NyModalResult::Cancel);
    EXPECT_EQ(options.Lines(nyoption::MemoQuickAwayHistory),
              (std::vector<std::string>{"Back soon", "At lunch"}));
    EXPECT_EQ(dirty, 0);
}

// ---------------------------------------------------------------------------------------------------------
// The command line: the away dialog and the screensaver daemon's window

struct AwayCase {
    const char *name;
    std::vector<std::string> args;
    int result;
    const char *text;
    const char *awaymessage;
    std::vector<std::string> calls;
};

void PrintTo(const AwayCase &c, std::ostream *os) {
    *os << c.name;
}

class AwaySwitch : public ::testing::TestWithParam<AwayCase> {};

TEST_P(AwaySwitch, AsksOnlyWithoutAText) {
    const AwayCase &c = GetParam();
    NyFolders folders;
    folders.programpath = "/p/Tindrel";
    NyRunMode mode;
    FakeSetupHost host;
    host.awayResult = c.result;
    host.awayText = c.text;
    TMainSetup setup(kTindrel, folders.programpath, c.args, folders, mode, host);
    setup.ParseCommandLine(true);
    setup.ParseCommandLine(false);
    EXPECT_EQ(mode.awaymessage, c.awaymessage);
    EXPECT_EQ(host.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AwaySwitch,
    ::testing::Values(
        AwayCase{"WithText", {"/away", "Hello"}, 1, "", "Hello", {}},
        AwayCase{"Cancelled", {"/away"}, 2, "typed", "", {"quick away", "end without saving"}},
        AwayCase{"EmptyOk", {"/away"}, 1, "", "", {"quick away", "end without saving"}},
        AwayCase{"TypedOk", {"/away"}, 1, "Hi", "Hi", {"quick away"}},
        // A value that looks like a switch is none: the dialog asks.
        AwayCase{"SwitchAfter", {"/away", "/window"}, 1, "Hi", "Hi", {"quick away"}},
        // An abandoned start reads no further: a second /away would ask again.
        AwayCase{
            "AbandonedStopsReading", {"/away", "/away"}, 2, "", "", {"quick away", "end without saving"}}),
    [](const auto &info) { return std::string(info.param.name); });

struct DaemonCase {
    const char *name;
    const char *variable; // nullptr: unset
    std::vector<std::string> args;
    bool previewmode, screensaver, wakeupallowed, oneinstancecheck;
    NyWindowId parent;
    bool daemonwindow; // the window stands for one monitor
    std::vector<std::string> calls;
};

void PrintTo(const DaemonCase &c, std::ostream *os) {
    *os << c.name;
}

class DaemonWindow : public ::testing::TestWithParam<DaemonCase> {};

TEST_P(DaemonWindow, ScreensaverDrawsIntoTheDaemonsWindow) {
    const DaemonCase &c = GetParam();
    ScopedEnv variable("XSCREENSAVER_WINDOW",
                       c.variable ? std::optional<std::string>(c.variable) : std::optional<std::string>());
    NyFolders folders;
    folders.programpath = "/p/Solvane";
    NyRunMode mode;
    FakeSetupHost host;
    TMainSetup setup(kTindrel, folders.programpath, c.args, folders, mode, host);
    setup.ParseCommandLine(true);
    setup.ParseCommandLine(false);
    EXPECT_EQ(mode.previewmode, c.previewmode);
    EXPECT_EQ(mode.screensaver, c.screensaver);
    EXPECT_EQ(mode.wakeupallowed, c.wakeupallowed);
    EXPECT_EQ(mode.oneinstancecheck, c.oneinstancecheck);
    EXPECT_EQ(mode.previewparent, c.parent);
    EXPECT_EQ(mode.watchedwindow, c.parent);
    EXPECT_EQ(mode.daemonwindow, c.daemonwindow);
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_FALSE(mode.IsRunningAsScreensaver());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DaemonWindow,
    ::testing::Values(
        DaemonCase{"Hex",
                   "0x40000A",
                   {"/s"},
                   true,
                   true,
                   false,
                   false,
                   0x40000A,
                   true,
                   {"embed 4194314", "watch", "rebuild"}},
        DaemonCase{
            "Decimal", "31", {"-s"}, true, true, false, false, 31, true, {"embed 31", "watch", "rebuild"}},
        // Without the variable, or with one that is no window, /s is the full-screen screensaver.
        DaemonCase{"Garbage", "zz", {"/s", "/window"}, false, true, false, false, 0, false, {}},
        DaemonCase{"Zero", "0", {"/s", "/window"}, false, true, false, false, 0, false, {}},
        // Only /s reads it.
        DaemonCase{"NotScreensaver", "77", {"/p"}, true, false, true, true, 0, false, {}},
        // A preview's window given later is a preview's again: the whole desktop in miniature.
        DaemonCase{"PreviewAfter",
                   "31",
                   {"/s", "/p", "45"},
                   true,
                   false,
                   false,
                   false,
                   45,
                   false,
                   {"embed 31", "watch", "rebuild", "embed 45", "watch", "rebuild"}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------
// The kiosk lock calls

class RecordingLocks : public NyKioskLocks {
  public:
    std::vector<std::string> calls;
    int itemFiveDisabled = 0;
    int IsItemDisabled(int item) override {
        calls.push_back("is " + std::to_string(item));
        return item == 5 ? itemFiveDisabled : 0;
    }
    void DisableItem(int item, int disable) override {
        calls.push_back("item " + std::to_string(item) + "," + std::to_string(disable));
    }
    void DisableKey(int reserved, int key, int mods, int disable) override {
        calls.push_back("key " + std::to_string(reserved) + "," + std::to_string(key) + "," +
                        std::to_string(mods) + "," + std::to_string(disable));
    }
    void RestoreAll() override { calls.push_back("restore all"); }
};

struct LockCase {
    const char *name;
    bool taskbar, keys, cad;
    int itemFiveDisabled;
    std::vector<std::string> calls;
};

void PrintTo(const LockCase &c, std::ostream *os) {
    *os << c.name;
}

class KioskLockCalls : public ::testing::TestWithParam<LockCase> {};

TEST_P(KioskLockCalls, InTheirOrder) {
    const LockCase &c = GetParam();
    RecordingLocks locks;
    locks.itemFiveDisabled = c.itemFiveDisabled;
    Kiosk_LockUnlockStuff(locks, c.taskbar, c.keys, c.cad);
    EXPECT_EQ(locks.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KioskLockCalls,
    ::testing::Values(
        LockCase{"OnlyCtrlAltDelEnablesEverything",
                 false,
                 false,
                 true,
                 0,
                 {"is 5", "item 5,0", "item 3,0", "key 0,0,8,0", "key 0,115,1,0", "key 0,9,1,0"}},
        LockCase{"TaskbarAndKeys",
                 true,
                 true,
                 false,
                 0,
                 {"is 5", "item 5,1", "item 3,1", "key 0,0,8,1", "key 0,115,1,1", "key 0,9,1,1"}},
        LockCase{"TaskbarAlreadyHidden", true, true, false, 1, {"is 5"}},
        // Item 5 held by another run does not stop a start that does not hide the taskbar.
        LockCase{"HiddenButNotAsked",
                 false,
                 true,
                 false,
                 1,
                 {"is 5", "item 5,0", "item 3,0", "key 0,0,8,1", "key 0,115,1,1", "key 0,9,1,1"}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------
// The main form's full-screen state

class ScreenStateTest : public ::testing::Test {
  protected:
    ScreenStateTest()
        : home_("HOME", box / "home"), config_("XDG_CONFIG_HOME", box / "home/.config"),
          dirs_("XDG_CONFIG_DIRS", box / "etc"), cwd_(std::filesystem::current_path()) {
        registrystore::SetStoreFileForTests(box / "registry.ini");
        box.MakeDir("prog/KsMedia");
        box.WriteFile("prog/Tindrel", "program");
        windows.desktop = {0, 0, 3840, 1080};
        windows.monitors = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
        SetKioskLocksForTests(&locks);
    }
    ~ScreenStateTest() override {
        UnInitializeKioskCode();
        SetKioskLocksForTests(nullptr);
        SetScreenSaverRunning(false);
        registrystore::ClearStoreFileForTests();
        std::filesystem::current_path(cwd_);
    }

    std::unique_ptr<TMainForm> Start(std::vector<std::string> args) {
        auto form = std::make_unique<TMainForm>(kTindrel, NyStartInfo{box / "prog/Tindrel", std::move(args)},
                                                windows, messages);
        form->SetQuitHandler([] {});
        form->SetOptionsForm(&options);
        form->StartupAfterFormsCreated();
        return form;
    }

    void KioskOptions(bool group, bool taskbar, bool keys, bool cad) {
        options.SetChecked(nyoption::acCheckGroupBoxKiosLocks, group);
        options.SetChecked(nyoption::acCheckBoxKioskBlockTaskbar, taskbar);
        options.SetChecked(nyoption::acCheckBoxKioskBlockStartMenuKeys, keys);
        options.SetChecked(nyoption::acCheckBoxKioskBlockCAD, cad);
    }

    SandBoxDir box;
    testsupport::FreshDecodePool pool_;
    ScopedEnv home_, config_, dirs_;
    std::filesystem::path cwd_;
    FakeWindowSystem windows;
    FakeMessages messages;
    RecordingLocks locks;
    TOptionsForm options{NyProduct::Tindrel};
};

TEST_F(ScreenStateTest, ScreensaverTakesLocksHidesTheCursorAndGivesAllBackOnce) {
    KioskOptions(true, true, true, false);
    auto form = Start({"/s"});
    ASSERT_FALSE(form->IsExitRequested());
    EXPECT_TRUE(form->Life().kiosklocked);
    EXPECT_TRUE(IsKioskCodeActive());
    EXPECT_EQ(locks.calls, (std::vector<std::string>{"is 5", "item 5,1", "item 3,1", "key 0,0,8,1",
                                                     "key 0,115,1,1", "key 0,9,1,1"}));
    EXPECT_TRUE(IsScreenSaverRunning());
    EXPECT_FALSE(form->ScreenState().CursorShown());
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(form->geometry(), QRect(0, 0, 3840, 1080));

    locks.calls.clear();
    form->RequestExit();
    form->RequestExit();
    EXPECT_EQ(locks.calls, (std::vector<std::string>{"restore all"}));
    EXPECT_FALSE(IsScreenSaverRunning());
    EXPECT_TRUE(form->ScreenState().CursorShown());
    EXPECT_FALSE(IsKioskCodeActive());
}

TEST_F(ScreenStateTest, GroupWithoutAChoiceTakesNoLocks) {
    KioskOptions(true, false, false, false);
    auto form = Start({});
    EXPECT_FALSE(form->Life().kiosklocked);
    EXPECT_TRUE(locks.calls.empty());
    EXPECT_FALSE(IsScreenSaverRunning()) << "not a screensaver start";
    form->RequestExit();
    EXPECT_TRUE(locks.calls.empty());
}

TEST_F(ScreenStateTest, ChoicesWithoutTheGroupTakeNoLocks) {
    KioskOptions(false, true, true, true);
    auto form = Start({});
    EXPECT_FALSE(form->Life().kiosklocked);
    EXPECT_TRUE(locks.calls.empty());
}

TEST_F(ScreenStateTest, WindowModeKeepsTheCursorAndTakesNothing) {
    KioskOptions(true, true, true, true);
    ASSERT_TRUE(options.Checked(nyoption::acCheckBoxHideMouse));
    auto form = Start({"/s", "/window"});
    EXPECT_TRUE(form->ScreenState().CursorShown());
    form->SetCursorVisible(false);
    EXPECT_TRUE(form->ScreenState().CursorShown());
    EXPECT_TRUE(locks.calls.empty());
    EXPECT_FALSE(IsScreenSaverRunning());
}

TEST_F(ScreenStateTest, CursorFollowsTheHideMouseOption) {
    auto form = Start({});
    EXPECT_FALSE(form->ScreenState().CursorShown());
    form->SetCursorVisible(false);
    EXPECT_FALSE(form->ScreenState().CursorShown());
    form->SetCursorVisible(true);
    EXPECT_TRUE(form->ScreenState().CursorShown());
    options.SetChecked(nyoption::acCheckBoxHideMouse, false);
    form->SetCursorVisible(false);
    EXPECT_TRUE(form->ScreenState().CursorShown()) << "never hidden while the option is off";
}

TEST_F(ScreenStateTest, AbandonedAwayPromptTakesNothingAfterTheShutdown) {
    KioskOptions(true, true, true, true);
    // No quick-away dialog is given: it answers Cancel.
    auto form = Start({"/s", "/away"});
    EXPECT_TRUE(form->IsExitRequested());
    EXPECT_TRUE(form->Life().startfailed);
    EXPECT_EQ(form->ShutdownRuns(), 1);
    EXPECT_TRUE(locks.calls.empty());
    EXPECT_FALSE(form->Life().kiosklocked);
    EXPECT_FALSE(IsScreenSaverRunning());
    EXPECT_FALSE(form->isVisible());
}

TEST_F(ScreenStateTest, DialogOverTheHiddenCursorShowsItUntilItCloses) {
    auto form = Start({});
    ASSERT_FALSE(form->ScreenState().CursorShown());
    QDialog dialog(form.get());
    dialog.show();
    EXPECT_TRUE(form->ScreenState().CursorShown());
    dialog.hide();
    EXPECT_FALSE(form->ScreenState().CursorShown());
}

} // namespace
