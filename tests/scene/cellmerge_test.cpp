#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "scene/multimonmanager.h"
#include "tests/scene/cell_dump.h"

using scenetest::Cell;
using scenetest::Cells;
using scenetest::CellValue;

namespace {

struct Monitor {
    int left, top, width, height;
};

// The shell's ways for physical monitors: each one whole, or each one split (after its whole cell,
// unless noFullCell); the monitor index is the position in the list.
NyVMonitorManager FullMonitors(const std::vector<Monitor> &monitors) {
    NyVMonitorManager mgr;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const Monitor &m = monitors[i];
        mgr.AddMonitorCell(m.left, m.top, m.width, m.height, 1, 1, false, static_cast<int>(i), true, "");
    }
    return mgr;
}

NyVMonitorManager SplitMonitors(const std::vector<Monitor> &monitors,
                                const std::vector<std::pair<int, int>> &splits, bool noFullCell = false) {
    NyVMonitorManager mgr;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const Monitor &m = monitors[i];
        mgr.SplitMonitorIntoGrid(noFullCell, m.left, m.top, m.width, m.height, splits[i].first,
                                 splits[i].second, static_cast<int>(i), "");
    }
    return mgr;
}

// Layout makers for the tables below.
std::function<NyVMonitorManager()> Splits(std::vector<Monitor> monitors,
                                          std::vector<std::pair<int, int>> splits, bool noFullCell = false) {
    return [=] { return SplitMonitors(monitors, splits, noFullCell); };
}
std::function<NyVMonitorManager()> Whole(std::vector<Monitor> monitors) {
    return [=] { return FullMonitors(monitors); };
}

// ----- the merge's documented results ------------------------------------------------------------------

struct MergeCase {
    const char *label;
    std::function<NyVMonitorManager()> build;
    std::vector<CellValue> expected;
};

void PrintTo(const MergeCase &c, std::ostream *os) {
    *os << c.label;
}

class MergeResultTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeResultTest, AppendsMergedCellsInPassOrder) {
    NyVMonitorManager mgr = GetParam().build();
    mgr.MergeAdjacentCells();
    EXPECT_EQ(Cells(mgr), GetParam().expected);
}

const CellValue kFull0 = Cell(0, 0, 1920, 1080, 1, 1, 0, false, true);

const MergeCase kMergeCases[] = {
    {"ThreeMonitorsSideBySide",
     Whole({{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}, {3840, 0, 1920, 1080}}),
     {kFull0, Cell(1920, 0, 1920, 1080, 1, 1, 1, false, true),
      Cell(3840, 0, 1920, 1080, 1, 1, 2, false, true),
      // first pass
      Cell(0, 0, 3840, 1080, 2, 1, -1), Cell(1920, 0, 3840, 1080, 2, 1, -1),
      // second pass: only formed from a part 1920 wide and one 3840 wide
      Cell(0, 0, 5760, 1080, 3, 1, -1, true)}},
    {"UnequalWidthsSameHeight",
     Whole({{0, 0, 1920, 1080}, {1920, 0, 1280, 1080}}),
     {kFull0, Cell(1920, 0, 1280, 1080, 1, 1, 1, false, true), Cell(0, 0, 3200, 1080, 2, 1, -1, true)}},
    {"DifferentHeightsDoNotMerge",
     Whole({{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}}),
     {kFull0, Cell(1920, 0, 1280, 1024, 1, 1, 1, false, true)}},
    {"GapDoesNotMerge",
     Whole({{0, 0, 1920, 1080}, {1921, 0, 1920, 1080}}),
     {kFull0, Cell(1921, 0, 1920, 1080, 1, 1, 1, false, true)}},
    {"StackedMonitors",
     Whole({{0, 0, 1920, 1080}, {0, 1080, 1920, 1200}}),
     {kFull0, Cell(0, 1080, 1920, 1200, 1, 1, 1, false, true), Cell(0, 0, 1920, 2280, 1, 2, -1, true)}},
    // The column (pair 1-2) comes before the row (pair 1-3); the whole rectangle exists already.
    {"TwoByTwoWithFullCell",
     Splits({{0, 0, 1920, 1080}}, {{2, 2}}),
     {kFull0, Cell(0, 0, 960, 540, 1, 1, 0), Cell(0, 540, 960, 540, 1, 1, 0), Cell(960, 0, 960, 540, 1, 1, 0),
      Cell(960, 540, 960, 540, 1, 1, 0), Cell(0, 0, 960, 1080, 1, 2, 0), Cell(0, 0, 1920, 540, 2, 1, 0),
      Cell(0, 540, 1920, 540, 2, 1, 0), Cell(960, 0, 960, 1080, 1, 2, 0)}},
    {"TwoByTwoWithoutFullCell",
     Splits({{0, 0, 1920, 1080}}, {{2, 2}}, true),
     {Cell(0, 0, 960, 540, 1, 1, 0), Cell(0, 540, 960, 540, 1, 1, 0), Cell(960, 0, 960, 540, 1, 1, 0),
      Cell(960, 540, 960, 540, 1, 1, 0), Cell(0, 0, 960, 1080, 1, 2, 0), Cell(0, 0, 1920, 540, 2, 1, 0),
      Cell(0, 540, 1920, 540, 2, 1, 0), Cell(960, 0, 960, 1080, 1, 2, 0), Cell(0, 0, 1920, 1080, 2, 2, 0)}},
    // (0, 0, 4000) is first formed from 1000 + 3000 (unequal), later also from 2000 + 2000: not unequal.
    {"EqualFormationClearsUnequal",
     Whole({{0, 0, 1000, 500}, {1000, 0, 1000, 500}, {2000, 0, 2000, 500}}),
     {Cell(0, 0, 1000, 500, 1, 1, 0, false, true), Cell(1000, 0, 1000, 500, 1, 1, 1, false, true),
      Cell(2000, 0, 2000, 500, 1, 1, 2, false, true), Cell(0, 0, 2000, 500, 2, 1, -1),
      Cell(1000, 0, 3000, 500, 2, 1, -1, true), Cell(0, 0, 4000, 500, 3, 1, -1, false)}},
    {"EmptyList", [] { return NyVMonitorManager(); }, {}},
};

