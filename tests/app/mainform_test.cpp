// The real main form on Qt's offscreen platform with two monitors side by side (see CMakeLists.txt),
// on a sandbox media root with its own home.
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include "app/mainformunit.h"
#include "app/signalexit.h"
#include "app/windowsystem_x11.h"
#include "options/optionsform.h"
#include "scene/quoteframeunit.h"
#include "tests/app/app_fakes.h"
#include "tests/support/mainformfixture.h"
#include "tests/support/sandbox.h"

namespace {

using apptest::FakeWindowSystem;

struct Cell {
    int left, top, width, height;
    bool full;
    bool operator==(const Cell &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Cell &c) {
    return os << "(" << c.left << "," << c.top << " " << c.width << "x" << c.height << (c.full ? " full" : "")
              << ")";
}

std::vector<Cell> CellsOf(const NyVMonitorManager &m) {
    std::vector<Cell> cells;
    for (int i = 0; i < m.GetCount(); ++i) {
        const NyVMonitor &c = m.GetMonitor(i);
        cells.push_back({c.GetLeft(), c.GetTop(), c.GetWidth(), c.GetHeight(), c.IsFullMonitor()});
    }
    return cells;
}

class MainFormTest : public testsupport::MainFormFixture {
  protected:
    MainFormTest() {
        box.WriteFile("prog/KsMedia/Animals/credits.txt", "Pictures by the sample makers.\n");
        // Two whole monitors and the cell they merge into; no grid.
        options.SetChecked(nyoption::GroupBoxMonitorSplitting, false);
        options.SetChecked(nyoption::CheckBoxRespondToOptionKeys, true);
    }

    // A form started as the program starts it.
    std::unique_ptr<TMainForm> Start(std::vector<std::string> args = {}) {
        auto form = NewForm(std::move(args));
        form->SetQuitHandler([this] { ++quits; });
        if (form->IsExitRequested())
            return form;
        form->SetOptionsForm(&options);
        form->StartupAfterFormsCreated();
        return form;
    }

    static bool WaitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, 10000); }

    TOptionsForm options{NyProduct::Tindrel};
    int quits = 0;
};

TEST_F(MainFormTest, OffscreenPlatformGivesTwoMonitors) {
    // The rest of this file relies on the layout CMake wrote for the tests.
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    EXPECT_EQ(windows.VirtualDesktop(), (NyRect{0, 0, 3840, 1080}));
}

