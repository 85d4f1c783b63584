#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include <gtest/gtest.h>

#include "catalogue/nybookmanager.h"
#include "options/optiontable.h"
#include "scene/imageframeunit.h"
#include "scene/main_compose.h"
#include "scene/main_show.h"
#include "scene/multimonmanager.h"
#include "scene/quoteframeunit.h"
#include "tests/support/optiondefaults.h"

namespace {

// The draws of the composition: scripted values first, then the low end of each range (which is also
// what RandomInRange gives for a reversed range such as 1..0).
class ScriptedRandom {
  public:
    int operator()(int lo, int hi) {
        calls.emplace_back(lo, hi);
        if (values.empty())
            return lo;
        const int v = values.front();
        values.pop_front();
        return v;
    }
    std::deque<int> values;
    std::vector<std::pair<int, int>> calls;
};

class CountingRefresher : public NyDynamicImageRefresher {
  public:
    std::map<const NyConfigManager<ConfigEntry> *, int> runs;
    // What a folder script does to its list.
    std::function<void(NyConfigManager<ConfigEntry> *)> script;

  protected:
    void RunDynamicImageScripts(NyConfigManager<ConfigEntry> *list) override {
        ++runs[list];
        if (script)
            script(list);
    }
};

class ScriptedMetaQuotes : public NyMetaQuoteProcessor {
  public:
    void ProcessMetaQuote(std::string &text, BookStore *&, ConfigEntryBook *&entry, NyVMonitor *) override {
        ++calls;
        if (rewrite)
            rewrite(text);
        if (pointTo)
            entry = pointTo;
    }
    std::function<void(std::string &)> rewrite;
    // As "setimagedir" does: the text's entry, and with it the screen's pictures, become this one's.
    ConfigEntryBook *pointTo = nullptr;
    int calls = 0;
};

// The main form as the composition and the show role see it: a parent widget at the desktop's origin,
// the cells, the options by control name (Tindrel's defaults unless set), a scriptable event pump, the
// word, the away message, the picture list and a quote source.
class FakeMainForm : public NyShowHost, public NyComposeHost {
  public:
    FakeMainForm() { parent.setGeometry(0, 0, 4000, 3000); }

    // Both roles
    bool IsExitRequested() const override { return exit; }
    void StopScreenAdvance() override { ++advanceStops; }
    const NyOptionReader &Options() const override { return options; }
    // NyShowHost
    QWidget *PanelParent() override { return &parent; }
    NyVMonitorManager &Monitors() override { return monitors; }
    void DesktopToFormCoords(int &, int &) const override {}
    void ProcessMessages() override {
        ++pumps;
        if (onPump)
            onPump(pumps);
    }
    void ShowMessage(const std::string &text) override { ADD_FAILURE() << "message: " << text; }
    NyFontSource *FontSource() override { return fontSource; }
    // NyComposeHost
    bool IsRebuildPending() const override { return rebuildpending; }
    bool IsPreviewMode() const override { return previewmode; }
    double WindowScaleX() const override { return scale; }
    double WindowScaleY() const override { return scale; }
    std::string CurrentWord() const override { return currentword; }
    std::string AwayMessage() const override { return awaymessage; }
    NyConfigManager<ConfigEntry> &ImageList() override { return imagelist; }
    std::string PickRandomQuote(BookStore *&book, ConfigEntryBook *&entry) override {
        ++quotePicks;
        if (bookEntry) {
            book = nullptr;
            entry = bookEntry;
            return bookQuote;
        }
        return books.PickRandomQuote(book, entry);
    }
    NyMetaQuoteProcessor &MetaQuotes() override { return meta; }
    NyDynamicImageRefresher &ImageRefresher() override { return refresher; }

    void AddPictures(const std::string &prefix, int n) {
        for (int i = 0; i < n; ++i)
            imagelist.CreateEntry(prefix + std::to_string(i) + ".jpg");
    }

    QWidget parent;
    NyVMonitorManager monitors;
    testsupport::FakeOptionReader options;
    bool exit = false;
    bool rebuildpending = false;
    bool previewmode = false;
    double scale = 1.0;
    std::string currentword;
    std::string awaymessage;
    NyConfigManager<ConfigEntry> imagelist;
    NyBookManager books;
    ConfigEntryBook *bookEntry = nullptr; // when set, every quote comes from this book
    std::string bookQuote = "Book quote";
    ScriptedMetaQuotes meta;
    CountingRefresher refresher;
    int pumps = 0;
    std::function<void(int)> onPump;
    int advanceStops = 0;
    int quotePicks = 0;
    NyFontSource *fontSource = nullptr;
};

struct ComposeRig {
    NySceneState scene;
    FakeMainForm form;
    TMainShow show{scene, form};
    TMainCompose compose{scene, form, show};
    ScriptedRandom random;

    ComposeRig() {
        compose.SetRandomSource([this](int lo, int hi) { return random(lo, hi); });
        // The picker takes its first candidate: placements follow the cell list's order.
        form.monitors.SetRandomSource([](int lo, int) { return lo; });
        form.options.numbers[nyoption::acCheckBoxImageCellFill] = 0;
    }
    // n separate whole monitors of 400 x 300, side by side.
    void AddMonitors(int n, int width = 400, int height = 300) {
        const int first = form.monitors.GetCount();
        for (int i = 0; i < n; ++i)
            form.monitors.AddMonitorCell((first + i) * (width + 10), 0, width, height, 1, 1, false, first + i,
                                         true, "");
    }

