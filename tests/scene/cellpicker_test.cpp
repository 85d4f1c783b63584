#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/nyrandom.h"
#include "scene/multimonmanager.h"

namespace {

// ----- scoring -----------------------------------------------------------------------------------------

struct Request {
    bool singleCellOnly = false;
    bool noEvenSpanAcrossMonitors = false;
    bool allowUnequal = true;
    bool allowSpanMonitors = true;
    bool requireFullMonitor = false;
    int minW = 0, maxW = 100000, minH = 0, maxH = 100000, minRatio = 0, maxRatio = 100000;
    bool pickClosest = false;
};

struct CellShape {
    int width = 1920, height = 1080, hspan = 1, vspan = 1, singlemonid = 0;
    bool unequal = false, fullmonitor = false;
};

NyVMonitor MakeCell(const CellShape &s) {
    NyVMonitor m;
    m.Set(0, 0, s.width, s.height, s.hspan, s.vspan, s.unequal, s.singlemonid, s.fullmonitor);
    return m;
}

int Score(const NyVMonitor &cell, const Request &r) {
    return nyscene_detail::CellMismatchScore(cell, r.singleCellOnly, r.noEvenSpanAcrossMonitors,
                                             r.allowUnequal, r.allowSpanMonitors, r.requireFullMonitor,
                                             r.minW, r.maxW, r.minH, r.maxH, r.minRatio, r.maxRatio);
}

struct ScoreCase {
    const char *label;
    CellShape cell;
    Request request;
    int score;
};

void PrintTo(const ScoreCase &c, std::ostream *os) {
    *os << c.label;
}

class ScoreTest : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(ScoreTest, CountsBrokenConstraints) {
    EXPECT_EQ(Score(MakeCell(GetParam().cell), GetParam().request), GetParam().score);
}

const ScoreCase kScoreCases[] = {
    {"PlainCellNoConstraints", {}, {}, 0},
    {"SingleCellOnlyMerged", {.hspan = 2}, {.singleCellOnly = true}, 1},
    {"SingleCellOnlyVerticalMerge", {.vspan = 3}, {.singleCellOnly = true}, 1},
    {"SingleCellOnlySingle", {}, {.singleCellOnly = true}, 0},
    {"EvenSpanAcrossMonitors", {.hspan = 2, .singlemonid = -1}, {.noEvenSpanAcrossMonitors = true}, 1},
    {"EvenVSpanAcrossMonitors",
     {.hspan = 3, .vspan = 2, .singlemonid = -1},
     {.noEvenSpanAcrossMonitors = true},
     1},
    {"EvenSpanOnOneMonitor", {.hspan = 2, .singlemonid = 0}, {.noEvenSpanAcrossMonitors = true}, 0},
    {"OddSpanAcrossMonitors", {.hspan = 3, .singlemonid = -1}, {.noEvenSpanAcrossMonitors = true}, 0},
    {"UnequalNotAllowed", {.unequal = true}, {.allowUnequal = false}, 1},
    {"UnequalAllowed", {.unequal = true}, {}, 0},
    {"SpanMonitorsCostsTwo", {.singlemonid = -1}, {.allowSpanMonitors = false}, 2},
    {"SpanMonitorsOnOneMonitor", {.singlemonid = 3}, {.allowSpanMonitors = false}, 0},
    {"RequireFullMonitorMissing", {}, {.requireFullMonitor = true}, 1},
    {"RequireFullMonitorMet", {.fullmonitor = true}, {.requireFullMonitor = true}, 0},
    {"WidthExactlyMin", {.width = 640}, {.minW = 640}, 0},
    {"WidthBelowMin", {.width = 639}, {.minW = 640}, 1},
    {"WidthExactlyMax", {.width = 640}, {.maxW = 640}, 0},
    {"WidthAboveMax", {.width = 641}, {.maxW = 640}, 1},
    {"HeightExactlyMin", {.height = 480}, {.minH = 480}, 0},
    {"HeightBelowMin", {.height = 479}, {.minH = 480}, 1},
    {"HeightExactlyMax", {.height = 480}, {.maxH = 480}, 0},
    {"HeightAboveMax", {.height = 481}, {.maxH = 480}, 1},
    {"RatioExactlyMin", {.width = 1920, .height = 1080}, {.minRatio = 177}, 0},
    {"RatioBelowMin", {.width = 1920, .height = 1080}, {.minRatio = 178}, 1},
    {"RatioExactlyMax", {.width = 1920, .height = 1080}, {.maxRatio = 177}, 0},
    {"RatioAboveMax", {.width = 1920, .height = 1080}, {.maxRatio = 176}, 1},
    {"HeightZeroHasRatioZero", {.width = 500, .height = 0}, {.minRatio = 1}, 1},
    {"EverythingBroken",
     {.width = 10, .height = 0, .hspan = 2, .singlemonid = -1, .unequal = true},
     {.singleCellOnly = true,
      .noEvenSpanAcrossMonitors = true,
      .allowUnequal = false,
      .allowSpanMonitors = false,
      .requireFullMonitor = true,
      .minW = 20,
      .minH = 5,
      .minRatio = 50},
     // single 1, even span 1, unequal 1, spanning 2, full 1, width 1, height 1, ratio 1
     9},
    {"AboveAllMaxima", {.width = 2000, .height = 100}, {.maxW = 1999, .maxH = 99, .maxRatio = 1999}, 3},
};

INSTANTIATE_TEST_SUITE_P(Picker, ScoreTest, ::testing::ValuesIn(kScoreCases),
                         [](const auto &info) { return std::string(info.param.label); });

// ----- picking -----------------------------------------------------------------------------------------

// A scripted draw: answers the queued values in turn and records the ranges it was asked for.
struct ScriptedDraw {
    std::deque<int> answers;
    std::vector<std::pair<int, int>> asked;
};

NyRangeDraw Script(ScriptedDraw &script) {
    return [&script](int lo, int hi) {
        script.asked.emplace_back(lo, hi);
        if (script.answers.empty())
            return lo;
        const int v = script.answers.front();
        script.answers.pop_front();
        return v;
    };
}

NyVMonitor *Pick(NyVMonitorManager &mgr, const Request &r) {
    return mgr.pick_RandomAvailableMonitor(r.singleCellOnly, r.noEvenSpanAcrossMonitors, r.allowUnequal,
                                           r.allowSpanMonitors, r.requireFullMonitor, r.minW, r.maxW, r.minH,
                                           r.maxH, r.minRatio, r.maxRatio, r.pickClosest);
}

// Cells 100 pixels high on one row, each as wide as given, on monitor 0.
NyVMonitorManager Row(const std::vector<int> &widths) {
    NyVMonitorManager mgr;
    int left = 0;
    for (int w : widths) {
        mgr.AddMonitorCell(left, 0, w, 100, 1, 1, false, 0, false, "");
        left += w;
    }
    return mgr;
}

int IndexOf(NyVMonitorManager &mgr, const NyVMonitor *cell) {
    for (int i = 0; i < mgr.GetCount(); ++i)
        if (&mgr.GetMonitor(i) == cell)
            return i;
    return -1;
}

// The name of the picked cell, or "none".
std::string PickedName(NyVMonitorManager &mgr, const Request &r) {
    const NyVMonitor *cell = Pick(mgr, r);
    return cell == nullptr ? "none" : cell->GetName();
}

Request Closest() {
    Request r;
    r.pickClosest = true;
    return r;
}

TEST(PickerTest, EmptyListYieldsNone) {
    NyVMonitorManager mgr;
    EXPECT_EQ(Pick(mgr, {}), nullptr);
    EXPECT_EQ(Pick(mgr, Closest()), nullptr);
}

TEST(PickerTest, AllCellsInUseYieldNoneEvenWithClosest) {
    NyVMonitorManager mgr = Row({100, 200, 300});
    mgr.GetMonitor(0).SetUsageMark(1, 1);
    mgr.GetMonitor(1).SetUsageMark(0, 1);
    mgr.GetMonitor(2).SetUsageMark(1, -4); // any non-zero value counts
    Request r = Closest();
    EXPECT_EQ(Pick(mgr, r), nullptr);
    r.minW = 150; // now cells break constraints too
    EXPECT_EQ(Pick(mgr, r), nullptr);
}

TEST(PickerTest, MarksTwoToNineDoNotCountAsUse) {
    NyVMonitorManager mgr = Row({100});
    for (int k = 2; k < NyVMonitor::kUsageMarkCount; ++k)
        mgr.GetMonitor(0).SetUsageMark(k, 1);
    EXPECT_EQ(Pick(mgr, {}), &mgr.GetMonitor(0));
}

TEST(PickerTest, DrawsAmongFreePerfectCellsInListOrder) {
    NyVMonitorManager mgr = Row({100, 200, 300, 400, 500, 600});
    mgr.GetMonitor(1).SetUsageMark(1, 1);
    mgr.GetMonitor(4).SetUsageMark(0, 1);
    // Candidates in order: 0, 2, 3, 5 (1 and 4 are in use).
    const int expected[] = {0, 2, 3, 5};
    for (int k = 0; k < 4; ++k) {
        ScriptedDraw script;
        script.answers = {k};
        mgr.SetRandomSource(Script(script));
        EXPECT_EQ(IndexOf(mgr, Pick(mgr, {})), expected[k]) << k;
        EXPECT_EQ(script.asked, (std::vector<std::pair<int, int>>{{0, 3}}));
    }
}

TEST(PickerTest, SingleCandidateAlwaysReturned) {
    NyVMonitorManager mgr = Row({100, 639, 100});
    Request r;
    r.minW = 600;
    ScriptedDraw script;
    mgr.SetRandomSource(Script(script));
    EXPECT_EQ(IndexOf(mgr, Pick(mgr, r)), 1);
    EXPECT_EQ(script.asked, (std::vector<std::pair<int, int>>{{0, 0}}));
}

TEST(PickerTest, NoCandidateNoDraw) {
    NyVMonitorManager mgr = Row({100, 100});
    Request r = Closest();
    r.minW = 101;
    ScriptedDraw script;
    mgr.SetRandomSource(Script(script));
    EXPECT_EQ(IndexOf(mgr, Pick(mgr, r)), 0);
    EXPECT_TRUE(script.asked.empty());
}

// Every 15-bit draw once: the exact share of each candidate under the rounding of RandomInRange.
std::vector<int> ShareOverAllDraws(NyVMonitorManager &mgr) {
    std::vector<int> counts(static_cast<size_t>(mgr.GetCount()), 0);
    int r = 0;
    mgr.SetRandomSource([&r](int lo, int hi) { return RandomInRangeFromDraw(lo, hi, r); });
    for (r = 0; r < 32768; ++r) {
        const int i = IndexOf(mgr, Pick(mgr, {}));
        if (i >= 0)
            ++counts[static_cast<size_t>(i)];
    }
    return counts;
}

TEST(PickerTest, TwoCandidatesComeHalfTheTimeEach) {
    NyVMonitorManager mgr = Row({100, 100});
    EXPECT_EQ(ShareOverAllDraws(mgr), std::vector<int>({16384, 16384}));
}

TEST(PickerTest, ThreeCandidatesEndsGetHalfWeight) {
    NyVMonitorManager mgr = Row({100, 100, 100});
    EXPECT_EQ(ShareOverAllDraws(mgr), std::vector<int>({8192, 16384, 8192}));
}

TEST(PickerTest, DefaultSourceIsRandomInRange) {
    NyVMonitorManager mgr = Row({100, 100, 100});
    mgr.SetRandomSource(nullptr);
    RandomSeed(7);
    std::vector<int> picked;
    for (int k = 0; k < 20; ++k)
        picked.push_back(IndexOf(mgr, Pick(mgr, {})));
    RandomSeed(7);
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(picked[static_cast<size_t>(k)], RandomInRange(0, 2)) << k;
}

// ----- the closest-cell fallback -----------------------------------------------------------------------

TEST(ClosestTest, FirstFreeCellWithSmallestPositiveScore) {
    // A breaks width and height (2), B and C break width only (1).
    NyVMonitorManager mgr;
    mgr.AddMonitorCell(0, 0, 50, 50, 1, 1, false, 0, false, "A");
    mgr.AddMonitorCell(50, 0, 50, 100, 1, 1, false, 0, false, "B");
    mgr.AddMonitorCell(100, 0, 50, 100, 1, 1, false, 0, false, "C");
    Request r = Closest();
    r.minW = 60;
    r.minH = 100;
    EXPECT_EQ(PickedName(mgr, r), "B");
}

TEST(ClosestTest, UsedCellIsNeverTheClosest) {
    NyVMonitorManager mgr;
    mgr.AddMonitorCell(0, 0, 59, 100, 1, 1, false, 0, false, "near but used");
    mgr.AddMonitorCell(59, 0, 30, 30, 1, 1, false, 0, false, "far");
    mgr.GetMonitor(0).SetUsageMark(1, 1);
    Request r = Closest();
    r.minW = 60;
    r.minH = 100;
    EXPECT_EQ(PickedName(mgr, r), "far");
}

TEST(ClosestTest, WithheldWithoutPickClosest) {
    NyVMonitorManager mgr = Row({100});
    Request r;
    r.minW = 101;
    EXPECT_EQ(Pick(mgr, r), nullptr);
}

TEST(ClosestTest, WithheldWhenAPerfectCellIsInUse) {
    NyVMonitorManager mgr = Row({200, 100});
    mgr.GetMonitor(0).SetUsageMark(1, 1);
    Request r = Closest();
    r.minW = 150;
    EXPECT_EQ(Pick(mgr, r), nullptr);
    // Once the perfect cell is free again it is the answer, not the fallback.
    mgr.MarkMonitorUsage(1, 0, nullptr, true);
    EXPECT_EQ(IndexOf(mgr, Pick(mgr, r)), 0);
}

TEST(ClosestTest, SpanningMonitorsLosesToSlightlyNarrowCell) {
    NyVMonitorManager mgr;
    // Listed first and meets every size limit, but spans two monitors (2).
    mgr.AddMonitorCell(0, 0, 3840, 1080, 2, 1, false, -1, false, "across");
    // One pixel too narrow (1).
    mgr.AddMonitorCell(0, 0, 639, 540, 1, 1, false, 0, false, "grid");
    Request r = Closest();
    r.allowSpanMonitors = false;
    r.minW = 640;
    EXPECT_EQ(PickedName(mgr, r), "grid");
}

TEST(ClosestTest, PerfectFreeCellBeatsFallback) {
    NyVMonitorManager mgr = Row({50, 100});
    Request r = Closest();
    r.minW = 100;
    EXPECT_EQ(IndexOf(mgr, Pick(mgr, r)), 1);
}

// ----- picking while a screen fills --------------------------------------------------------------------

TEST(PickerTest, PlacedPanelsUseUpOverlappingCells) {
    NyVMonitorManager mgr;
    mgr.SplitMonitorIntoGrid(false, 0, 0, 1920, 1080, 2, 2, 0, "");
    mgr.MergeAdjacentCells();
    mgr.SetRandomSource([](int, int hi) { return hi; });
    Request r; // any cell
    std::vector<int> placed;
    for (int k = 0; k < 10; ++k) {
        NyVMonitor *cell = Pick(mgr, r);
        if (cell == nullptr)
            break;
        placed.push_back(IndexOf(mgr, cell));
        mgr.MarkMonitorUsage(1, 1, cell, true);
    }
    ASSERT_FALSE(placed.empty());
    // No two placed cells share a pixel, and together they leave no cell free.
    for (size_t a = 0; a < placed.size(); ++a)
        for (size_t b = a + 1; b < placed.size(); ++b)
            EXPECT_FALSE(mgr.GetMonitor(placed[a]).Overlaps(&mgr.GetMonitor(placed[b])));
    for (int i = 0; i < mgr.GetCount(); ++i)
        EXPECT_NE(mgr.GetMonitor(i).GetUsageMark(1), 0) << i;
}

} // namespace
