// Hosting the options dialog with a fake main form and the real dialog: what Accept, Apply and Cancel
// do to the options, the dirty flag and the settings; the configuration-only start; putting the main
// screen back; help.
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/main_options.h"
#include "tests/support/sandbox.h"

namespace {

using Calls = std::vector<std::string>;

class FakeOptionsHost : public NyOptionsHost {
  public:
    FakeOptionsHost(NyLifecycle &life) : life_(life) {}

    TOptionsForm *dialog = nullptr;
    QWidget main;
    Calls calls;
    bool saveWorks = true;
    bool stayOnTop = false;
    bool parentGone = false;
    std::vector<int> splitRowsApplied; // NumberEditSplitRows at each apply

    TOptionsForm *OptionsForm() const override { return dialog; }
    QWidget *MainWidget() override { return &main; }
    bool IsMainFormVisible() const override { return main.isVisible(); }
    bool IsStayOnTop() const override { return stayOnTop; }
    bool SaveSettings() override {
        calls.push_back("save");
        if (saveWorks)
            life_.settingsdirty = false;
        return saveWorks;
    }
    void ApplyOptions() override {
        calls.push_back("apply");
        splitRowsApplied.push_back(dialog->Value(nyoption::NumberEditSplitRows));
    }
    void RequestExit() override {
        calls.push_back("exit");
        life_.exitrequested = true;
    }
    void CheckParentWindowGone(bool) override {
        if (parentGone)
            RequestExit();
    }
    void SetCursorVisible(bool show) override { calls.push_back(show ? "cursor shown" : "cursor hidden"); }
    void RestoreTopMostWindows() override { calls.push_back("top-most"); }
    void FitToVirtualDesktop() override { calls.push_back("fit"); }
    void ResetWakeupArming() override { calls.push_back("rearm"); }
    NyRect VirtualDesktop() const override { return {0, 0, 3840, 1080}; }
    void OpenDocument(const std::string &path) override { calls.push_back("open " + path); }
    void RunUpdater(const std::string &options) override { calls.push_back("updater " + options); }

  private:
    NyLifecycle &life_;
};

class MainOptionsTest : public ::testing::Test {
  protected:
    MainOptionsTest() : host(life), options(life, mode, folders, host) {
        host.dialog = &dialog;
        folders.appdir = "/opt/Tindrel/";
        folders.programname = "Tindrel";
    }
    void Click(const char *button) { dialog.findChild<QPushButton *>(button)->click(); }
    // Opens the dialog as the O keys do, without a modal loop, and forgets the calls of showing it.
    void Open() {
        options.ShowOptions(false);
        ASSERT_TRUE(dialog.isVisible());
        ASSERT_TRUE(life.optionsshowing);
        host.calls.clear();
        host.splitRowsApplied.clear();
    }

    NyLifecycle life;
    NyRunMode mode;
    NyFolders folders;
    TOptionsForm dialog{NyProduct::Tindrel};
    FakeOptionsHost host;
    TMainOptions options;
};

TEST_F(MainOptionsTest, ShowingPreparesTheScreenAndTheDialog) {
    host.stayOnTop = true;
    options.ShowOptions(false);
    EXPECT_EQ(host.calls, (Calls{"cursor shown"}));
    EXPECT_TRUE(life.optionsshowing);
    EXPECT_EQ(dialog.findChild<QLabel *>("LabelInfoDesktopExtent")->text(),
              "Total Extent of Desktop Window: 3840 x 1080");
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint)) << "above the stay-on-top form";
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));

    // A second request only brings it to the front: the snapshot of the first opening stays.
    dialog.SetValue(nyoption::NumberEditSplitRows, 7);
    options.ShowOptions(true);
    Click("ButtonCancel");
    EXPECT_EQ(dialog.Value(nyoption::NumberEditSplitRows), 2);
}