    std::vector<TQuoteFrame *> Texts() const {
        std::vector<TQuoteFrame *> out;
        for (const auto &panel : show.Frames())
            if (auto *text = dynamic_cast<TQuoteFrame *>(panel.get()))
                out.push_back(text);
        return out;
    }
    std::vector<TImageFrame *> Pictures() const {
        std::vector<TImageFrame *> out;
        for (const auto &panel : show.Frames())
            if (auto *picture = dynamic_cast<TImageFrame *>(panel.get()))
                out.push_back(picture);
        return out;
    }
    std::vector<std::string> PicturePaths() const {
        std::vector<std::string> out;
        for (const TImageFrame *picture : Pictures())
            out.push_back(picture->Path());
        return out;
    }
};

// ---------------------------------------------------------------------------------------------------------
// The pure rules

struct CropSizingCase {
    int item;
    int percent;
};

class CropSizing : public ::testing::TestWithParam<CropSizingCase> {};

TEST_P(CropSizing, ItemToLimit) {
    const CropSizingCase &c = GetParam();
    EXPECT_EQ(CropSizingPercentOfItem(c.item), c.percent);
    ComposeRig rig;
    rig.form.options.numbers[nyoption::ComboBoxCropSizing] = c.item;
    EXPECT_EQ(rig.compose.GetCropSizingPercent(), c.percent);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CropSizing,
    ::testing::ValuesIn(std::vector<CropSizingCase>{
        {0, 100}, {1, 0}, {2, 75}, {3, 50}, {4, 25}, {5, 10}, {6, 5}, {7, -1}, {8, -1}, {-1, -1}}));

struct RatioCase {
    int mode;
    int minIn, maxIn;
    int minOut, maxOut;
};

class CropRatio : public ::testing::TestWithParam<RatioCase> {};

TEST_P(CropRatio, Widening) {
    const RatioCase &c = GetParam();
    int minRatio = c.minIn, maxRatio = c.maxIn;
    WidenCropRatioLimits(c.mode, minRatio, maxRatio);
    EXPECT_EQ(minRatio, c.minOut);
    EXPECT_EQ(maxRatio, c.maxOut);
}

INSTANTIATE_TEST_SUITE_P(Table, CropRatio,
                         ::testing::ValuesIn(std::vector<RatioCase>{
                             {0, 120, 600, 120, 600}, // Obey Limits
                             {1, 120, 600, 100, 900}, // Allow Square
                             {1, 50, 80, 50, 150},    // the maximum first raised to 100
                             {2, 120, 600, 25, 900},  // Allow Inverse: 15000 / 600 = 25 < 120
                             {2, 10, 150, 10, 225},   // 15000 / 150 = 100 > 10: kept
                             {2, 120, 1, 120, 1},     // no inverse of a maximum of 1
                             {2, 120, 7, 120, 10},    // 15000 / 7 > 120: kept; 7 * 1.5 truncated
                             {3, 120, 600, 0, 9999},  // No Limits
                             {4, 120, 600, 120, 600}, // unknown: as Obey Limits
                         }));

TEST(QuoteRange, FromShowAQuote) {
    struct Case {
        int item, maxCells, min, max;
    };
    // No item chosen gives no text panel, as "Never".
    const Case cases[] = {{0, 3, 1, 3},  {1, 3, 0, 3}, {2, 3, 0, 0},
                          {-1, 3, 0, 0}, {5, 3, 0, 0}, {0, 0, 1, 0}};
    for (const Case &c : cases) {
        int min = -7, max = -7;
        QuoteCountRange(c.item, c.maxCells, min, max);
        EXPECT_EQ(min, c.min) << c.item;
        EXPECT_EQ(max, c.max) << c.item;
    }
}

// ---------------------------------------------------------------------------------------------------------
// How many text panels and pictures a screen gets

struct CountCase {
    const char *name;
    testsupport::OptionNumbers options;
    std::string word;
    std::string away;
    int pictures;          // in the picture list
    int cells;             // separate monitors
    std::deque<int> draws; // scripted draws of the composition
    int texts;             // text panels shown
    std::string text;      // their text
    int shownPictures;
    int attempts;
};

void PrintTo(const CountCase &c, std::ostream *os) {
    *os << c.name;
}

class Counts : public ::testing::TestWithParam<CountCase> {};

TEST_P(Counts, TextPanelsAndPictures) {
    const CountCase &c = GetParam();
    ComposeRig rig;
    for (const auto &[name, value] : c.options)
        rig.form.options.numbers[name] = value;
    rig.form.currentword = c.word;
    rig.form.awaymessage = c.away;
    rig.form.AddPictures("/pics/p", c.pictures);
    rig.AddMonitors(c.cells);
    rig.random.values = c.draws;

    rig.compose.PutOnShow_QuoteAndPictures();

    const auto texts = rig.Texts();
    EXPECT_EQ(static_cast<int>(texts.size()), c.texts);
    for (const TQuoteFrame *text : texts)
        EXPECT_EQ(text->RawText(), c.text);
    EXPECT_EQ(static_cast<int>(rig.Pictures().size()), c.shownPictures);
    EXPECT_EQ(rig.compose.AttemptsMade(), c.attempts);
    EXPECT_FALSE(rig.scene.scenebuilding);
    EXPECT_FALSE(rig.scene.abortscenecreation);
    for (const auto &panel : rig.show.Frames())
        EXPECT_TRUE(panel->isVisibleTo(&rig.form.parent));
}

using Options = testsupport::OptionNumbers;
const Options kNever = {{nyoption::RadioGroupShowQuote, 2}};
const Options kAlways3 = {{nyoption::RadioGroupShowQuote, 0}, {nyoption::acNumberEditMaxQuoteCells, 3}};
const Options kSometimes1 = {{nyoption::RadioGroupShowQuote, 1}, {nyoption::acNumberEditMaxQuoteCells, 1}};

// clang-format off
// name, options, word, away message, pictures in the list, cells, draws, texts shown, their text,
// pictures shown, attempts.
const CountCase kCountCases[] = {
    {"NeverNoAwayMessage", kNever, "cat", "", 4, 6, {}, 0, "", 1, 1},
    {"NeverWithAwayMessage", kNever, "cat", " \tBack soon\r\n", 4, 6, {}, 1, "Back soon", 1, 1},
    // The away message wins over the word and asks for exactly one panel.
    {"AlwaysAwayMessageOnlyOnce", kAlways3, "cat", "Away", 4, 6, {3}, 1, "Away", 1, 1},
    // An away message of blanks leaves the text to the books (none here): every attempt fails.
    {"AlwaysBlankAwayMessage", kAlways3, "cat", " \t ", 4, 6, {}, 0, "", 0, 25},
    {"AlwaysWordLow", kAlways3, "cat", "", 4, 6, {1}, 1, "CAT", 1, 1},
    {"AlwaysWordMiddle", kAlways3, "cat", "", 4, 6, {2}, 2, "CAT", 1, 1},
    {"AlwaysWordHigh", kAlways3, "Cat dog", "", 4, 6, {3}, 3, "CAT DOG", 1, 1},
    // More text panels wanted than cells: texts and pictures alternate, and the texts above the
    // minimum end without failing once no cell is left.
    {"AlwaysMoreTextsThanCells", kAlways3, "cat", "", 4, 2, {3}, 1, "CAT", 1, 1},
    {"SometimesNone", kSometimes1, "cat", "", 4, 6, {0}, 0, "", 1, 1},
    {"SometimesOne", kSometimes1, "cat", "", 4, 6, {1}, 1, "CAT", 1, 1},
    // No item chosen: no text panel.
    {"ShowQuoteUnset", {{nyoption::RadioGroupShowQuote, -1}}, "cat", "", 4, 6, {}, 0, "", 1, 1},
    // "Always" with 0 and no quote in any book: every attempt fails at its first text step.
    {"AlwaysZeroNoQuotes", {{nyoption::RadioGroupShowQuote, 0}, {nyoption::acNumberEditMaxQuoteCells, 0}},
     "cat", "", 4, 6, {}, 0, "", 0, 25},
    {"NoPicturesWhenMaxIsZero",
     {{nyoption::RadioGroupShowQuote, 2}, {nyoption::acNumberEditImageItemsMax, 0}, {nyoption::acCheckBoxImageCellFill, 1}},
     "", "", 4, 6, {}, 0, "", 0, 1},
    {"OnePictureWithFillOff",
     {{nyoption::RadioGroupShowQuote, 2}, {nyoption::acNumberEditImageItemsMin, 1}, {nyoption::acNumberEditImageItemsMax, 99}},
     "", "", 4, 6, {}, 0, "", 1, 1},
    {"FillTakesEveryFreeCell",
     {{nyoption::RadioGroupShowQuote, 0}, {nyoption::acNumberEditMaxQuoteCells, 2}, {nyoption::acCheckBoxImageCellFill, 1}},
     "cat", "", 4, 6, {2}, 2, "CAT", 4, 1},
    // Fill waits for the texts: with four cells, three texts and then one picture; pictures taking
    // cells between the texts would leave the third text without one.
    {"FillAfterEveryTextIsPlaced",
     {{nyoption::RadioGroupShowQuote, 0}, {nyoption::acNumberEditMaxQuoteCells, 3}, {nyoption::acCheckBoxImageCellFill, 1}},
     "cat", "", 4, 4, {3}, 3, "CAT", 1, 1},
    {"FillStopsAtTheMaximum",
     {{nyoption::RadioGroupShowQuote, 2}, {nyoption::acNumberEditImageItemsMax, 3}, {nyoption::acCheckBoxImageCellFill, 1}},
     "", "", 4, 6, {}, 0, "", 3, 1},
    // An empty picture list: the minimum drops, so the first attempt succeeds with its texts.
    {"EmptyPictureListNoRetries",
     {{nyoption::RadioGroupShowQuote, 0}, {nyoption::acNumberEditMaxQuoteCells, 2}, {nyoption::acNumberEditImageItemsMin, 5}},
     "cat", "", 0, 6, {2}, 2, "CAT", 0, 1},
    // A minimum no layout can meet: 25 attempts, the last one shown as it is.
    {"MinimumNotMetShowsTheLastAttempt",
     {{nyoption::RadioGroupShowQuote, 0}, {nyoption::acNumberEditMaxQuoteCells, 1}, {nyoption::acNumberEditImageItemsMin, 9}},
     "cat", "", 4, 3, {}, 1, "CAT", 2, 25},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Table, Counts, ::testing::ValuesIn(kCountCases),
                         [](const ::testing::TestParamInfo<CountCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(Compose, TextDrawIsTheOptionRange) {
    ComposeRig rig;
    rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 0}, {nyoption::acNumberEditMaxQuoteCells, 3}};
    rig.form.currentword = "cat";
    rig.AddMonitors(4);
    rig.compose.PutOnShow_QuoteAndPictures();
    ASSERT_FALSE(rig.random.calls.empty());
    EXPECT_EQ(rig.random.calls.front(), std::make_pair(1, 3));
}

TEST(Compose, NoWordYetTakesLaterTextsFromTheBooks) {
    // The first attempt shows no text (the word is empty) and fails on its pictures; the later ones
    // want a book quote, find none and fail at once, so the screen stays empty.
    ComposeRig rig;
    rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 0},
                                {nyoption::acNumberEditMaxQuoteCells, 3},
                                {nyoption::acNumberEditImageItemsMin, 5},
                                {nyoption::acCheckBoxImageCellFill, 0}};
    rig.form.AddPictures("/pics/p", 3);
    rig.AddMonitors(2);
    rig.compose.PutOnShow_QuoteAndPictures();
    EXPECT_EQ(rig.compose.AttemptsMade(), 25);
    EXPECT_EQ(rig.form.quotePicks, 24);
    EXPECT_EQ(rig.form.meta.calls, 1);
    EXPECT_TRUE(rig.show.Frames().empty());

    // With a word, the same options place it; no book is asked.
    ComposeRig worded;
    worded.form.options = rig.form.options;
    worded.form.options.numbers[nyoption::acNumberEditImageItemsMin] = 1;
    worded.form.currentword = "sun";
    worded.form.AddPictures("/pics/p", 3);
    worded.AddMonitors(2);
    worded.compose.PutOnShow_QuoteAndPictures();
    EXPECT_EQ(worded.form.quotePicks, 0);
    ASSERT_EQ(worded.Texts().size(), 1u);
    EXPECT_EQ(worded.Texts()[0]->RawText(), "SUN");
}

