// The options dialog hosted by the real main form (offscreen, two monitors side by side): Ctrl+Alt+O
// over the full-screen form, the cursor while the dialog is up, an accepted split count that the next
// screen uses and the settings file keeps, and a Cancel that restores the value from before.
#include <string>
#include <vector>

#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/mainformunit.h"
#include "options/optionsform.h"
#include "tests/support/mainformfixture.h"
#include "tests/support/patience.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::ReadWholeFile;

class HostedOptionsTest : public testsupport::MainFormFixture {
  protected:
    std::unique_ptr<TMainForm> Start(TOptionsForm &options, std::vector<std::string> args = {}) {
        auto form = NewForm(std::move(args));
        form->SetQuitHandler([this] { ++quits; });
        form->SetOptionsForm(&options);
        form->StartupAfterFormsCreated();
        return form;
    }
    std::string Settings() const { return ReadWholeFile(SettingsPath()); }

    // Ctrl+Alt+O on the form; `inDialog` runs while the modal dialog is up.
    void OpenWithKeys(TMainForm &form, std::function<void(TOptionsForm &)> inDialog) {
        TOptionsForm &dialog = *form.OptionsForm();
        bool ran = false;
        QTimer::singleShot(0, &dialog, [&] {
            ran = true;
            inDialog(dialog);
        });
        QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(ran);
        EXPECT_FALSE(dialog.isVisible());
    }

    // The grid cells of this size (merged cells have other sizes).
    static int CellsOfSize(const TMainForm &form, int width, int height) {
        int count = 0;
        for (int i = 0; i < form.Cells().GetCount(); ++i) {
            const NyVMonitor &cell = form.Cells().GetMonitor(i);
            count += cell.GetWidth() == width && cell.GetHeight() == height;
        }
        return count;
    }

    int quits = 0;
};

TEST_F(HostedOptionsTest, AcceptedSplitCountIsUsedSavedAndReadAtTheNextStart) {
    {
        TOptionsForm options(NyProduct::Tindrel);
        auto form = Start(options);
        ASSERT_FALSE(form->IsExitRequested());
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Life().rebuildpending; }, testsupport::Patience(10000)));
        EXPECT_EQ(CellsOfSize(*form, 960, 540), 8) << "2 x 2 on each monitor by default";
        EXPECT_FALSE(form->ScreenState().CursorShown());

        OpenWithKeys(*form, [&](TOptionsForm &dialog) {
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_TRUE(form->Life().optionsshowing);
            EXPECT_TRUE(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            EXPECT_TRUE(form->ScreenState().CursorShown()) << "the cursor is shown over the dialog";
            dialog.findChild<QSpinBox *>("NumberEditSplitRows")->setValue(3);
            dialog.findChild<QPushButton *>("ButtonAccept")->click();
        });
        EXPECT_FALSE(form->Life().optionsshowing);
        EXPECT_FALSE(form->ScreenState().CursorShown()) << "hidden again over the full screen";
        EXPECT_NE(Settings().find("NumberEditSplitRows.Value=3\r\n"), std::string::npos);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Life().rebuildpending; }, testsupport::Patience(10000)));
        EXPECT_EQ(CellsOfSize(*form, 960, 360), 12) << "the next screen has 3 rows of 2 on each monitor";
        EXPECT_EQ(CellsOfSize(*form, 960, 540), 0);

        // An edit cancelled: the accepted value stays, the cells too.
        OpenWithKeys(*form, [&](TOptionsForm &dialog) {
            dialog.findChild<QSpinBox *>("NumberEditSplitRows")->setValue(5);
            dialog.findChild<QPushButton *>("ButtonApply")->click();
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        EXPECT_EQ(options.Value(nyoption::NumberEditSplitRows), 3);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->Life().rebuildpending; }, testsupport::Patience(10000)));
        EXPECT_EQ(CellsOfSize(*form, 960, 360), 12);
        form->close();
    }
    EXPECT_NE(Settings().find("NumberEditSplitRows.Value=3\r\n"), std::string::npos);

    TOptionsForm options(NyProduct::Tindrel);
    auto form = Start(options);
    EXPECT_EQ(options.Value(nyoption::NumberEditSplitRows), 3) << "read at the start";
    EXPECT_EQ(form->Mode().splitrows, 3);
}

TEST_F(HostedOptionsTest, ConfigurationOnlyStartEndsWhenTheDialogCloses) {
    TOptionsForm options(NyProduct::Tindrel);
    auto form = Start(options, {"/c"});
    ASSERT_TRUE(form->IsConfigOnly());
    form->OptionsHost().ShowOptions(false);
    ASSERT_TRUE(options.isVisible());
    EXPECT_FALSE(form->isVisible());
    options.findChild<QSpinBox *>("NumberEditSplitColumns")->setValue(5);
    options.findChild<QPushButton *>("ButtonAccept")->click();
    EXPECT_TRUE(form->IsExitRequested());
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(form->isVisible()) << "the main form is never shown";
    EXPECT_NE(Settings().find("NumberEditSplitColumns.Value=5\r\n"), std::string::npos);
}

// The parent's own settings file, edited by hand in a Linux editor: UTF-8 without a mark, LF line ends,
// accented comments, a section and keys of their own. Accept changes the one line of the changed option
// (and the dialog's placement); every other line keeps its bytes.
TEST_F(HostedOptionsTest, AcceptKeepsAHandWrittenUtf8FileAsItWas) {
    {
        TOptionsForm options(NyProduct::Tindrel);
        auto form = Start(options);
        form->close();
    }
    std::string handWritten = "; Grand-p\xC3\xA8re \xE2\x80\x94 r\xC3\xA9glages\n";
    for (const std::string &line : SplitMemoText(Settings())) {
        handWritten += line + "\n";
        if (line == "[Options.rsPropSaver]")
            handWritten +=
                "; M\xC3\xBCller caf\xC3\xA9 5\xE2\x82\xAC\nM\xC3\xBCllerKey=caf\xC3\xA9 5\xE2\x82\xAC\n";
    }
    handWritten +=
        "\n[Grand-p\xC3\xA8re \xE2\x80\x94]\nl\xC3\xA9gende=M\xC3\xBCller caf\xC3\xA9 5\xE2\x82\xAC\n";
    box.WriteFile("home/Documents/Halvarn/Tindrel/Tindrel.ini", handWritten);

    TOptionsForm options(NyProduct::Tindrel);
    auto form = Start(options);
    ASSERT_FALSE(form->IsExitRequested());
    form->show();
    OpenWithKeys(*form, [&](TOptionsForm &dialog) {
        dialog.findChild<QSpinBox *>("NumberEditSplitRows")->setValue(4);
        dialog.findChild<QPushButton *>("ButtonAccept")->click();
    });
    const std::vector<std::string> saved = SplitMemoText(Settings());
    const std::vector<std::string> expected = SplitMemoText(handWritten);
    ASSERT_EQ(saved.size(), expected.size()) << Settings();
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == "NumberEditSplitRows.Value=2") {
            EXPECT_EQ(saved[i], "NumberEditSplitRows.Value=4");
        } else if (!expected[i].starts_with("FormPlacement=")) {
            EXPECT_EQ(saved[i], expected[i]) << "line " << i + 1;
        }
    }
    EXPECT_EQ(Settings().find('\r'), std::string::npos) << "LF line ends stay";
    form->close();
}

} // namespace