TEST_F(MainOptionsTest, PreviewShowsTheDialogWithoutFrame) {
    mode.previewmode = true;
    mode.previewparent = 0x400001;
    options.ShowOptions(false);
    EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(MainOptionsTest, AcceptSavesAndAppliesThenRestoresTheMainScreen) {
    mode.windowed = false;
    life.startedontop = true;
    Open();
    dialog.SetValue(nyoption::NumberEditSplitRows, 4);
    Click("ButtonAccept");
    EXPECT_FALSE(life.optionsshowing);
    EXPECT_FALSE(life.settingsdirty);
    EXPECT_EQ(host.calls, (Calls{"save", "apply", "cursor hidden", "top-most", "fit", "rearm"}));
    EXPECT_EQ(host.splitRowsApplied, std::vector<int>{4});
    EXPECT_TRUE(host.main.isVisible()) << "shown again";
}

TEST_F(MainOptionsTest, AcceptWhoseSaveFailedStaysDirtyAndSurvivesALaterCancel) {
    mode.windowed = true;
    life.startedontop = false;
    host.saveWorks = false;
    Open();
    dialog.SetValue(nyoption::NumberEditSplitRows, 5);
    Click("ButtonAccept");
    EXPECT_TRUE(life.settingsdirty) << "saved again at exit";
    EXPECT_EQ(host.calls, (Calls{"save", "apply", "cursor hidden", "rearm"}));

    Open();
    dialog.SetValue(nyoption::NumberEditSplitRows, 9);
    Click("ButtonCancel");
    EXPECT_EQ(dialog.Value(nyoption::NumberEditSplitRows), 5) << "the accepted value, not the file's";
    EXPECT_TRUE(life.settingsdirty);
}

TEST_F(MainOptionsTest, CancelPutsBackEveryOptionAsItWasWhenOpenedAndKeepsTheDirtyFlag) {
    mode.windowed = true;
    // Changed this run before the dialog opened and not saved yet (the quick-away history).
    dialog.SetLines(nyoption::MemoQuickAwayHistory, {"Back at 3", "Lunch"});
    life.settingsdirty = true;
    Open();

    dialog.SetValue(nyoption::NumberEditSplitRows, 6);
    dialog.SetChecked(nyoption::GroupBoxMonitorSplitting, false);
    dialog.SetItemIndex(nyoption::ComboBoxCropSizing, 2);
    dialog.SetText(NyOptionName("EditBookDir"), "/elsewhere");
    dialog.SetLines(nyoption::MemoAdditionalDefaultDirectories, {"/home/me/pics"});
    dialog.SetLines(nyoption::MemoQuickAwayHistory, {});
    NyFontRecord font = dialog.LabelFont(nyoption::LabelFont3);
    font.name = "DejaVu Sans";
    font.SetSize(40);
    dialog.SetLabelFont(nyoption::LabelFont3, font);
    Click("ButtonApply");
    EXPECT_EQ(host.splitRowsApplied, std::vector<int>{6}) << "Apply applies at once";
    EXPECT_TRUE(dialog.isVisible());
    Click("ButtonCancel");

    TOptionsForm fresh(NyProduct::Tindrel);
    EXPECT_EQ(dialog.Value(nyoption::NumberEditSplitRows), 2);
    EXPECT_TRUE(dialog.Checked(nyoption::GroupBoxMonitorSplitting));
    EXPECT_EQ(dialog.ItemIndex(nyoption::ComboBoxCropSizing), 7);
    EXPECT_EQ(dialog.Text(NyOptionName("EditBookDir")), "\\Books");
    EXPECT_TRUE(dialog.Lines(nyoption::MemoAdditionalDefaultDirectories).empty());
    EXPECT_EQ(dialog.Lines(nyoption::MemoQuickAwayHistory), (std::vector<std::string>{"Back at 3", "Lunch"}));
    EXPECT_EQ(dialog.LabelFont(nyoption::LabelFont3), fresh.LabelFont(nyoption::LabelFont3));
    EXPECT_TRUE(life.settingsdirty) << "what was changed before the dialog still needs saving";
    EXPECT_TRUE(dialog.GetImageDirsChanged()) << "a Cancel rescans the default pictures";
    EXPECT_EQ(host.splitRowsApplied, (std::vector<int>{6, 2}));
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "save"), 0);
}

TEST_F(MainOptionsTest, ApplySavesNothing) {
    Open();
    Click("ButtonApply");
    EXPECT_EQ(host.calls, (Calls{"apply"}));
    EXPECT_FALSE(life.settingsdirty);
}

struct EndCase {
    const char *title;
    bool configOnly;
    bool parentGone;
    const char *button; // nullptr: Ctrl+Alt+Escape
    Calls calls;
};

void PrintTo(const EndCase &c, std::ostream *os) {
    *os << c.title;
}