TEST(Compose, EscapesOfATextAreShownAsCharacters) {
    ComposeRig rig;
    rig.form.awaymessage = "one\\ntwo\\\\nthree";
    rig.AddMonitors(2);
    rig.compose.PutOnShow_QuoteAndPictures();
    const auto texts = rig.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->RawText(), "one\r\ntwo\\nthree");
}

TEST(Compose, EmptyMetaQuoteTextLeavesTheCellFree) {
    ComposeRig rig;
    rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 0},
                                {nyoption::acNumberEditMaxQuoteCells, 3},
                                {nyoption::acCheckBoxImageCellFill, 1}};
    rig.form.currentword = "cat";
    rig.form.meta.rewrite = [](std::string &text) { text.clear(); };
    rig.form.AddPictures("/pics/p", 2);
    rig.AddMonitors(4);
    rig.random.values = {3};
    rig.compose.PutOnShow_QuoteAndPictures();
    EXPECT_EQ(rig.form.meta.calls, 1) << "the text panels end at the first empty text";
    EXPECT_TRUE(rig.Texts().empty());
    EXPECT_EQ(rig.Pictures().size(), 4u) << "the offered cell took a picture";
    EXPECT_EQ(rig.compose.AttemptsMade(), 1);
}

TEST(Compose, MetaQuoteRewritesTheShownText) {
    ComposeRig rig;
    rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 0}, {nyoption::acNumberEditMaxQuoteCells, 1}};
    rig.form.currentword = "cat";
    rig.form.meta.rewrite = [](std::string &text) { text = "It is 5\\t o'clock"; };
    rig.AddMonitors(2);
    rig.compose.PutOnShow_QuoteAndPictures();
    ASSERT_EQ(rig.Texts().size(), 1u);
    EXPECT_EQ(rig.Texts()[0]->RawText(), "It is 5    o'clock");
}

