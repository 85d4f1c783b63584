// The text-fit maths with a fake layout engine: no fonts, no display.
#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "scene/textfit.h"

namespace {

// Lays every text out as the test says for each size, and remembers the sizes asked for.
class FakeEngine : public NyTextMeasurer {
  public:
    explicit FakeEngine(std::function<NyTextLines(int size)> at) : at(std::move(at)) {}
    NyTextLines LayOut(const std::string &, int fontSize, int) override {
        sizes.push_back(fontSize);
        return at(fontSize);
    }
    std::vector<int> sizes;

  private:
    std::function<NyTextLines(int size)> at;
};

NyTextLines Lines(std::vector<std::string> lines, int charHeight, int maxLineWidth = 100) {
    NyTextLines layout;
    layout.lines = std::move(lines);
    layout.charHeight = charHeight;
    layout.maxLineWidth = maxLineWidth;
    return layout;
}

// The design panel: 868 by 624, margins 57 and 41.
NyFitArea DesignArea() {
    return NyFitArea{868, 624, QuoteMargins(868, 624)};
}

const std::string kLongLine = "THE CAT SAT ON THE MAT";

// ----- the shrink loop -----------------------------------------------------------------------------------

struct ShrinkCase {
    const char *label;
    std::string text;
    int startSize;
    int percent;
    std::function<NyTextLines(int size)> layout;
    int expectedSize;
};

class ShrinkToFitTable : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkToFitTable, EndsAtTheExpectedSize) {
    const ShrinkCase &c = GetParam();
    FakeEngine engine(c.layout);
    const NyFitResult fit = ShrinkToFit(engine, DesignArea(), c.text, c.startSize, c.percent, true, 0);
    EXPECT_EQ(fit.fontSize, c.expectedSize);
}

// A word that the engine breaks in two above `wholeAt` and lays out whole from there down.
std::function<NyTextLines(int)> BrokenAbove(int wholeAt) {
    return [wholeAt](int size) {
        return size > wholeAt ? Lines({"ELEPH", "ANT"}, 10) : Lines({"ELEPHANT"}, 10);
    };
}

const ShrinkCase kShrinkCases[] = {
    {"long lines that fit stay at the start size", kLongLine, 96, 0,
     [](int) { return Lines({kLongLine}, 100); }, 96},
    // 20 + 82 + 10 * size <= 624 from size 52 down; sizes go 96, 94, ... in steps of 2.
    {"too high shrinks until the block fits with 20 pixels to spare", kLongLine, 96, 0,
     [](int size) { return Lines({kLongLine}, 10 * size); }, 52},
    // 114 + 10 * size <= 868 from size 75 down: 74 is the first even size reached.
    {"too wide shrinks until the widest line fits", kLongLine, 96, 0,
     [](int size) { return Lines({kLongLine}, 10, 10 * size); }, 74},
    {"never fits ends at 7", kLongLine, 96, 0, [](int) { return Lines({kLongLine}, 10000); }, 7},
    {"an odd start below 18 steps by one to 7", kLongLine, 17, 0,
     [](int) { return Lines({kLongLine}, 10000); }, 7},
    {"start 8 goes to 7 and stops", kLongLine, 8, 0, [](int) { return Lines({kLongLine}, 10000); }, 7},
    {"start 7 is never lowered", kLongLine, 7, 0, [](int) { return Lines({kLongLine}, 10000); }, 7},
    {"start 5 is never lowered", kLongLine, 5, 0, [](int) { return Lines({kLongLine}, 10000); }, 5},
    {"a single word that fits still takes one step", "HELLO", 96, 0,
     [](int) { return Lines({"HELLO"}, 100); }, 94},
    {"a single word at size 10 or less stays", "HELLO", 10, 0, [](int) { return Lines({"HELLO"}, 10); }, 10},
    {"a broken word shrinks until whole, then one step more", "ELEPHANT", 96, 0, BrokenAbove(40), 38},
    {"below 18 the extra step is one", "ELEPHANT", 96, 0, BrokenAbove(15), 14},
    {"a word still broken at size 10 is accepted there", "ELEPHANT", 96, 0, BrokenAbove(9), 10},
    {"percent scales the fitted size", kLongLine, 96, 50, [](int) { return Lines({kLongLine}, 100); }, 48},
    {"percent never goes below 7", kLongLine, 96, 5, [](int) { return Lines({kLongLine}, 100); }, 7},
    {"percent also scales a size at the smallest", kLongLine, 96, 200,
     [](int) { return Lines({kLongLine}, 10000); }, 14},
};

