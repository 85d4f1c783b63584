#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <QWidget>

#include <gtest/gtest.h>

#include "tests/support/optiondefaults.h"
#include "scene/main_show.h"
#include "scene/multimonmanager.h"
#include "scene/quoteframeunit.h"
#include "tests/support/sandbox.h"

namespace {

using Log = std::vector<std::string>;

// A panel that writes what happens to it into the log.
class LogPanel : public TSBaseFrame {
  public:
    LogPanel(Log &log, std::string name) : log_(log), name_(std::move(name)) {}
    ~LogPanel() override { log_.push_back("free " + name_); }
    void RefreshIfDirty() override { log_.push_back("load " + name_); }
    void setVisible(bool visible) override {
        if (visible)
            log_.push_back("show " + name_);
        TSBaseFrame::setVisible(visible);
    }

  private:
    Log &log_;
    std::string name_;
};

class FixedFont : public NyFontSource {
  public:
    NyPanelFont PickRandomFont() override { return NyPanelFont{"Tahoma", 40, 0xFF0000, true}; }
};

// The main form as the show role sees it: a parent widget at (100, 50) on the desktop, a cell list, the
// options by name (Tindrel's defaults unless set) and a scriptable event pump.
class FakeShowHost : public NyShowHost {
  public:
    explicit FakeShowHost(Log &log) : log_(log) { parent.setGeometry(100, 50, 3840, 1080); }

    QWidget *PanelParent() override { return &parent; }
    NyVMonitorManager &Monitors() override { return monitors; }
    void DesktopToFormCoords(int &x, int &y) const override {
        x -= 100;
        y -= 50;
    }
    void ProcessMessages() override {
        log_.push_back("pump");
        ++pumps;
        if (onPump)
            onPump(pumps);
    }
    bool IsExitRequested() const override { return exit; }
    void StopScreenAdvance() override { log_.push_back("stop advance"); }
    const NyOptionReader &Options() const override { return options; }
    void ShowMessage(const std::string &text) override { messages.push_back(text); }
    NyFontSource *FontSource() override { return &font; }

    QWidget parent;
    NyVMonitorManager monitors;
    bool exit = false;
    testsupport::FakeOptionReader options;
    int pumps = 0;
    std::function<void(int)> onPump;
    std::vector<std::string> messages;
    FixedFont font;

  private:
    Log &log_;
};

struct ShowRig {
    Log log;
    NySceneState scene;
    FakeShowHost host{log};
    TMainShow show{scene, host};