TEST(Compose, AMetaQuotesLongTextIsCutLikeABookQuote) {
    ComposeRig rig;
    rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 0}, {nyoption::acNumberEditMaxQuoteCells, 1}};
    rig.form.currentword = "cat";
    // One endless line of a program's output, as far as the capture keeps it.
    rig.form.meta.rewrite = [](std::string &text) { text = std::string(64 * 1024, 'x'); };
    rig.AddMonitors(2);
    rig.compose.PutOnShow_QuoteAndPictures();
    ASSERT_EQ(rig.Texts().size(), 1u);
    EXPECT_EQ(rig.Texts()[0]->RawText(), std::string(4096, 'x') + "...");
}

// ---------------------------------------------------------------------------------------------------------
// The picture step

TEST(Compose, PicturePanelsGetTheirOptionsAndStartLoading) {
    ComposeRig rig;
    rig.form.options.numbers = {
        {nyoption::RadioGroupShowQuote, 2},        {nyoption::ComboBoxRescaleMemoryMode, 1},
        {nyoption::ComboBoxImageRescaleFilter, 2}, {nyoption::ComboBoxCropOrStretch, 1},
        {nyoption::ComboBoxCropSizing, 2},         {nyoption::ComboBoxSizeTo, 1}};
    rig.form.AddPictures("/nowhere/p", 3);
    rig.AddMonitors(1);
    rig.random.values = {0, 2}; // no text panel, then the picture
    rig.compose.PutOnShow_QuoteAndPictures();
    ASSERT_EQ(rig.Pictures().size(), 1u);
    const TImageFrame *picture = rig.Pictures()[0];
    EXPECT_EQ(picture->Path(), "/nowhere/p2.jpg");
    EXPECT_TRUE(picture->ResampleToView());
    EXPECT_EQ(picture->ZoomFilter(), rfBilinear);
    EXPECT_TRUE(picture->CropMode());
    EXPECT_EQ(picture->CropPercent(), 75);
    EXPECT_EQ(picture->SizeToMode(), 1);
    EXPECT_EQ(picture->geometry(), QRect(0, 0, 400, 300));
    EXPECT_TRUE(picture->isVisibleTo(&rig.form.parent));
    EXPECT_FALSE(picture->IsDirty()) << "loaded while the screen was revealed";
}

