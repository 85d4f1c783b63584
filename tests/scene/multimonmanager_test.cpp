#include <array>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "scene/multimonmanager.h"
#include "tests/scene/cell_dump.h"

using scenetest::Cell;
using scenetest::Cells;
using scenetest::CellValue;
using scenetest::ValueOf;

namespace {

// ----- grid split --------------------------------------------------------------------------------------

struct SplitCase {
    const char *label;
    bool noFullCell;
    int left, top, width, height, columns, rows;
    std::vector<CellValue> expected;
};

SplitCase Split(const char *label, bool noFullCell, std::array<int, 4> rect, int columns, int rows,
                std::vector<CellValue> expected) {
    return SplitCase{label, noFullCell,         rect[0], rect[1], rect[2], rect[3], columns,
                     rows,  std::move(expected)};
}

void PrintTo(const SplitCase &c, std::ostream *os) {
    *os << c.label;
}

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, AppendsFullCellThenGridColumnByColumn) {
    const SplitCase &c = GetParam();
    NyVMonitorManager mgr;
    mgr.SplitMonitorIntoGrid(c.noFullCell, c.left, c.top, c.width, c.height, c.columns, c.rows, 4, "tile");
    // The cases leave the monitor and the name to this test.
    std::vector<CellValue> expected = c.expected;
    for (CellValue &e : expected) {
        e.singlemonid = 4;
        e.name = "tile";
    }
    EXPECT_EQ(Cells(mgr), expected);
}

const SplitCase kSplitCases[] = {
    Split("ThreeByTwo", false, {0, 0, 1920, 1080}, 3, 2,
          {Cell(0, 0, 1920, 1080, 1, 1, 0, false, true), Cell(0, 0, 640, 540, 1, 1, 0),
           Cell(0, 540, 640, 540, 1, 1, 0), Cell(640, 0, 640, 540, 1, 1, 0),
           Cell(640, 540, 640, 540, 1, 1, 0), Cell(1280, 0, 640, 540, 1, 1, 0),
           Cell(1280, 540, 640, 540, 1, 1, 0)}),
    Split("NoFullCellOffset", true, {100, -50, 800, 600}, 2, 1,
          {Cell(100, -50, 400, 600, 1, 1, 0), Cell(500, -50, 400, 600, 1, 1, 0)}),
    // 1920 / 7 = 274: the last grid cell ends at 1917, leaving two pixel columns to the full cell only.
    Split("SevenColumnsLeaveRemainder", false, {0, 0, 1920, 100}, 7, 1,
          {Cell(0, 0, 1920, 100, 1, 1, 0, false, true), Cell(0, 0, 274, 100, 1, 1, 0),
           Cell(274, 0, 274, 100, 1, 1, 0), Cell(548, 0, 274, 100, 1, 1, 0), Cell(822, 0, 274, 100, 1, 1, 0),
           Cell(1096, 0, 274, 100, 1, 1, 0), Cell(1370, 0, 274, 100, 1, 1, 0),
           Cell(1644, 0, 274, 100, 1, 1, 0)}),
    // The same rectangle twice: once as the whole monitor, once as its only grid cell.
    Split("OneByOneTwice", false, {0, 0, 1280, 1024}, 1, 1,
          {Cell(0, 0, 1280, 1024, 1, 1, 0, false, true), Cell(0, 0, 1280, 1024, 1, 1, 0)}),
    // Counts below 1 would divide by zero; they mean "not split".
    Split("ZeroColumnsAndRows", false, {0, 0, 1920, 1080}, 0, 0,
          {Cell(0, 0, 1920, 1080, 1, 1, 0, false, true), Cell(0, 0, 1920, 1080, 1, 1, 0)}),
    Split("NegativeColumns", true, {0, 0, 1920, 1080}, -3, 2,
          {Cell(0, 0, 1920, 540, 1, 1, 0), Cell(0, 540, 1920, 540, 1, 1, 0)}),
    Split("ZeroRows", true, {0, 0, 1920, 1080}, 2, 0,
          {Cell(0, 0, 960, 1080, 1, 1, 0), Cell(960, 0, 960, 1080, 1, 1, 0)}),
};

INSTANTIATE_TEST_SUITE_P(Cells, SplitTest, ::testing::ValuesIn(kSplitCases),
                         [](const auto &info) { return std::string(info.param.label); });

