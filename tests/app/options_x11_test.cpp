// The options dialog of the real programs on an X server (run under Xvfb), driven by keys typed through
// the X test extension as a parent would type them: Ctrl+Alt+O over the full-screen window, a changed
// split count accepted and kept on disk and after a restart, Cancel, the configuration-only start
// that shows nothing but the dialog and ends with it, and Help without a help file.
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/patience.h"
#include "tests/support/programrun.h"
#include "tests/support/sandbox.h"
#include "tests/support/x11client.h"

namespace {

using namespace testsupport::keysyms;
using testsupport::ChildEnvironment;
using testsupport::ProgramHomeEnv;
using testsupport::ReadWholeFile;
using testsupport::SandBoxDir;

constexpr const char *kDialogTitle = "Options and Preferences";
constexpr const char *kMainTitle = "Tindrel powered by halvarn.example";

using testsupport::WaitUntil;

// One run of the real Tindrel with the sandbox as its home; of the test's own environment it keeps only
// the display, the path and the language.
class Tindrel : public testsupport::ProgramRun {
  public:
    Tindrel(const SandBoxDir &box, std::vector<std::string> args)
        : ProgramRun(Argv(std::move(args)), ChildEnvironment(ProgramHomeEnv(box), &kKept)) {}

  private:
    static inline const std::set<std::string> kKept = {"DISPLAY", "PATH", "XAUTHORITY", "LANG"};
    static std::vector<std::string> Argv(std::vector<std::string> args) {
        args.insert(args.begin(), NY_TINDREL_PROGRAM);
        return args;
    }
};

class OptionsOfTheRealProgram : public ::testing::Test {
  protected:
    OptionsOfTheRealProgram() { testsupport::MakeProgramHome(box); }
    std::string SettingsFile() const { return box / "home/Documents/Halvarn/Tindrel/Tindrel.ini"; }
    std::string Settings() const { return ReadWholeFile(SettingsFile()); }

    // In the dialog as it opens (the page tree has the keyboard): the monitor page, the row count, and
    // back over the dialog's last buttons to Accept.
    void SetSplitRowsAndAccept(const std::string &rows) {
        WaitForTheDialog();
        keys.Type("mon");
        keys.Repeat({kShift, kTab}, 12); // back over the page's controls to "Split Monitors (Row Count):"
        keys.Chord({kControl, 'a'});
        keys.Type(rows);
        keys.Repeat({kShift, kTab}, 6); // the split group, the tree, Help, Apply, Cancel, Accept
        keys.Chord({kSpace});
    }

    // Mapped, holding the keyboard, and a moment to take in its focus as a user's eyes would.
    void WaitForTheDialog() {
        ASSERT_TRUE(WaitUntil([&] {
            return keys.InputFocus() != 0 && keys.InputFocus() == keys.TopLevel(kDialogTitle);
        }));
        testsupport::Pause(300);
    }