TEST(Compose, DecodingStartsWhenThePanelIsMade) {
    ComposeRig rig;
    rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 2}};
    rig.form.AddPictures("/nowhere/p", 1);
    rig.AddMonitors(1);
    // Stop before the closing sequence loads anything: the panel's decoding must already be asked for.
    std::shared_ptr<NyDecodeJob> job;
    rig.form.onPump = [&](int) {
        if (!rig.Pictures().empty() && !job) {
            job = rig.Pictures()[0]->PendingJob();
            rig.scene.abortscenecreation = true;
        }
    };
    rig.compose.PutOnShow_QuoteAndPictures();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->Path(), "/nowhere/p0.jpg");
}

TEST(Compose, RepeatSingleImageShowsOneFileInEveryAttempt) {
    ComposeRig rig;
    rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 2},
                                {nyoption::acCheckBoxRepeatSingleImage, 1},
                                {nyoption::acCheckBoxImageCellFill, 1},
                                {nyoption::acNumberEditImageItemsMin, 9}};
    rig.form.AddPictures("/pics/p", 4);
    rig.AddMonitors(3);
    // Each attempt draws its text count (0) first; only the very first picture is drawn.
    rig.random.values = {0, 2, 0, 1, 0, 3};
    rig.compose.PutOnShow_QuoteAndPictures();
    EXPECT_EQ(rig.compose.AttemptsMade(), 25);
    EXPECT_EQ(rig.PicturePaths(), std::vector<std::string>(3, "/pics/p2.jpg"));

    rig.form.options.numbers[nyoption::acCheckBoxRepeatSingleImage] = 0;
    rig.random.values = {0, 2, 1, 3};
    rig.compose.PutOnShow_QuoteAndPictures();
    EXPECT_EQ(rig.PicturePaths()[0], "/pics/p0.jpg") << "the last attempt drew from the list again";
}

TEST(Compose, AtLeastOneFullScreenPicture) {
    // Two grid cells of monitor 0, then two whole monitors; the picker takes its first candidate.
    for (bool option : {false, true}) {
        ComposeRig rig;
        rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 2},
                                    {nyoption::acCheckBoxAtLeastOneFullScreen, option},
                                    {nyoption::acCheckBoxImageCellFill, 1}};
        rig.form.AddPictures("/pics/p", 1);
        rig.form.monitors.AddMonitorCell(0, 0, 400, 300, 1, 1, false, 0, false, "");
        rig.form.monitors.AddMonitorCell(0, 300, 400, 300, 1, 1, false, 0, false, "");
        rig.form.monitors.AddMonitorCell(500, 0, 400, 300, 1, 1, false, 1, true, "");
        rig.form.monitors.AddMonitorCell(1000, 0, 400, 300, 1, 1, false, 2, true, "");
        rig.compose.PutOnShow_QuoteAndPictures();
        std::vector<int> lefts;
        for (const TImageFrame *picture : rig.Pictures())
            lefts.push_back(picture->geometry().left() * 10 + picture->geometry().top() / 100);
        // Only the first picture asks for a whole monitor; once one lies on it the others don't.
        EXPECT_EQ(lefts,
                  option ? std::vector<int>({5000, 0, 3, 10000}) : std::vector<int>({0, 3, 5000, 10000}))
            << option;
    }
}

TEST(Compose, AtLeastOneFullScreenFallsBackToAnySuitableCell) {
    for (bool fixups : {false, true}) {
        ComposeRig rig;
        rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 2},
                                    {nyoption::acCheckBoxAtLeastOneFullScreen, 1},
                                    {nyoption::acCheckBoxImageCellFill, 1},
                                    {nyoption::CheckBoxDoCellFixups, fixups}};
        rig.form.AddPictures("/pics/p", 1);
        rig.form.monitors.AddMonitorCell(0, 0, 400, 300, 1, 1, false, 0, false, "");
        rig.form.monitors.AddMonitorCell(0, 300, 400, 300, 1, 1, false, 0, false, "");
        rig.compose.PutOnShow_QuoteAndPictures();
        EXPECT_EQ(rig.Pictures().size(), 2u) << fixups;
        EXPECT_EQ(rig.compose.AttemptsMade(), 1);
    }
}