// ----- the cell record ---------------------------------------------------------------------------------

TEST(NyVMonitorTest, NewCellHasNoNameAndNoMarks) {
    NyVMonitor m;
    m.Set(1, 2, 3, 4, 5, 6, true, 7, true);
    EXPECT_EQ(ValueOf(m), Cell(1, 2, 3, 4, 5, 6, 7, true, true));
}

TEST(NyVMonitorTest, GetInfoCopiesFieldsAndAnswersFullMonitor) {
    NyVMonitor m;
    m.Set(10, 20, 30, 40, 2, 3, false, 1, false);
    int l = 0, t = 0, w = 0, h = 0, hs = 0, vs = 0, mon = 0;
    bool full = true;
    EXPECT_FALSE(m.GetInfo(l, t, w, h, hs, vs, mon, full));
    EXPECT_EQ(std::vector<int>({l, t, w, h, hs, vs, mon}), std::vector<int>({10, 20, 30, 40, 2, 3, 1}));
    EXPECT_FALSE(full);
    m.Set(10, 20, 30, 40, 2, 3, false, 1, true);
    EXPECT_TRUE(m.GetInfo(l, t, w, h, hs, vs, mon, full));
    EXPECT_TRUE(full);
}

TEST(NyVMonitorTest, SetKeepsNameAndMarks) {
    NyVMonitor m;
    m.SetName("left screen");
    m.SetUsageMark(1, 1);
    m.SetUsageMark(9, 7);
    m.Set(0, 0, 10, 10, 1, 1, false, 0, false);
    EXPECT_EQ(m.GetName(), "left screen");
    EXPECT_EQ(m.GetUsageMark(1), 1);
    EXPECT_EQ(m.GetUsageMark(9), 7);
    m.ClearUsageMarks();
    for (int k = 0; k < NyVMonitor::kUsageMarkCount; ++k)
        EXPECT_EQ(m.GetUsageMark(k), 0) << k;
}

struct OverlapCase {
    const char *label;
    int a[4];
    int b[4];
    bool overlaps;
};

void PrintTo(const OverlapCase &c, std::ostream *os) {
    *os << c.label;
}

class OverlapTest : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(OverlapTest, SharesAPixelBothWays) {
    const OverlapCase &c = GetParam();
    NyVMonitor a, b;
    a.Set(c.a[0], c.a[1], c.a[2], c.a[3], 1, 1, false, 0, false);
    b.Set(c.b[0], c.b[1], c.b[2], c.b[3], 1, 1, false, 0, false);
    EXPECT_EQ(a.Overlaps(&b), c.overlaps);
    EXPECT_EQ(b.Overlaps(&a), c.overlaps);
}

const OverlapCase kOverlapCases[] = {
    {"TouchingSideBySide", {0, 0, 100, 100}, {100, 0, 100, 100}, false},
    {"TouchingStacked", {0, 0, 100, 100}, {0, 100, 100, 100}, false},
    {"TouchingAtCorner", {0, 0, 100, 100}, {100, 100, 10, 10}, false},
    {"SharingCornerPixel", {0, 0, 100, 100}, {99, 99, 10, 10}, true},
    {"Contained", {0, 0, 1920, 1080}, {640, 540, 640, 540}, true},
    {"SameRect", {5, 5, 10, 10}, {5, 5, 10, 10}, true},
    {"Apart", {0, 0, 10, 10}, {50, 50, 10, 10}, false},
    {"NegativeCoordinates", {-1920, 0, 1920, 1080}, {-1, 1079, 5, 5}, true},
};