INSTANTIATE_TEST_SUITE_P(Cells, MergeResultTest, ::testing::ValuesIn(kMergeCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(MergeAdjacentCellsTest, SecondMergeAddsNothing) {
    NyVMonitorManager mgr;
    mgr.SplitMonitorIntoGrid(false, 0, 0, 1920, 1080, 3, 2, 0, "");
    mgr.SplitMonitorIntoGrid(false, 1920, 0, 1280, 1080, 2, 2, 1, "");
    mgr.MergeAdjacentCells();
    const std::vector<CellValue> once = Cells(mgr);
    mgr.MergeAdjacentCells();
    EXPECT_EQ(Cells(mgr), once);
}

// ----- the fast merge against the pair walk ------------------------------------------------------------

struct LayoutCase {
    const char *label;
    std::function<NyVMonitorManager()> build;
};

// Overlapping rectangles on a coarse lattice, on mixed monitors and partly unequal from the start:
// many coinciding candidates, so the order of appends and of flag changes is put to the test. The
// seeds below were picked because their results depend on walking again, in a later pass, a pair whose
// cell has lost its unequal flag since.
NyVMonitorManager LatticeLayout(unsigned seed) {
    std::mt19937 gen(seed);
    auto pick = [&gen](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
    const int count = pick(4, 16);
    const int grid = pick(3, 6);
    const int maxWidth = pick(1, 4);
    NyVMonitorManager mgr;
    for (int k = 0; k < count; ++k) {
        const int left = pick(0, grid) * 100;
        const int top = pick(0, grid - 2) * 100;
        const int width = pick(1, maxWidth) * 100;
        const int height = pick(1, 2) * 100;
        const int mon = pick(-1, 3);
        const bool unequal = pick(0, 3) == 0;
        mgr.AddMonitorCell(left, top, width, height, 1, 1, unequal, mon, false, "");
    }
    return mgr;
}

std::function<NyVMonitorManager()> Lattice(unsigned seed) {
    return [=] { return LatticeLayout(seed); };
}

const std::vector<Monitor> kThreeEqual = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}, {3840, 0, 1920, 1080}};
const std::vector<Monitor> kUnequal = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1080}, {3200, 0, 1280, 1024}};