TEST(Compose, PreviewPictureCellsAreAtLeast30By30) {
    struct Case {
        bool preview;
        int cellSize;
        int imageMinCells; // before the window scale of 0.1
        size_t pictures;
    };
    const Case cases[] = {
        {false, 20, 100, 1},                       // 10 x 10 is the scaled minimum
        {true, 20, 100, 0},                        // the preview's 30 x 30 whatever the options say
        {true, 40, 100, 1},  {false, 40, 1000, 0}, // 100 x 100 scaled
        {true, 40, 1000, 1},
    };
    for (const Case &c : cases) {
        ComposeRig rig;
        rig.form.previewmode = c.preview;
        rig.form.scale = 0.1;
        rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 0},
                                    {nyoption::acNumberEditMaxQuoteCells, 1},
                                    {nyoption::acNumberEditImageItemsMin, 0},
                                    {nyoption::acCheckBoxImageCellFill, 1},
                                    {nyoption::CheckBoxDoCellFixups, 0},
                                    {nyoption::acNumberEditImageMinXCells, c.imageMinCells},
                                    {nyoption::acNumberEditImageMinYCells, c.imageMinCells}};
        rig.form.currentword = "cat";
        rig.form.AddPictures("/pics/p", 1);
        rig.AddMonitors(2, c.cellSize, c.cellSize);
        rig.compose.PutOnShow_QuoteAndPictures();
        EXPECT_EQ(rig.Texts().size(), 1u) << "text limits are only scaled";
        EXPECT_EQ(rig.Pictures().size(), c.pictures)
            << c.preview << " " << c.cellSize << " " << c.imageMinCells;
    }
}

TEST(Compose, CropRatioModeAppliesOnlyWhenCropping) {
    // A 2000 x 100 strip (ratio 2000) is outside the default 100..600; "No Limits" lets it in, but only
    // for cropped pictures.
    struct Case {
        int cropOrStretch;
        int ratioLimits;
        size_t pictures;
    };
    for (const Case &c : {Case{0, 3, 0}, Case{1, 3, 1}, Case{1, 0, 0}}) {
        ComposeRig rig;
        rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 2},
                                    {nyoption::acNumberEditImageItemsMin, 0},
                                    {nyoption::acCheckBoxImageCellFill, 1},
                                    {nyoption::CheckBoxDoCellFixups, 0},
                                    {nyoption::acNumberEditImageMinYCells, 50},
                                    {nyoption::ComboBoxCropOrStretch, c.cropOrStretch},
                                    {nyoption::ComboBoxCropRatioLimits, c.ratioLimits}};
        rig.form.AddPictures("/pics/p", 1);
        rig.AddMonitors(1, 2000, 100);
        rig.compose.PutOnShow_QuoteAndPictures();
        EXPECT_EQ(rig.Pictures().size(), c.pictures) << c.cropOrStretch << " " << c.ratioLimits;
    }
}

// ---------------------------------------------------------------------------------------------------------
// A quote book's own pictures

struct BookPictureCase {
    const char *name;
    int imageDirItem;
    std::deque<int> draws; // after the text count
    std::vector<std::string> expected;
};

void PrintTo(const BookPictureCase &c, std::ostream *os) {
    *os << c.name;
}

class BookPictures : public ::testing::TestWithParam<BookPictureCase> {};

TEST_P(BookPictures, ChosenByTheImageDirOption) {
    const BookPictureCase &c = GetParam();
    ComposeRig rig;
    ConfigEntryBook book;
    book.GetImageCatalogue()->CreateEntry("/book/b0.jpg");
    book.GetImageCatalogue()->CreateEntry("/book/b1.jpg");
    rig.form.bookEntry = &book;
    rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 0},
                                {nyoption::acNumberEditMaxQuoteCells, 0},
                                {nyoption::acCheckBoxImageCellFill, 1},
                                {nyoption::ComboBoxImageCellImageDir, c.imageDirItem}};
    rig.form.AddPictures("/main/m", 3);
    rig.AddMonitors(4);
    rig.random.values = c.draws;
    rig.random.values.push_front(1); // the text count
    rig.compose.PutOnShow_QuoteAndPictures();

    ASSERT_EQ(rig.Texts().size(), 1u);
    EXPECT_EQ(rig.Texts()[0]->RawText(), "Book quote");
    EXPECT_EQ(rig.PicturePaths(), c.expected);
    EXPECT_EQ(rig.form.refresher.runs[book.GetImageCatalogue()], c.imageDirItem <= 2 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BookPictures,
    ::testing::Values(
        // Picture draws: index in the list chosen.
        BookPictureCase{"BookOnly", 0, {1, 0, 1}, {"/book/b1.jpg", "/book/b0.jpg", "/book/b1.jpg"}},
        BookPictureCase{"BookFirstThenMain", 1, {1, 2, 0}, {"/book/b1.jpg", "/main/m2.jpg", "/main/m0.jpg"}},
        // Each picture: k in 0..5 first (the book when k <= 2), then the index.
        BookPictureCase{
            "BookOrMainAtRandom", 2, {2, 1, 3, 1, 5, 0}, {"/book/b1.jpg", "/main/m1.jpg", "/main/m0.jpg"}},
        BookPictureCase{"MainOnly", 3, {1, 2, 0}, {"/main/m1.jpg", "/main/m2.jpg", "/main/m0.jpg"}}),
    [](const ::testing::TestParamInfo<BookPictureCase> &info) { return std::string(info.param.name); });