INSTANTIATE_TEST_SUITE_P(Cells, OverlapTest, ::testing::ValuesIn(kOverlapCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(NyVMonitorTest, OverlapsItselfButNotNone) {
    NyVMonitor m;
    m.Set(0, 0, 0, 0, 1, 1, false, 0, false); // even without a pixel
    EXPECT_TRUE(m.Overlaps(&m));
    EXPECT_FALSE(m.Overlaps(nullptr));
}

TEST(NyVMonitorTest, ShapeQueries) {
    NyVMonitor m;
    m.Set(10, 20, 30, 40, 1, 1, false, 2, false);
    EXPECT_TRUE(m.HasRect(10, 20, 30, 40));
    EXPECT_FALSE(m.HasRect(10, 20, 30, 41));
    EXPECT_FALSE(m.HasRect(11, 20, 30, 40));
    EXPECT_TRUE(m.IsSingleCell());
    EXPECT_FALSE(m.HasEvenSpan());
    EXPECT_TRUE(m.IsOnSingleMonitor());

    m.Set(10, 20, 30, 40, 3, 2, false, -1, false);
    EXPECT_FALSE(m.IsSingleCell());
    EXPECT_TRUE(m.HasEvenSpan());
    EXPECT_FALSE(m.IsOnSingleMonitor());

    m.Set(10, 20, 30, 40, 1, 3, false, 0, false);
    EXPECT_FALSE(m.IsSingleCell());
    EXPECT_FALSE(m.HasEvenSpan());
}

struct RatioCase {
    int width, height, percent;
};

void PrintTo(const RatioCase &c, std::ostream *os) {
    *os << c.width << "x" << c.height;
}

class RatioTest : public ::testing::TestWithParam<RatioCase> {};

TEST_P(RatioTest, TruncatedPercentOfWidthToHeight) {
    NyVMonitor m;
    m.Set(0, 0, GetParam().width, GetParam().height, 1, 1, false, 0, false);
    EXPECT_EQ(m.GetRatioPercent(), GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(Cells, RatioTest,
                         ::testing::Values(RatioCase{1920, 1080, 177}, RatioCase{1080, 1920, 56},
                                           RatioCase{100, 100, 100}, RatioCase{500, 0, 0}, RatioCase{0, 0, 0},
                                           RatioCase{0, 50, 0}));

// ----- the manager -------------------------------------------------------------------------------------

TEST(NyVMonitorManagerTest, AddAndClear) {
    NyVMonitorManager mgr;
    EXPECT_EQ(mgr.GetCount(), 0);
    mgr.AddMonitorCell(1, 2, 3, 4, 1, 1, true, 5, true, "a");
    mgr.AddMonitorCell(6, 7, 8, 9, 2, 1, false, -1, false, "");
    EXPECT_EQ(Cells(mgr), (std::vector<CellValue>{Cell(1, 2, 3, 4, 1, 1, 5, true, true, "a"),
                                                  Cell(6, 7, 8, 9, 2, 1, -1)}));
    mgr.Clear();
    EXPECT_EQ(mgr.GetCount(), 0);
}

TEST(NyVMonitorManagerTest, FindMonitorByRectAnswersFirstMatchOrNone) {
    NyVMonitorManager mgr;
    mgr.SplitMonitorIntoGrid(false, 0, 0, 1280, 1024, 1, 1, 0, "");
    EXPECT_EQ(mgr.FindMonitorByRect(0, 0, 1280, 1024), &mgr.GetMonitor(0));
    EXPECT_EQ(mgr.FindMonitorByRect(0, 0, 1280, 1023), nullptr);
    NyVMonitorManager empty;
    EXPECT_EQ(empty.FindMonitorByRect(0, 0, 0, 0), nullptr);
}

TEST(NyVMonitorManagerTest, OverlapsAnyMonitor) {
    NyVMonitorManager mgr;
    EXPECT_FALSE(mgr.OverlapsAnyMonitor(0, 0, 1920, 1080));
    mgr.AddMonitorCell(0, 0, 1920, 1080, 1, 1, false, 0, true, "");
    mgr.AddMonitorCell(1920, 0, 1280, 1024, 1, 1, false, 1, true, "");
    EXPECT_TRUE(mgr.OverlapsAnyMonitor(0, 0, 1920, 1080));   // a mirrored display
    EXPECT_TRUE(mgr.OverlapsAnyMonitor(3199, 1023, 10, 10)); // last pixel of the second
    EXPECT_FALSE(mgr.OverlapsAnyMonitor(0, 1080, 1920, 1080));
    EXPECT_FALSE(mgr.OverlapsAnyMonitor(3200, 0, 800, 600));
}

struct MarginCase {
    int in[4];
    int marginX, marginY;
    int out[4];
};

void PrintTo(const MarginCase &c, std::ostream *os) {
    *os << "margins " << c.marginX << ", " << c.marginY;
}

class MarginTest : public ::testing::TestWithParam<MarginCase> {};

TEST_P(MarginTest, ShrinksEachSideWithoutClamping) {
    const MarginCase &c = GetParam();
    int x = c.in[0], y = c.in[1], w = c.in[2], h = c.in[3];
    NyVMonitorManager::ApplyMonitorMargins(x, y, w, h, c.marginX, c.marginY);
    EXPECT_EQ(std::vector<int>({x, y, w, h}), std::vector<int>(c.out, c.out + 4));
}

INSTANTIATE_TEST_SUITE_P(Cells, MarginTest,
                         ::testing::Values(MarginCase{{0, 0, 1920, 1080}, 10, 20, {10, 20, 1900, 1040}},
                                           MarginCase{{0, 0, 1920, 1080}, -5, 0, {-5, 0, 1930, 1080}},
                                           MarginCase{{100, 100, 30, 30}, 20, 20, {120, 120, -10, -10}}));

// A 2 by 2 split of one monitor, merged: full cell, four grid cells, then the merged halves.
NyVMonitorManager MergedTwoByTwo() {
    NyVMonitorManager mgr;
    mgr.SplitMonitorIntoGrid(false, 0, 0, 1920, 1080, 2, 2, 0, "");
    mgr.MergeAdjacentCells();
    return mgr;
}

std::vector<int> CellsWithMark(const NyVMonitorManager &mgr, int markIndex, int value) {
    std::vector<int> out;
    for (int i = 0; i < mgr.GetCount(); ++i)
        if (mgr.GetMonitor(i).GetUsageMark(markIndex) == value)
            out.push_back(i);
    return out;
}

TEST(MarkMonitorUsageTest, MarksCellAndEverythingSharingAPixel) {
    NyVMonitorManager mgr = MergedTwoByTwo();
    ASSERT_EQ(mgr.GetCount(), 9);
    // 0 full, 1 (0,0) grid, 5 its column, 6 its row; 2, 3, 4, 7 and 8 only touch it or lie apart.
    mgr.MarkMonitorUsage(1, 1, &mgr.GetMonitor(1), true);
    EXPECT_EQ(CellsWithMark(mgr, 1, 1), std::vector<int>({0, 1, 5, 6}));
    EXPECT_EQ(CellsWithMark(mgr, 0, 0).size(), 9u);
}

TEST(MarkMonitorUsageTest, WithoutOverlapMarksOnlyTheCell) {
    NyVMonitorManager mgr = MergedTwoByTwo();
    mgr.MarkMonitorUsage(0, 3, &mgr.GetMonitor(4), false);
    EXPECT_EQ(CellsWithMark(mgr, 0, 3), std::vector<int>({4}));
}

TEST(MarkMonitorUsageTest, NoCellWithOverlapSetsEveryCell) {
    NyVMonitorManager mgr = MergedTwoByTwo();
    mgr.MarkMonitorUsage(1, 1, &mgr.GetMonitor(2), true);
    mgr.MarkMonitorUsage(1, 0, nullptr, true);
    EXPECT_EQ(CellsWithMark(mgr, 1, 0).size(), 9u);
    mgr.MarkMonitorUsage(7, 2, nullptr, true);
    EXPECT_EQ(CellsWithMark(mgr, 7, 2).size(), 9u);
}

TEST(MarkMonitorUsageTest, NoCellWithoutOverlapChangesNothing) {
    NyVMonitorManager mgr = MergedTwoByTwo();
    const std::vector<CellValue> before = Cells(mgr);
    mgr.MarkMonitorUsage(1, 1, nullptr, false);
    EXPECT_EQ(Cells(mgr), before);
}

TEST(MarkMonitorUsageTest, CellOutsideTheListMarksTheCellsItCovers) {
    NyVMonitorManager mgr = MergedTwoByTwo();
    NyVMonitor probe;
    probe.Set(960, 540, 10, 10, 1, 1, false, 0, false); // first pixels of the bottom-right grid cell
    mgr.MarkMonitorUsage(1, 1, &probe, true);
    EXPECT_EQ(probe.GetUsageMark(1), 1);
    EXPECT_EQ(CellsWithMark(mgr, 1, 1), std::vector<int>({0, 4, 7, 8}));
}

} // namespace