TEST_F(MainFormTest, StartsWithTheInstructionsAloneThenSpaceGivesANewScreen) {
    auto form = Start();
    ASSERT_FALSE(form->IsExitRequested());
    EXPECT_EQ(form->windowTitle().toStdString(), "Tindrel powered by halvarn.example");
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(form->geometry(), QRect(0, 0, 3840, 1080));
    EXPECT_EQ(form->Scene().oneofftext, kSpeechInstructions);
    EXPECT_EQ(
        form->OptionsForm()->findChild<QPlainTextEdit *>("MemoExtraAboutInfo")->toPlainText().toStdString(),
        "KsMedia/Animals/credits:\nPictures by the sample makers.");
    form->show();

    // The first housekeeping tick rebuilds the cells and shows the first screen.
    ASSERT_TRUE(WaitFor([&] { return !form->Life().rebuildpending && !form->Show().Frames().empty(); }));
    EXPECT_EQ(CellsOf(form->Cells()),
              (std::vector<Cell>{
                  {0, 0, 1920, 1080, true}, {1920, 0, 1920, 1080, true}, {0, 0, 3840, 1080, false}}));
    EXPECT_TRUE(form->Scene().oneofftext.empty());
    ASSERT_EQ(form->Show().Frames().size(), 1u);
    auto *panel = dynamic_cast<TQuoteFrame *>(form->Show().Frames()[0].get());
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->parentWidget(), form.get());
    EXPECT_TRUE(panel->geometry() == QRect(0, 0, 1920, 1080) ||
                panel->geometry() == QRect(1920, 0, 1920, 1080))
        << panel->geometry().x() << "," << panel->geometry().width();
    EXPECT_EQ(panel->ShownText(), kSpeechInstructions);
    EXPECT_FALSE(form->Scene().scenebuilding);

    // Space asks for the next screen, which is empty until screens are composed.
    QTest::keyClick(form.get(), Qt::Key_Space);
    ASSERT_TRUE(WaitFor([&] { return !form->TimerScreenAdvance().Enabled(); }));
    EXPECT_TRUE(form->Show().Frames().empty());
    EXPECT_TRUE(form->Show().PreviousFrames().empty());
    EXPECT_TRUE(form->findChildren<TQuoteFrame *>().isEmpty());
    EXPECT_FALSE(form->Scene().scenebuilding);

    // The options dialog is handed on to whoever will show it (letters: main_speech_test.cpp).
    std::vector<std::string> handedOn;
    form->SetShowOptionsHandler([&](bool modal) { handedOn.push_back(modal ? "options modal" : "options"); });
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(handedOn, (std::vector<std::string>{"options modal"}));

    // Ctrl+Alt+Escape asks for the exit twice: the form closes and shuts down once.
    QTest::keyClick(form.get(), Qt::Key_Escape, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(form->IsExitRequested());
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(form->ShutdownRuns(), 1);
    EXPECT_FALSE(form->Life().startfailed);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainFormTest, WindowModeShowsAHalfSizeMiniature) {
    auto form = Start({"/window"});
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    form->move(100, 50);
    form->show();
    ASSERT_TRUE(WaitFor([&] { return !form->Life().rebuildpending && !form->Show().Frames().empty(); }));
    EXPECT_EQ(form->size(), QSize(1920, 540));
    EXPECT_DOUBLE_EQ(form->Mapping().scalex, 0.5);
    const QRect g = form->geometry();
    EXPECT_EQ(CellsOf(form->Cells()), (std::vector<Cell>{{g.x(), g.y(), 960, 540, true},
                                                         {g.x() + 960, g.y(), 960, 540, true},
                                                         {g.x(), g.y(), 1920, 540, false}}));
    // Panels are placed in the form's own coordinates.
    const QRect panel = form->Show().Frames()[0]->geometry();
    EXPECT_TRUE(panel == QRect(0, 0, 960, 540) || panel == QRect(960, 0, 960, 540));

    // A resize asks for a rebuild at the next housekeeping tick.
    form->resize(960, 270);
    ASSERT_TRUE(WaitFor([&] { return form->Life().rebuildpending; }));
    ASSERT_TRUE(WaitFor([&] { return !form->Life().rebuildpending; }));
    EXPECT_DOUBLE_EQ(form->Mapping().scalex, 0.25);
    form->close();
    EXPECT_EQ(quits, 1);
}

TEST_F(MainFormTest, NoMediaRootEndsAtOnceWithOneMessage) {
    std::filesystem::remove_all(box / "prog/KsMedia");
    auto form = Start();
    EXPECT_TRUE(form->IsExitRequested());
    EXPECT_TRUE(form->Life().startfailed);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].rfind("Error: Could not find the KsMedia subdirectory", 0), 0u);
    // Nothing was started, so nothing is shut down; a later start-up does nothing.
    form->StartupAfterFormsCreated();
    EXPECT_FALSE(form->Life().started);
    EXPECT_EQ(form->ShutdownRuns(), 0);
    EXPECT_FALSE(form->TimerStuff().Enabled());
    EXPECT_FALSE(std::filesystem::exists(box / "home/Documents"));
}