INSTANTIATE_TEST_SUITE_P(Cases, ShrinkToFitTable, ::testing::ValuesIn(kShrinkCases),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(ShrinkToFit, SizesTriedAreOnTheLadderTwoFrom18UpThenOneDownTo7) {
    std::vector<int> ladder;
    for (int size = 96; size >= 18; size -= 2)
        ladder.push_back(size);
    for (int size = 16; size >= 7; --size)
        ladder.push_back(size);
    // A block that fits from a given size down ends at the first ladder size at or below it.
    for (int fitsFrom : {95, 52, 17, 8}) {
        FakeEngine engine([fitsFrom](int size) { return Lines({kLongLine}, size > fitsFrom ? 10000 : 10); });
        const NyFitResult fit = ShrinkToFit(engine, DesignArea(), kLongLine, 96, 0, true, 0);
        const int expected =
            *std::find_if(ladder.begin(), ladder.end(), [&](int s) { return s <= fitsFrom; });
        EXPECT_EQ(fit.fontSize, expected) << fitsFrom;
        for (int size : engine.sizes)
            EXPECT_NE(std::find(ladder.begin(), ladder.end(), size), ladder.end()) << size;
    }
}

// Each size tried lays the whole text out again; a panel's worth of text that fits only at the smallest
// size must not be laid out at every one of the fifty sizes on the way down.
TEST(ShrinkToFit, ALongTextIsLaidOutAtAFewSizesOnly) {
    const std::string text(4096, 'x');
    size_t laidOutBytes = 0;
    class CostEngine : public NyTextMeasurer {
      public:
        explicit CostEngine(size_t &bytes) : bytes(bytes) {}
        NyTextLines LayOut(const std::string &t, int size, int) override {
            bytes += t.size();
            return Lines({t.substr(0, 40)}, size > 7 ? 10000 : 10);
        }
        size_t &bytes;
    } engine(laidOutBytes);
    const NyFitResult fit = ShrinkToFit(engine, DesignArea(), text, 96, 0, true, 0);
    EXPECT_EQ(fit.fontSize, 7);
    // Bisection over 54 sizes needs 6 layouts, the final measurement one more.
    EXPECT_LE(laidOutBytes, 8 * text.size());
}

// A text whose every layout is slow (thousands of characters, each script a font search): the fit stops
// laying out once its time is spent and keeps the best size found so far, which fits the panel and is
// the one laid out last, so the panel shows what was measured.
struct SlowFitCase {
    const char *label;
    std::string text;
    std::function<NyTextLines(int size)> layout;
    int unboundedSize; // where the fit ends with all the time it wants
};

void PrintTo(const SlowFitCase &c, std::ostream *out) {
    *out << c.label;
}

class SlowLayouts : public ::testing::TestWithParam<SlowFitCase> {};

TEST_P(SlowLayouts, StopAfterTheTimeBudgetAtASizeThatFits) {
    const SlowFitCase &c = GetParam();
    FakeEngine unbounded(c.layout);
    ASSERT_EQ(ShrinkToFit(unbounded, DesignArea(), c.text, 96, 0, true, 0).fontSize, c.unboundedSize);

    // Each layout takes 30 ms on the fit's clock (in a normal build: the budget's 3/8).
    constexpr auto kLayoutTime = kFitTimeBudget * 3 / 8;
    std::chrono::steady_clock::time_point now{};
    FakeEngine engine([&](int size) {
        now += kLayoutTime;
        return c.layout(size);
    });
    const NyFitResult fit = ShrinkToFit(engine, DesignArea(), c.text, 96, 0, true, 0, [&] { return now; });

    // The first layout (the budget starts after it), layouts until the budget is spent, and one more at
    // the size chosen.
    const size_t bound = static_cast<size_t>(kFitTimeBudget / kLayoutTime) + 3;
    EXPECT_LE(engine.sizes.size(), bound);
    EXPECT_LT(engine.sizes.size(), unbounded.sizes.size());
    ASSERT_FALSE(engine.sizes.empty());
    EXPECT_EQ(engine.sizes.back(), fit.fontSize);
    // The block fits the panel at that size (only the word-break test may have wanted a smaller one).
    bool noWordTest = false;
    EXPECT_FALSE(
        MeasureText(DesignArea(), c.layout(fit.fontSize), 0, c.text, fit.fontSize, noWordTest).tooBig)
        << fit.fontSize;
}

const SlowFitCase kSlowFitCases[] = {
    // Bisection over 54 sizes: seven layouts with all the time in the world.
    {"a block that fits from size 20 down", kLongLine,
     [](int size) { return Lines({kLongLine}, size > 20 ? 10000 : 10); }, 20},
    // The word-break test walks down from 96 one step at a time: 30 layouts.
    {"a broken word that is whole from 40 down", "ELEPHANT", BrokenAbove(40), 38},
};

INSTANTIATE_TEST_SUITE_P(Cases, SlowLayouts, ::testing::ValuesIn(kSlowFitCases),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

// What the budget does not count, so that an ordinary text is never made smaller by it: the first
// layout, which carries the one-time costs of a font's first use, and time in which the fit does no work
// (a machine busy with other programs).
TEST(ShrinkToFit, TheFirstLayoutAndTimeWithoutWorkAreNotCounted) {
    const SlowFitCase &c = kSlowFitCases[0];
    FakeEngine unbounded(c.layout);
    ASSERT_EQ(ShrinkToFit(unbounded, DesignArea(), c.text, 96, 0, true, 0).fontSize, c.unboundedSize);

    std::chrono::steady_clock::time_point now{};
    bool first = true;
    FakeEngine firstCostly([&](int size) {
        now += first ? std::chrono::seconds(1) : std::chrono::milliseconds(1);
        first = false;
        return c.layout(size);
    });
    EXPECT_EQ(ShrinkToFit(firstCostly, DesignArea(), c.text, 96, 0, true, 0, [&] { return now; }).fontSize,
              c.unboundedSize);
    EXPECT_EQ(firstCostly.sizes, unbounded.sizes);

    // The layouts wait longer than the whole budget (of a normal build) without working: the default
    // clock is the thread's processor time.
    FakeEngine waiting([&](int size) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return c.layout(size);
    });
    EXPECT_EQ(ShrinkToFit(waiting, DesignArea(), c.text, 96, 0, true, 0).fontSize, c.unboundedSize);
    EXPECT_EQ(waiting.sizes, unbounded.sizes);
}

TEST(ShrinkToFit, CentresWithTheLastMeasurement) {
    // Two lines of 100 with leading 5: block 205, heightNeeded 82 + 205 = 287.
    FakeEngine engine([](int) {
        NyTextLines layout = Lines({kLongLine, kLongLine}, 100);
        layout.externalLeading = 5;
        return layout;
    });
    NyFitResult fit = ShrinkToFit(engine, DesignArea(), kLongLine, 40, 0, true, 0);
    EXPECT_EQ(fit.heightNeeded, 287);
    EXPECT_EQ(fit.topMarginIncrease, (624 - 287) / 2);

    fit = ShrinkToFit(engine, DesignArea(), kLongLine, 40, 0, false, 0);
    EXPECT_EQ(fit.topMarginIncrease, 0);
}

TEST(ShrinkToFit, EngineHeightRequestOutweighsTheLineFormula) {
    FakeEngine engine([](int) {
        NyTextLines layout = Lines({kLongLine}, 100);
        layout.requestedHeight = 150;
        return layout;
    });
    const NyFitResult fit = ShrinkToFit(engine, DesignArea(), kLongLine, 40, 0, true, 0);
    EXPECT_EQ(fit.requestedHeight, 150);
    EXPECT_EQ(fit.heightNeeded, 82 + 150);
}

// ----- one measurement -----------------------------------------------------------------------------------

struct MeasureCase {
    const char *label;
    NyTextLines layout;
    int requestedHeight;
    std::string text;
    int fontSize;
    bool checkWords;
    bool tooBig;
    int heightNeeded;
    int widthNeeded;
    bool checkWordsAfter;
};

NyTextLines WithExtras(NyTextLines layout, int leading, int edgeW, int edgeH) {
    layout.externalLeading = leading;
    layout.edgeWidth = edgeW;
    layout.edgeHeight = edgeH;
    return layout;
}

// The area is 868 by 624 with margins 57 and 41: text may be 624 - 82 - 20 = 522 high, 754 wide.
const MeasureCase kMeasureCases[] = {
    {"three lines with leading and edges",
     WithExtras(Lines({kLongLine, kLongLine, kLongLine}, 100, 300), 4, 6, 8), 0, kLongLine, 40, true, false,
     82 + 300 + 8 + 8, 114 + 300 + 6, true},
    {"block exactly as high as allowed fits", Lines({kLongLine}, 522), 0, kLongLine, 40, true, false,
     82 + 522, 214, true},
    {"one pixel higher is too big", Lines({kLongLine}, 523), 0, kLongLine, 40, true, true, 82 + 523, 214,
     true},
    {"widest line exactly as wide as allowed fits", Lines({kLongLine}, 10, 754), 0, kLongLine, 40, true,
     false, 92, 868, true},
    {"one pixel wider is too big", Lines({kLongLine}, 10, 755), 0, kLongLine, 40, true, true, 92, 869, true},
    {"a larger height request replaces the line formula", Lines({kLongLine}, 10), 50, kLongLine, 40, true,
     false, 132, 214, true},
    {"a smaller height request is ignored", Lines({kLongLine}, 10), 5, kLongLine, 40, true, false, 92, 214,
     true},
    {"an empty text is too big once, like a single word", Lines({""}, 10, 0), 0, "", 40, true, true, 92, 114,
     false},
    // The word-break test: L = 8.
    {"a broken word is too big and keeps the test on", Lines({"ELEPH", "ANT"}, 10), 0, "ELEPHANT", 11, true,
     true, 82 + 20, 214, true},
    {"a whole word standing alone is too big and ends the test", Lines({"ELEPHANT"}, 10), 0, "ELEPHANT", 11,
     true, true, 92, 214, false},
    {"the test is off", Lines({"ELEPH", "ANT"}, 10), 0, "ELEPHANT", 40, false, false, 102, 214, false},
    {"size 10 passes the test", Lines({"ELEPH", "ANT"}, 10), 0, "ELEPHANT", 10, true, false, 102, 214, true},
    {"lines of L + 8 characters pass", Lines({"ABC DEF GHI"}, 10), 0, "ABC DEF GHI", 40, true, false, 92, 214,
     true},
    {"lines of L + 7 characters do not", Lines({"ABC DEF GH"}, 10), 0, "ABC DEF GH", 40, true, true, 92, 214,
     false},
    // "a" and seven accented letters: 8 characters (15 bytes), fewer than L + 8 = 9.
    {"line length counts characters, not bytes",
     Lines({"a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}, 10), 0, "a", 40, true, true, 92,
     214, false},
};

TEST(MeasureText, Table) {
    for (const MeasureCase &c : kMeasureCases) {
        SCOPED_TRACE(c.label);
        bool checkWords = c.checkWords;
        const NyMeasure m =
            MeasureText(DesignArea(), c.layout, c.requestedHeight, c.text, c.fontSize, checkWords);
        EXPECT_EQ(m.tooBig, c.tooBig);
        EXPECT_EQ(m.heightNeeded, c.heightNeeded);
        EXPECT_EQ(m.widthNeeded, c.widthNeeded);
        EXPECT_EQ(checkWords, c.checkWordsAfter);
    }
}

TEST(MeasureText, NarrowAreaNeedsAtLeast30Pixels) {
    const NyFitArea area{29, 624, NyMargins{}};
    bool checkWords = false;
    const NyMeasure m = MeasureText(area, Lines({"I"}, 10, 5), 0, "I", 40, checkWords);
    EXPECT_EQ(m.widthNeeded, 30);
    EXPECT_TRUE(m.tooBig);
}

// ----- the small pieces ----------------------------------------------------------------------------------

TEST(LongestWordLength, Table) {
    const struct {
        std::string text;
        int expected;
    } cases[] = {
        {"", 0},
        {"HELLO", 5},
        {"a bb ccc", 3},
        {"  spaced   out  ", 6},
        {"d\xC3\xA9j\xC3\xA0", 1}, // déjà: every byte of é and à ends a word
        {"caf\xC3\xA9s", 3},
        {"tab\there", 4},
        {"ONE\r\nTWO!", 4},
        {std::string("x\x1Ay"), 1}, // 26 ends a word
        {std::string("x\x1By"), 3}, // 27 does not
        {std::string("ab\x7F"
                     "cd"),
         5}, // 127 is a word character
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LongestWordLength(c.text), c.expected);
    }
}

TEST(NormaliseLineBreaks, CrLfIsOneBreak) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"ONE\r\nTWO", "ONE\nTWO"},   {"ONE\nTWO", "ONE\nTWO"},
        {"ONE\rTWO", "ONE\nTWO"},     {"ONE\r\n\r\nTWO", "ONE\n\nTWO"},
        {"ONE\n\rTWO", "ONE\n\nTWO"}, {"END\r", "END\n"},
        {"\r\r\n", "\n\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NormaliseLineBreaks(c.text), c.expected) << c.text;
}

TEST(LimitQuoteText, KeepsAtMost63000CharactersWithoutCuttingOne) {
    EXPECT_EQ(LimitQuoteText(std::string(kQuoteMaxChars, 'a')).size(), size_t(kQuoteMaxChars));
    EXPECT_EQ(LimitQuoteText(std::string(kQuoteMaxChars + 1, 'a')).size(), size_t(kQuoteMaxChars));

    std::string accents;
    for (int i = 0; i <= kQuoteMaxChars; ++i)
        accents += "\xC3\xA9";
    const std::string limited = LimitQuoteText(accents);
    EXPECT_EQ(limited.size(), size_t(2 * kQuoteMaxChars));
    EXPECT_EQ(Utf8Length(limited), kQuoteMaxChars);
}

TEST(CentringTopIncrease, Table) {
    const struct {
        int clientHeight, heightNeeded, raisePercent, expected;
    } cases[] = {
        {624, 200, 0, 212},                   // exactly in the middle
        {801, 201, 33, 201},                  // spare 300 less trunc(0.33 * 300) = 99
        {801, 200, 33, 201},                  // spare 300 (300.5 truncated)
        {1000, 0, 33, 335},                   // spare 500 less 165
        {1000, 0, 100, 0},                    // raised all the way up
        {1000, 0, 101, 0},                    // an out-of-range percent leaves the margin alone
        {1000, 0, -1, 0},    {100, 98, 0, 1}, // one spare pixel
        {100, 99, 0, 0},                      // half a pixel is none
        {100, 200, 0, 0},                     // too big: no change, never a negative margin
    };
    for (const auto &c : cases)
        EXPECT_EQ(CentringTopIncrease(c.clientHeight, c.heightNeeded, c.raisePercent), c.expected)
            << c.clientHeight << " " << c.heightNeeded << " " << c.raisePercent;
}

TEST(RaisePercentForHeight, Above800Only) {
    EXPECT_EQ(RaisePercentForHeight(800), 0);
    EXPECT_EQ(RaisePercentForHeight(801), 33);
}

TEST(QuoteMargins, FifteenthsOfTheSides) {
    const NyMargins m = QuoteMargins(868, 624);
    EXPECT_EQ(m.left, 57);
    EXPECT_EQ(m.right, 57);
    EXPECT_EQ(m.top, 41);
    EXPECT_EQ(m.bottom, 41);
    const NyMargins small = QuoteMargins(14, 29);
    EXPECT_EQ(small.left, 0);
    EXPECT_EQ(small.top, 1);
}

TEST(ScaleFontSizePercent, Table) {
    const struct {
        int size, percent, expected;
    } cases[] = {
        {96, 0, 96},  {96, -3, 96}, {96, 50, 48}, {96, 100, 96},
        {95, 33, 31}, {96, 5, 7},   {7, 50, 7},   {20, 150, 30},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScaleFontSizePercent(c.size, c.percent), c.expected) << c.size << " " << c.percent;
}

TEST(FontPixelsForSize, PointsAt96PixelsPerInch) {
    // The option fonts' saved pairs: size 120 is height 160, 112 is 149, 96 is 128.
    EXPECT_EQ(FontPixelsForSize(120), 160);
    EXPECT_EQ(FontPixelsForSize(112), 149);
    EXPECT_EQ(FontPixelsForSize(96), 128);
    EXPECT_EQ(FontPixelsForSize(7), 9);
    EXPECT_EQ(FontPixelsForSize(0), 1);
}

} // namespace