class ClosingEnds : public MainOptionsTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ClosingEnds, TheProgramWithoutPuttingTheScreenBack) {
    const EndCase &c = GetParam();
    mode.windowed = true;
    mode.configonly = c.configOnly;
    host.parentGone = c.parentGone;
    Open();
    if (c.button)
        Click(c.button);
    else if (QTest::qWaitForWindowActive(&dialog))
        QTest::keyClick(&dialog, Qt::Key_Escape, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(host.calls, c.calls);
    EXPECT_FALSE(host.main.isVisible()) << "the main form is never shown";
    EXPECT_FALSE(dialog.isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ClosingEnds,
    ::testing::ValuesIn(std::vector<EndCase>{
        {"ConfigOnlyAccept", true, false, "ButtonAccept", {"save", "apply", "exit"}},
        {"ConfigOnlyCancel", true, false, "ButtonCancel", {"apply", "exit"}},
        {"ParentGoneAfterAccept", false, true, "ButtonAccept", {"save", "apply", "exit"}},
        {"CtrlAltEscape", false, false, nullptr, {"apply", "exit"}},
    }),
    [](const auto &info) { return std::string(info.param.title); });

// Records the top-level windows in the order they are raised.
class RaiseOrder : public QObject {
  public:
    RaiseOrder() { qApp->installEventFilter(this); }
    ~RaiseOrder() override { qApp->removeEventFilter(this); }
    std::vector<QWidget *> raised;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::ZOrderChange && widget && widget->isWindow())
            raised.push_back(widget);
        return false;
    }
};

// The font chooser, its colour dialog, the folder dialog and message boxes are modal: kept above the
// stay-on-top dialog and form, a user can still see and answer them.
TEST_F(MainOptionsTest, WindowsOpenedOverTheDialogStayAboveIt) {
    host.stayOnTop = true;
    Open();
    QDialog chooser(&dialog);
    chooser.setWindowModality(Qt::ApplicationModal);
    chooser.show();
    QDialog colour(&chooser);
    colour.setWindowModality(Qt::ApplicationModal);
    colour.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &colour);

    RaiseOrder order;
    options.KeepDialogOnTop();
    EXPECT_EQ(order.raised, (std::vector<QWidget *>{&dialog, &chooser, &colour}));

    colour.hide();
    chooser.hide();
    order.raised.clear();
    options.KeepDialogOnTop();
    EXPECT_EQ(order.raised, std::vector<QWidget *>{&dialog}) << "alone, only the dialog";
    Click("ButtonCancel");

    // A message shown as the dialog closes (a failed save after Accept) is kept above the form too.
    QDialog message;
    message.setWindowModality(Qt::ApplicationModal);
    message.show();
    order.raised.clear();
    options.KeepDialogOnTop();
    EXPECT_EQ(order.raised, std::vector<QWidget *>{&message});
}

TEST_F(MainOptionsTest, HelpOpensTheProgramsHelpFileAfterHidingTheMainForm) {
    testsupport::SandBoxDir media;
    folders.appdir = media.Path() + "/";
    media.WriteFile("Tindrel.chm", "help");
    host.main.show();
    Open();
    Click("ButtonHelp");
    EXPECT_EQ(host.calls, (Calls{"open " + media.Path() + "/Tindrel.chm"}));
    EXPECT_FALSE(host.main.isVisible());
    Click("ButtonCheckUpdates");
    EXPECT_EQ(host.calls.back(), "updater -show");
    Click("ButtonCancel");
    EXPECT_TRUE(host.main.isVisible()) << "the main screen comes back when the dialog closes";
}

// No help file is shipped: Help says which file it looked for, and the full-screen window stays.
TEST_F(MainOptionsTest, HelpWithoutAHelpFileSaysWhichAndKeepsTheMainScreen) {
    testsupport::SandBoxDir media;
    folders.appdir = media.Path() + "/";
    std::vector<std::string> shown;
    dialog.SetMessageSink([&](const std::string &text) { shown.push_back(text); });
    host.main.show();
    Open();
    Click("ButtonHelp");
    EXPECT_EQ(shown,
              (std::vector<std::string>{"The help file " + media.Path() + "/Tindrel.chm was not found."}));
    EXPECT_EQ(host.calls, Calls{}) << "nothing opened";
    EXPECT_TRUE(host.main.isVisible());
    EXPECT_TRUE(dialog.isVisible());
    Click("ButtonCancel");
}

} // namespace