    SandBoxDir box;
    // Keys come at a typing pace, so that a busy program takes them as a user's.
    testsupport::XClient keys{100};
};

TEST_F(OptionsOfTheRealProgram, CtrlAltOOverTheFullScreenWindowAcceptKeepsTheValue) {
    ASSERT_TRUE(keys.Ok());
    {
        Tindrel program(box, {});
        int mainIndex = -1;
        ASSERT_TRUE(WaitUntil([&] { return keys.TopLevel(kMainTitle, &mainIndex) != 0; }));
        ASSERT_TRUE(WaitUntil([&] { return !keys.CanGrabPointer(); })) << "the cursor is hidden";
        // The first-use save has written the defaults.
        ASSERT_TRUE(WaitUntil([&] { return Settings().find("NumberEditSplitRows.Value=2") != std::string::npos; }));

        keys.Chord({kControl, kAlt, 'o'});
        int dialogIndex = -1;
        ASSERT_TRUE(WaitUntil([&] { return keys.TopLevel(kDialogTitle, &dialogIndex) != 0; }));
        keys.TopLevel(kMainTitle, &mainIndex);
        EXPECT_GT(dialogIndex, mainIndex) << "the dialog is above the stay-on-top window";
        // Above it for good: the housekeeping raises the stay-on-top windows every second.
        testsupport::Pause(1500);
        keys.TopLevel(kDialogTitle, &dialogIndex);
        keys.TopLevel(kMainTitle, &mainIndex);
        EXPECT_GT(dialogIndex, mainIndex);
        ASSERT_TRUE(WaitUntil([&] { return keys.InputFocus() == keys.TopLevel(kDialogTitle); }))
            << "the dialog has the keyboard";
        EXPECT_TRUE(keys.CanGrabPointer()) << "the cursor is shown over the dialog";

        SetSplitRowsAndAccept("3");
        ASSERT_TRUE(WaitUntil([&] { return keys.TopLevel(kDialogTitle) == 0; }));
        EXPECT_NE(Settings().find("NumberEditSplitRows.Value=3\r\n"), std::string::npos) << Settings();
        EXPECT_NE(keys.TopLevel(kMainTitle), 0u) << "the full-screen window is back";
        EXPECT_TRUE(WaitUntil([&] { return !keys.CanGrabPointer(); })) << "the cursor is hidden again";
        EXPECT_TRUE(program.Running());

        // Cancel after an edit leaves the accepted value.
        keys.Chord({kControl, kAlt, 'o'});
        ASSERT_TRUE(WaitUntil([&] { return keys.TopLevel(kDialogTitle) != 0; }));
        WaitForTheDialog();
        keys.Type("mon");
        keys.Repeat({kShift, kTab}, 12);
        keys.Chord({kControl, 'a'});
        keys.Type("7");
        keys.Chord({kEscape});
        ASSERT_TRUE(WaitUntil([&] { return keys.TopLevel(kDialogTitle) == 0; }));

        keys.Chord({kControl, kAlt, kEscape});
        EXPECT_EQ(program.WaitExit(), 0);
    }
    EXPECT_NE(Settings().find("NumberEditSplitRows.Value=3\r\n"), std::string::npos)
        << "the cancelled 7 is not saved at the exit";

    // A restart reads it: Accept saves every value the dialog holds, changed or not.
    Tindrel again(box, {"/c"});
    WaitForTheDialog();
    keys.Repeat({kShift, kTab}, 4); // from the tree back over Help, Apply and Cancel to Accept
    keys.Chord({kSpace});
    EXPECT_EQ(again.WaitExit(), 0);
    EXPECT_NE(Settings().find("NumberEditSplitRows.Value=3\r\n"), std::string::npos);
}

TEST_F(OptionsOfTheRealProgram, ConfigurationOnlyShowsOnlyTheDialogAndEndsWithIt) {
    ASSERT_TRUE(keys.Ok());
    {
        Tindrel program(box, {"/c"});
        WaitForTheDialog();
        EXPECT_EQ(keys.TopLevel(kMainTitle), 0u) << "no main window at all";
        SetSplitRowsAndAccept("4");
        EXPECT_EQ(program.WaitExit(), 0) << "the program ends with its dialog";
        EXPECT_NE(Settings().find("NumberEditSplitRows.Value=4\r\n"), std::string::npos) << Settings();
    }
    {
        // Escape is Cancel: nothing is saved and the program ends as well.
        Tindrel program(box, {"/c"});
        WaitForTheDialog();
        EXPECT_EQ(keys.TopLevel(kMainTitle), 0u);
        keys.Type("mon");
        keys.Repeat({kShift, kTab}, 12);
        keys.Chord({kControl, 'a'});
        keys.Type("9");
        keys.Chord({kEscape});
        EXPECT_EQ(program.WaitExit(), 0);
        EXPECT_NE(Settings().find("NumberEditSplitRows.Value=4\r\n"), std::string::npos);
    }
}

// No help file is shipped. Help (Alt+H) in the dialog over the full-screen window: a message box
// comes up over the dialog, and the full-screen window stays mapped under them.
TEST_F(OptionsOfTheRealProgram, HelpWithoutItsFileKeepsTheFullScreenWindowAndSaysSo) {
    ASSERT_TRUE(keys.Ok());
    Tindrel program(box, {});
    xcb_window_t main = 0;
    ASSERT_TRUE(WaitUntil([&] { return (main = keys.TopLevel(kMainTitle)) != 0; }));
    keys.Chord({kControl, kAlt, 'o'});
    WaitForTheDialog();
    const xcb_window_t dialog = keys.TopLevel(kDialogTitle);

    keys.Chord({kAlt, 'h'});
    xcb_window_t message = 0;
    ASSERT_TRUE(WaitUntil([&] {
        message = keys.InputFocus();
        return message != 0 && message != dialog && message != main && keys.IsMapped(message);
    })) << "a message box has the keyboard";
    testsupport::Pause(500);
    EXPECT_TRUE(keys.IsMapped(main)) << "the full-screen window is not unmapped";
    EXPECT_EQ(keys.TopLevel(kMainTitle), main);
    EXPECT_TRUE(keys.IsMapped(dialog));

    keys.Chord({kReturn});
    ASSERT_TRUE(WaitUntil([&] { return !keys.IsMapped(message); })) << "the message box is gone";
    // Without a window manager nobody hands the keyboard back: the test does, as a click would.
    keys.SetFocus(dialog);
    WaitForTheDialog();
    keys.Chord({kEscape});
    ASSERT_TRUE(WaitUntil([&] { return keys.TopLevel(kDialogTitle) == 0; }));
    EXPECT_TRUE(keys.IsMapped(main));
    keys.Chord({kControl, kAlt, kEscape});
    EXPECT_EQ(program.WaitExit(), 0);
}

} // namespace