    ShowRig() {
        // Two whole monitors, their merge, and a grid cell of the first.
        host.monitors.AddMonitorCell(100, 50, 1920, 1080, 1, 1, false, 0, true, "");
        host.monitors.AddMonitorCell(2020, 50, 1920, 1080, 1, 1, false, 1, true, "");
        host.monitors.AddMonitorCell(100, 50, 3840, 1080, 2, 1, false, -1, false, "");
        host.monitors.AddMonitorCell(100, 50, 960, 540, 1, 1, false, 0, false, "");
    }
    void AddPanel(const std::string &name, int cell) {
        show.AddFrameToCell(std::make_unique<LogPanel>(log, name), &host.monitors.GetMonitor(cell));
    }
};

// ---------------------------------------------------------------------------------------------------------

TEST(ShowPanels, AddFrameToCellPlacesInFormCoordinatesAndMarksOverlaps) {
    ShowRig rig;
    rig.AddPanel("a", 1);
    ASSERT_EQ(rig.show.Frames().size(), 1u);
    const TSBaseFrame *panel = rig.show.Frames()[0].get();
    EXPECT_EQ(panel->geometry(), QRect(1920, 0, 1920, 1080));
    EXPECT_EQ(panel->parentWidget(), &rig.host.parent);
    EXPECT_FALSE(panel->isVisible());
    const int expectedMarks[] = {0, 1, 1, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rig.host.monitors.GetMonitor(i).GetUsageMark(1), expectedMarks[i]) << i;

    EXPECT_FALSE(rig.show.AddFrameToKeepListOrError(nullptr));
    EXPECT_EQ(rig.host.messages,
              (std::vector<std::string>{
                  "ATTN: INTERNAL ERROR -- NULL framep passed to AddFrameToKeepListOrError"}));
    EXPECT_EQ(rig.show.Frames().size(), 1u);
}

TEST(ShowPanels, RotationFreesThePreviousScreenAndKeepsTheCurrentOne) {
    ShowRig rig;
    rig.AddPanel("old", 0);
    rig.show.RotateFrameLists();
    rig.AddPanel("new", 1);
    rig.show.RotateFrameLists();
    EXPECT_EQ(rig.log, (Log{"free old"}));
    EXPECT_TRUE(rig.show.Frames().empty());
    ASSERT_EQ(rig.show.PreviousFrames().size(), 1u);
    EXPECT_EQ(rig.show.PreviousFrames()[0]->geometry().x(), 1920);
}

struct ShowFramesCase {
    const char *name;
    bool preload;
    int abortAtPump; // 0: never
    bool exitInstead;
    Log expected;
};

void PrintTo(const ShowFramesCase &c, std::ostream *os) {
    *os << c.name;
}

class ShowFrames : public ::testing::TestWithParam<ShowFramesCase> {};

TEST_P(ShowFrames, LoadAndRevealOrder) {
    const ShowFramesCase &c = GetParam();
    ShowRig rig;
    rig.host.options.numbers[nyoption::CheckBoxPreloadPanelsFirst] = c.preload;
    rig.AddPanel("a", 0);
    rig.AddPanel("b", 1);
    rig.AddPanel("c", 3);
    rig.host.onPump = [&](int pump) {
        if (pump == c.abortAtPump)
            (c.exitInstead ? rig.host.exit : rig.scene.abortscenecreation) = true;
    };
    rig.log.clear();
    rig.show.ShowFrames();
    EXPECT_EQ(rig.log, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShowFrames,
    ::testing::Values(
        ShowFramesCase{"EachAsSoonAsReady",
                       false,
                       0,
                       false,
                       {"load a", "show a", "pump", "load b", "show b", "pump", "load c", "show c", "pump"}},
        ShowFramesCase{"EachAsSoonAsReadyAborted",
                       false,
                       2,
                       false,
                       {"load a", "show a", "pump", "load b", "show b", "pump"}},
        ShowFramesCase{"PreloadThenReveal",
                       true,
                       0,
                       false,
                       {"load a", "pump", "load b", "pump", "load c", "pump", "show a", "pump", "show b",
                        "pump", "show c", "pump"}},
        // An exit while loading leaves every new panel hidden.
        ShowFramesCase{"PreloadExitWhileLoading", true, 2, true, {"load a", "pump", "load b", "pump"}},
        // An abort (no exit) enters the reveal pass, which stops at its first check.
        ShowFramesCase{"PreloadAbortWhileLoading",
                       true,
                       2,
                       false,
                       {"load a", "pump", "load b", "pump", "show a", "pump"}}),
    [](const ::testing::TestParamInfo<ShowFramesCase> &info) { return std::string(info.param.name); });

struct ClosingCase {
    const char *name;
    bool clearPreviousFirst;
    bool abort;
    bool exit;
    Log expected;
    int exitAtPump = 0;      // an exit requested while this pump runs
    size_t previousLeft = 0; // old panels still there afterwards
};

void PrintTo(const ClosingCase &c, std::ostream *os) {
    *os << c.name;
}

class Closing : public ::testing::TestWithParam<ClosingCase> {};

TEST_P(Closing, ReplacesTheOldScreen) {
    const ClosingCase &c = GetParam();
    ShowRig rig;
    rig.host.options.numbers[nyoption::CheckBoxClearPreviousFirst] = c.clearPreviousFirst;
    rig.AddPanel("old", 0);
    rig.show.RotateFrameLists();
    rig.AddPanel("new", 1);
    rig.scene.abortscenecreation = c.abort;
    rig.host.exit = c.exit;
    rig.host.onPump = [&](int pump) {
        if (pump == c.exitAtPump)
            rig.host.exit = true;
    };
    rig.log.clear();
    rig.show.RunClosingSequence();
    EXPECT_EQ(rig.log, c.expected);
    EXPECT_EQ(rig.show.PreviousFrames().size(), c.previousLeft);
    EXPECT_EQ(rig.show.Frames().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Closing,
    ::testing::Values(
        ClosingCase{"NewOverOld", false, false, false, {"pump", "load new", "show new", "pump", "free old"}},
        ClosingCase{
            "OldFirst", true, false, false, {"pump", "free old", "pump", "load new", "show new", "pump"}},
        ClosingCase{"Aborted", false, true, false, {"pump", "free old"}},
        ClosingCase{"Exiting", true, false, true, {"pump", "free old"}},
        // An exit asked for while the old screen is cleared first: the new panels are never shown.
        ClosingCase{"ExitAfterClearingFirst", true, false, false, {"pump", "free old", "pump"}, 2},
        // An exit asked for while the new panels are revealed: the last free is left to the exit.
        ClosingCase{"ExitWhileShowing", false, false, false, {"pump", "load new", "show new", "pump"}, 2, 1}),
    [](const ::testing::TestParamInfo<ClosingCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------
// The one-off text

TEST(OneOffText, ShownAloneOnAWholeMonitor) {
    for (int pick = 0; pick < 2; ++pick) {
        ShowRig rig;
        rig.host.monitors.SetRandomSource([pick](int lo, int hi) { return pick == 0 ? lo : hi; });
        rig.AddPanel("old", 2);
        rig.scene.oneofftext = "Hello\r\n\r\nthere";
        rig.log.clear();
        rig.show.ShowNextScreen();

        EXPECT_TRUE(rig.scene.oneofftext.empty());
        EXPECT_FALSE(rig.scene.scenebuilding);
        EXPECT_EQ(rig.log.front(), "stop advance");
        EXPECT_NE(std::find(rig.log.begin(), rig.log.end(), "free old"), rig.log.end());
        EXPECT_TRUE(rig.show.PreviousFrames().empty());
        ASSERT_EQ(rig.show.Frames().size(), 1u);
        auto *panel = dynamic_cast<TQuoteFrame *>(rig.show.Frames()[0].get());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->geometry(), pick == 0 ? QRect(0, 0, 1920, 1080) : QRect(1920, 0, 1920, 1080));
        EXPECT_EQ(panel->ShownText(), "Hello\r\n\r\nthere");
        EXPECT_EQ(panel->ShownFont().name, "Tahoma");
        EXPECT_TRUE(panel->isVisibleTo(&rig.host.parent));
    }
}

TEST(OneOffText, WithoutAWholeMonitorOnlyTheClosestCellWithFixups) {
    for (bool fixups : {true, false}) {
        ShowRig rig;
        rig.host.monitors.Clear();
        rig.host.monitors.AddMonitorCell(100, 50, 960, 540, 1, 1, false, 0, false, "");
        rig.host.options.numbers[nyoption::CheckBoxDoCellFixups] = fixups;
        rig.show.PutOnShow_JustThisText("Hi");
        EXPECT_EQ(rig.show.Frames().size(), fixups ? 1u : 0u);
    }
}

TEST(OneOffText, NotShownWhileBuildingOrExitingOrWhenEmpty) {
    struct Case {
        bool building, exit;
        std::string text;
        bool rotates;
    };
    const Case cases[] = {{true, false, "Hi", false}, {false, true, "Hi", false}, {false, false, "", true}};
    for (const Case &c : cases) {
        ShowRig rig;
        rig.AddPanel("old", 0);
        rig.scene.scenebuilding = c.building;
        rig.host.exit = c.exit;
        rig.log.clear();
        rig.show.PutOnShow_JustThisText(c.text);
        EXPECT_TRUE(rig.show.Frames().size() == (c.rotates ? 0u : 1u)) << c.text;
        EXPECT_EQ(rig.log.empty(), !c.rotates);
        EXPECT_EQ(rig.scene.scenebuilding, c.building) << "an outer composition keeps its flag";
    }
}

// ---------------------------------------------------------------------------------------------------------
// The composer seam and failures inside a composition

class RecordingComposer : public NyScreenComposer {
  public:
    explicit RecordingComposer(NySceneState &scene) : scene_(scene) {}
    void PutOnShow_QuoteAndPictures() override {
        ++calls;
        scene_.scenebuilding = true;
        scene_.abortscenecreation = true;
        if (fail)
            throw std::runtime_error("composition failed");
    }
    int calls = 0;
    bool fail = false;

  private:
    NySceneState &scene_;
};

TEST(NextScreen, OneOffTextFirstThenTheComposer) {
    ShowRig rig;
    RecordingComposer composer(rig.scene);
    rig.show.SetComposer(&composer);
    rig.scene.oneofftext = "Hi";
    rig.show.ShowNextScreen();
    EXPECT_EQ(composer.calls, 0);
    rig.show.ShowNextScreen();
    EXPECT_EQ(composer.calls, 1);
    EXPECT_FALSE(rig.scene.scenebuilding);
    EXPECT_FALSE(rig.scene.abortscenecreation);
}

TEST(NextScreen, BuildingFlagsClearedWhenACompositionThrows) {
    ShowRig rig;
    RecordingComposer composer(rig.scene);
    composer.fail = true;
    rig.show.SetComposer(&composer);
    EXPECT_THROW(rig.show.ShowNextScreen(), std::runtime_error);
    EXPECT_FALSE(rig.scene.scenebuilding);
    EXPECT_FALSE(rig.scene.abortscenecreation);

    // The same for the one-off text: an event handled in its pump throws.
    rig.host.onPump = [](int) { throw std::runtime_error("handler failed"); };
    rig.scene.oneofftext = "Hi";
    EXPECT_THROW(rig.show.ShowNextScreen(), std::runtime_error);
    EXPECT_FALSE(rig.scene.scenebuilding);
    EXPECT_TRUE(rig.scene.oneofftext.empty()) << "consumed whether or not shown";

    // And screens are built again afterwards.
    rig.host.onPump = nullptr;
    rig.scene.oneofftext = "Again";
    rig.show.ShowNextScreen();
    EXPECT_EQ(rig.show.Frames().size(), 1u);
}

// A composer that makes nothing: the next screen is empty, and the old panels go as for any screen.
class EmptyComposer : public NyScreenComposer {
  public:
    EmptyComposer(NySceneState &scene, NyShowHost &host, TMainShow &show)
        : scene_(scene), host_(host), show_(show) {}
    void PutOnShow_QuoteAndPictures() override {
        if (scene_.scenebuilding || host_.IsExitRequested())
            return;
        NySceneBuildingScope scope(scene_, true);
        host_.StopScreenAdvance();
        show_.RotateFrameLists();
        show_.FreeCurrentFrames();
        show_.RunClosingSequence();
    }

  private:
    NySceneState &scene_;
    NyShowHost &host_;
    TMainShow &show_;
};

TEST(NextScreen, EmptyComposerGivesAnEmptyScreen) {
    ShowRig rig;
    EmptyComposer empty(rig.scene, rig.host, rig.show);
    rig.show.SetComposer(&empty);
    rig.scene.oneofftext = "Instructions";
    rig.show.ShowNextScreen();
    ASSERT_EQ(rig.show.Frames().size(), 1u);
    rig.show.ShowNextScreen();
    EXPECT_TRUE(rig.show.Frames().empty());
    EXPECT_TRUE(rig.show.PreviousFrames().empty());
    EXPECT_TRUE(rig.host.parent.findChildren<TQuoteFrame *>().isEmpty());
    EXPECT_FALSE(rig.scene.scenebuilding);
}

// ---------------------------------------------------------------------------------------------------------
// The about text

TEST(CreditsText, FilesInPathOrderSkippingJunkAndBlanks) {
    testsupport::SandBoxDir box;
    box.WriteFile("media/A/credits.txt", "  First line\n");
    box.WriteFile("media/B/more_credits.txt", " \r\n\t\n");
    box.WriteFile("media/C/Credits2.txt", "Second\nthird\n");
    box.WriteFile("media/Junk/credits.txt", "junk");
    box.WriteFile("media/D/Internal/credits.txt", "internal");
    box.WriteFile("media/Builder/credits.txt", "builder");
    box.WriteFile("media/X/Distribution/Distribution/credits.txt", "distribution");
    box.WriteFile("media/X/Distribution/credits.txt", "kept");
    box.WriteFile("media/A/readme.txt", "not a credit file");
    const std::string dashes(80, '-');
    EXPECT_EQ(BuildCreditsText(box / "media/", NyProduct::Tindrel),
              "A/credits:\r\nFirst line\r\n\r\n" + dashes + "\r\n\r\nC/Credits2:\r\nSecond\r\nthird\r\n\r\n" +
                  dashes + "\r\n\r\nX/Distribution/credits:\r\nkept");
}

TEST(CreditsText, SampleMediaNamesThePicturesAuthorsAndLicence) {
    const std::string text = BuildCreditsText(NY_SAMPLE_MEDIA_ROOT, NyProduct::Tindrel);
    for (const char *needed : {"SolMedia/picture-credits:", "Twemoji", "Twitter, Inc and other contributors",
                               "CC-BY 4.0", "https://creativecommons.org/licenses/by/4.0/"})
        EXPECT_NE(text.find(needed), std::string::npos) << needed << " missing from:\n" << text;
}

TEST(CreditsText, OneFileAndOneBlankGiveNoSeparator) {
    testsupport::SandBoxDir box;
    box.WriteFile("m/a_credits.txt", "Thanks");
    box.WriteFile("m/b_credits.txt", "   ");
    EXPECT_EQ(BuildCreditsText(box / "m", NyProduct::Solvane), "a_credits:\r\nThanks");
    EXPECT_EQ(BuildCreditsText(box / "nothing", NyProduct::Tindrel), "");
}

} // namespace