const LayoutCase kLayouts[] = {
    {"OneByOne", Splits({{0, 0, 1920, 1080}}, {{1, 1}})},
    {"TwoByTwo", Splits({{0, 0, 1920, 1080}}, {{2, 2}})},
    {"ThreeByTwo", Splits({{0, 0, 1920, 1080}}, {{3, 2}})},
    {"FiveByFour", Splits({{0, 0, 1920, 1080}}, {{5, 4}})},
    {"FiveByFourNoFullCell", Splits({{0, 0, 1920, 1080}}, {{5, 4}}, true)},
    {"ThreeMonitorsFullOnly", Whole(kThreeEqual)},
    {"ThreeMonitorsSplit", Splits(kThreeEqual, {{2, 2}, {2, 2}, {2, 2}})},
    {"UnequalFullOnly", Whole(kUnequal)},
    {"UnequalSplit", Splits(kUnequal, {{4, 2}, {2, 2}, {2, 2}})},
    {"Stacked",
     Splits({{0, 0, 1920, 1080}, {0, 1080, 1920, 1080}, {0, 2160, 960, 1080}}, {{2, 2}, {3, 2}, {1, 2}})},
    {"MixedGridsTwoMonitors", Splits({{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}, {{3, 2}, {2, 3}})},
    {"MixedGridsSharedRows", Splits({{0, 0, 1920, 1080}, {1920, 0, 1280, 1080}}, {{4, 2}, {4, 4}})},
    {"CustomTiling",
     [] {
         NyVMonitorManager mgr;
         mgr.SplitMonitorIntoGrid(false, 0, 0, 960, 1080, 1, 2, 0, "left");
         mgr.SplitMonitorIntoGrid(false, 960, 0, 960, 1080, 1, 1, 1, "right");
         mgr.SplitMonitorIntoGrid(false, 0, 0, 1920, 540, 2, 1, 2, "top band");
         mgr.SplitMonitorIntoGrid(false, 480, 270, 960, 540, 2, 2, 3, "middle");
         mgr.SplitMonitorIntoGrid(false, 1920, 0, 960, 540, 1, 1, 1, "right");
         mgr.SplitMonitorIntoGrid(true, 1920, 540, 960, 540, 2, 1, 5, "");
         mgr.SplitMonitorIntoGrid(false, 0, 1080, 2880, 540, 3, 1, 6, "floor");
         return mgr;
     }},
    // Cells without width or height meet on both edge kinds at once.
    {"Degenerate",
     [] {
         NyVMonitorManager mgr;
         mgr.AddMonitorCell(0, 0, 100, 100, 1, 1, false, 0, false, "");
         mgr.AddMonitorCell(100, 0, 0, 100, 1, 1, true, 1, false, "");
         mgr.AddMonitorCell(100, 0, 0, 100, 1, 1, false, 1, false, "");
         mgr.AddMonitorCell(100, 0, 100, 100, 1, 1, false, 2, false, "");
         mgr.AddMonitorCell(0, 100, 100, 0, 1, 1, true, -1, false, "");
         mgr.AddMonitorCell(0, 100, 100, 100, 1, 1, false, 0, false, "");
         mgr.AddMonitorCell(100, 100, 0, 0, 1, 1, false, -1, false, "");
         mgr.AddMonitorCell(100, 100, 0, 0, 1, 1, true, 1, false, "");
         return mgr;
     }},
    {"Lattice330", Lattice(330)},
    {"Lattice1545", Lattice(1545)},
    {"Lattice1903", Lattice(1903)},
    {"Lattice3110", Lattice(3110)},
};

void PrintTo(const LayoutCase &c, std::ostream *os) {
    *os << c.label;
}

class FastMergeTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FastMergeTest, SameCellsSameOrderSameFlagsAsPairWalk) {
    NyVMonitorManager fast = GetParam().build();
    NyVMonitorManager reference = GetParam().build();
    // Marks travel with the cells untouched; set some so a mix-up would show.
    for (int i = 0; i < fast.GetCount(); i += 3) {
        fast.GetMonitor(i).SetUsageMark(1, i + 1);
        reference.GetMonitor(i).SetUsageMark(1, i + 1);
    }
    fast.MergeAdjacentCells();
    nyscene_detail::MergeAdjacentCellsReference(reference);
    const std::vector<CellValue> got = Cells(fast);
    const std::vector<CellValue> want = Cells(reference);
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k)
        ASSERT_EQ(got[k], want[k]) << "cell " << k;
}

INSTANTIATE_TEST_SUITE_P(Cells, FastMergeTest, ::testing::ValuesIn(kLayouts),
                         [](const auto &info) { return std::string(info.param.label); });

} // namespace