TEST_F(MainFormTest, ExitAskedForDuringStartupStopsTheStartup) {
    // A preview start embeds the form while the command line is read; the exit arrives right then.
    FakeWindowSystem fake;
    fake.monitors = {{0, 0, 1920, 1080}};
    fake.desktop = {0, 0, 1920, 1080};
    options.SetChecked(nyoption::GroupBoxMonitorSplitting, true);
    TMainForm *started = nullptr;
    fake.onEmbed = [&] { started->RequestExit(); };
    TMainForm form(kTindrel, NyStartInfo{box / "prog/Tindrel", {"/p", "4242"}}, fake, messages);
    started = &form;
    form.SetOptionsForm(&options);
    form.SetQuitHandler([this] { ++quits; });
    form.StartupAfterFormsCreated();

    EXPECT_EQ(fake.calls, (std::vector<std::string>{"embed 4242"}));
    EXPECT_TRUE(form.Life().shutdowndone);
    EXPECT_EQ(quits, 1);
    // Nothing after the exit request: no options applied, no window style, no timers, no text.
    EXPECT_FALSE(form.Mode().splitgiven);
    EXPECT_FALSE(form.TimerStuff().Enabled());
    EXPECT_TRUE(form.Scene().oneofftext.empty());
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(MainFormTest, CloseMessageNeedsBothValues) {
    struct Case {
        unsigned long wParam, lParam;
        bool closes;
    };
    const Case cases[] = {{98, 97, false}, {98, 98, false}, {97, 99, false}, {98, 99, true}};
    for (const Case &c : cases) {
        quits = 0;
        auto form = Start();
        form->CloseMessage(c.wParam, c.lParam);
        EXPECT_EQ(form->IsExitRequested(), c.closes) << c.wParam << "/" << c.lParam;
        EXPECT_EQ(quits, c.closes ? 1 : 0);
    }
}

TEST_F(MainFormTest, TerminationSignalEndsWithoutSaving) {
    auto form = Start();
    form->show();
    NySignalExit signalExit([&form] { form->EndWithoutSaving(); });
    ASSERT_TRUE(signalExit.IsActive());
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_TRUE(WaitFor([&] { return form->Life().shutdowndone; }));
    EXPECT_TRUE(form->Life().startfailed) << "nothing is saved";
    EXPECT_EQ(quits, 1);
}

// A composition that throws must not leave the form unable to build another screen.
class ThrowingComposer : public NyScreenComposer {
  public:
    explicit ThrowingComposer(NySceneState &scene) : scene_(scene) {}
    void PutOnShow_QuoteAndPictures() override {
        scene_.scenebuilding = true;
        throw std::runtime_error("broken picture");
    }
    NySceneState &scene_;
};

TEST_F(MainFormTest, ScreenBuildingIsClearedWhenACompositionThrows) {
    options.SetChecked(nyoption::CheckBoxShowSpeechInstructionsOnStart, false);
    auto form = Start();
    ThrowingComposer composer(form->SceneState());
    form->SetScreenComposer(&composer);
    EXPECT_THROW(form->ShowNextScreen(), std::runtime_error);
    EXPECT_FALSE(form->Scene().scenebuilding);
    EXPECT_FALSE(form->Scene().abortscenecreation);

    // The next screen is built again.
    form->SetScreenComposer(nullptr);
    form->SceneState().oneofftext = "Hello";
    form->PerformPendingRebuild();
    ASSERT_EQ(form->Show().Frames().size(), 1u);
    EXPECT_EQ(dynamic_cast<TQuoteFrame *>(form->Show().Frames()[0].get())->ShownText(), "Hello");
}

TEST_F(MainFormTest, PicksOnlySwitchedOnFonts) {
    auto form = Start();
    for (const NyOptionName box : {nyoption::acCheckGroupBoxFont1, nyoption::acCheckGroupBoxFont2,
                                   nyoption::acCheckGroupBoxFont3, nyoption::acCheckGroupBoxFont4})
        options.SetChecked(box, box == nyoption::acCheckGroupBoxFont3);
    for (int i = 0; i < 20; ++i) {
        const NyPanelFont font = form->PickRandomFont();
        EXPECT_EQ(font.name, "Tahoma");
        EXPECT_EQ(font.color, 0xFF0000u);
        EXPECT_EQ(font.size, 120);
        EXPECT_TRUE(font.bold);
        EXPECT_FALSE(font.italic);
    }
    options.SetChecked(nyoption::acCheckGroupBoxFont3, false);
    EXPECT_EQ(form->PickRandomFont().name, "Arial"); // none on: the first font
}

TEST(FormFont, ScaledForTheScreensDpi) {
    struct Case {
        int size, dpi, expected;
    };
    const Case cases[] = {{8, 96, 8}, {8, 120, 7}, {8, 144, 6}, {8, 40, 8}, {8, -1, 8}, {10, 72, 14}};
    for (const Case &c : cases)
        EXPECT_EQ(FormFontSizeForDpi(c.size, c.dpi), c.expected) << c.size << "@" << c.dpi;
}

} // namespace