TEST(Compose, BookWithoutPicturesUsesThePictureList) {
    ComposeRig rig;
    ConfigEntryBook book;
    rig.form.bookEntry = &book;
    rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 0},
                                {nyoption::acNumberEditMaxQuoteCells, 0},
                                {nyoption::acCheckBoxImageCellFill, 0},
                                {nyoption::ComboBoxImageCellImageDir, 0}};
    rig.form.AddPictures("/main/m", 2);
    rig.AddMonitors(3);
    rig.compose.PutOnShow_QuoteAndPictures();
    EXPECT_EQ(rig.PicturePaths(), std::vector<std::string>({"/main/m0.jpg"}));
}

TEST(Compose, AQuotePointedAtAnotherFolderTakesItsPictures) {
    ComposeRig rig;
    ConfigEntryBook book;
    ConfigEntryBook dynamic;
    dynamic.GetImageCatalogue()->CreateEntry("/dyn/d0.jpg");
    rig.form.bookEntry = &book;
    rig.form.meta.pointTo = &dynamic;
    rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 0},
                                {nyoption::acNumberEditMaxQuoteCells, 0},
                                {nyoption::acCheckBoxImageCellFill, 0},
                                {nyoption::ComboBoxImageCellImageDir, 0}};
    rig.form.AddPictures("/main/m", 2);
    rig.AddMonitors(3);
    rig.compose.PutOnShow_QuoteAndPictures();
    EXPECT_EQ(rig.PicturePaths(), std::vector<std::string>({"/dyn/d0.jpg"}));
    EXPECT_EQ(rig.form.refresher.runs[dynamic.GetImageCatalogue()], 1);
}

TEST(Compose, BookEmptiedByItsScriptFallsBackToARefreshedPictureList) {
    ComposeRig rig;
    ConfigEntryBook book;
    book.GetImageCatalogue()->CreateEntry("/book/b0.jpg");
    rig.form.bookEntry = &book;
    rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 0},
                                {nyoption::acNumberEditMaxQuoteCells, 0},
                                {nyoption::acCheckBoxImageCellFill, 0},
                                {nyoption::ComboBoxImageCellImageDir, 0}};
    rig.form.refresher.script = [&](NyConfigManager<ConfigEntry> *list) {
        if (list == book.GetImageCatalogue())
            list->DeleteAllEntries();
        else
            list->CreateEntry("/main/fetched.jpg");
    };
    rig.AddMonitors(2);
    rig.compose.PutOnShow_QuoteAndPictures();
    EXPECT_EQ(rig.PicturePaths(), std::vector<std::string>({"/main/fetched.jpg"}));
    EXPECT_EQ(rig.form.refresher.runs[&rig.form.imagelist], 1);
}

TEST(Compose, DynamicFoldersRunOncePerListAndScreen) {
    ComposeRig rig;
    rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 2}, {nyoption::acCheckBoxImageCellFill, 1}};
    rig.form.AddPictures("/pics/p", 2);
    rig.AddMonitors(5);
    rig.compose.PutOnShow_QuoteAndPictures();
    EXPECT_EQ(rig.Pictures().size(), 5u);
    EXPECT_EQ(rig.form.refresher.runs[&rig.form.imagelist], 1);
    rig.compose.PutOnShow_QuoteAndPictures();
    EXPECT_EQ(rig.form.refresher.runs[&rig.form.imagelist], 2);

    NyDynamicImageRefresher plain;
    EXPECT_FALSE(plain.DoDynamicImageManagerRefresh(nullptr));
    EXPECT_TRUE(plain.DoDynamicImageManagerRefresh(&rig.form.imagelist));
    EXPECT_FALSE(plain.DoDynamicImageManagerRefresh(&rig.form.imagelist));
    plain.ClearRefreshedImageLists();
    EXPECT_TRUE(plain.DoDynamicImageManagerRefresh(&rig.form.imagelist));
}

// ---------------------------------------------------------------------------------------------------------
// Interruptions, guards and failures

TEST(Compose, GuardsReturnAtOnce) {
    struct Case {
        const char *name;
        bool building, exit, rebuild;
    };
    for (const Case &c : {Case{"building", true, false, false}, Case{"exit", false, true, false},
                          Case{"rebuild", false, false, true}}) {
        ComposeRig rig;
        rig.form.AddPictures("/pics/p", 1);
        rig.AddMonitors(2);
        rig.compose.PutOnShow_QuoteAndPictures();
        ASSERT_EQ(rig.show.Frames().size(), 1u);
        rig.scene.scenebuilding = c.building;
        rig.form.exit = c.exit;
        rig.form.rebuildpending = c.rebuild;
        const int stops = rig.form.advanceStops;
        rig.compose.PutOnShow_QuoteAndPictures();
        EXPECT_EQ(rig.show.Frames().size(), 1u) << c.name << ": the screen on show stays";
        EXPECT_EQ(rig.form.advanceStops, stops) << c.name;
        EXPECT_EQ(rig.scene.scenebuilding, c.building) << c.name;
    }
}

TEST(Compose, AbortDuringCompositionClearsTheScreen) {
    // The abort arrives at the n-th pump of the second composition; the old screen goes and nothing new
    // is shown.
    for (int abortAt : {1, 2, 3}) {
        ComposeRig rig;
        rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 0},
                                    {nyoption::acNumberEditMaxQuoteCells, 1},
                                    {nyoption::acCheckBoxImageCellFill, 0}};
        rig.form.currentword = "cat";
        rig.form.AddPictures("/pics/p", 2);
        rig.AddMonitors(3);
        rig.compose.PutOnShow_QuoteAndPictures();
        ASSERT_EQ(rig.show.Frames().size(), 2u);

        const int base = rig.form.pumps;
        rig.form.onPump = [&](int pump) {
            if (pump == base + abortAt) {
                EXPECT_TRUE(rig.scene.scenebuilding);
                rig.scene.abortscenecreation = true;
            }
        };
        rig.compose.PutOnShow_QuoteAndPictures();
        EXPECT_TRUE(rig.show.PreviousFrames().empty()) << abortAt;
        for (const auto &panel : rig.show.Frames())
            EXPECT_FALSE(panel->isVisibleTo(&rig.form.parent)) << abortAt;
        EXPECT_LE(rig.compose.AttemptsMade(), 1);
        EXPECT_FALSE(rig.scene.scenebuilding);
        EXPECT_FALSE(rig.scene.abortscenecreation);

        // The next screen is composed normally.
        rig.form.onPump = nullptr;
        rig.compose.PutOnShow_QuoteAndPictures();
        EXPECT_EQ(rig.show.Frames().size(), 2u);
        EXPECT_TRUE(rig.show.Frames()[0]->isVisibleTo(&rig.form.parent));
    }
}

class ThrowingFont : public NyFontSource {
  public:
    NyPanelFont PickRandomFont() override { throw std::runtime_error("no font"); }
};

TEST(Compose, ExceptionLeavesTheOldScreenAndClearsTheFlags) {
    // A failing meta-quote processor, a failing event handler in a pump, and a text panel that fails.
    enum Fault { Meta, Pump, Panel };
    for (Fault fault : {Meta, Pump, Panel}) {
        ComposeRig rig;
        rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 0},
                                    {nyoption::acNumberEditMaxQuoteCells, 1},
                                    {nyoption::acCheckBoxImageCellFill, 0}};
        rig.form.currentword = "cat";
        rig.form.AddPictures("/pics/p", 2);
        rig.AddMonitors(3);
        rig.compose.PutOnShow_QuoteAndPictures();
        ASSERT_EQ(rig.show.Frames().size(), 2u);

        ThrowingFont throwingFont;
        switch (fault) {
        case Meta:
            rig.form.meta.rewrite = [](std::string &) { throw std::runtime_error("meta failed"); };
            break;
        case Pump:
            rig.form.onPump = [](int) { throw std::runtime_error("handler failed"); };
            break;
        case Panel:
            rig.form.fontSource = &throwingFont;
            break;
        }
        EXPECT_THROW(rig.compose.PutOnShow_QuoteAndPictures(), std::runtime_error) << fault;
        EXPECT_FALSE(rig.scene.scenebuilding) << fault;
        EXPECT_FALSE(rig.scene.abortscenecreation) << fault;
        // The screen on show stays until the next composition replaces it.
        ASSERT_EQ(rig.show.PreviousFrames().size(), 2u) << fault;
        EXPECT_TRUE(rig.show.PreviousFrames()[0]->isVisibleTo(&rig.form.parent)) << fault;

        rig.form.meta.rewrite = nullptr;
        rig.form.onPump = nullptr;
        rig.form.fontSource = nullptr;
        rig.compose.PutOnShow_QuoteAndPictures();
        EXPECT_EQ(rig.show.Frames().size(), 2u) << fault;
        EXPECT_TRUE(rig.show.PreviousFrames().empty()) << fault;
        EXPECT_EQ(rig.Texts().size(), 1u) << fault;
    }
}

TEST(Compose, ThroughTheShowEntryPoint) {
    ComposeRig rig;
    rig.show.SetComposer(&rig.compose);
    rig.form.options.numbers = {{nyoption::RadioGroupShowQuote, 2}, {nyoption::acCheckBoxImageCellFill, 0}};
    rig.form.AddPictures("/pics/p", 1);
    rig.AddMonitors(2);
    rig.scene.oneofftext = "a\\nb";
    rig.show.ShowNextScreen();
    ASSERT_EQ(rig.Texts().size(), 1u);
    EXPECT_EQ(rig.Texts()[0]->RawText(), "a\r\nb") << "the one-off text shows escapes as characters";
    rig.show.ShowNextScreen();
    EXPECT_TRUE(rig.Texts().empty());
    EXPECT_EQ(rig.Pictures().size(), 1u);
    EXPECT_EQ(rig.form.advanceStops, 2);
}

} // namespace
