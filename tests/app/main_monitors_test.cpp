#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_monitors.h"
#include "scene/multimonmanager.h"

namespace {

// ---------------------------------------------------------------------------------------------------------
// The tiling line parser

struct TilingLineCase {
    const char *line;
    bool ok;
    int monitor, left, top, width, height, columns, rows;
    const char *name;
};

void PrintTo(const TilingLineCase &c, std::ostream *os) {
    *os << '"' << c.line << '"';
}

class TilingLine : public ::testing::TestWithParam<TilingLineCase> {};

TEST_P(TilingLine, Parses) {
    const TilingLineCase &c = GetParam();
    int monitor = -7, left = -7, top = -7, width = -7, height = -7, columns = -7, rows = -7;
    std::string name = "unset";
    ASSERT_EQ(ParseCustomTilingLine(c.line, monitor, left, top, width, height, columns, rows, name), c.ok);
    if (!c.ok)
        return;
    EXPECT_EQ(monitor, c.monitor);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(columns, c.columns);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(name, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TilingLine,
    ::testing::Values(TilingLineCase{"0, 0, 0, 1920, 1080, 2, 1, left screen", true, 0, 0, 0, 1920, 1080, 2,
                                     1, "left screen"},
                      TilingLineCase{"1,2,3,4,5,6", false, 0, 0, 0, 0, 0, 0, 0, ""},
                      TilingLineCase{"1,2,3,4,5,6,7", true, 1, 2, 3, 4, 5, 6, 7, ""},
                      TilingLineCase{"1,2,3,4,5,6,7,", true, 1, 2, 3, 4, 5, 6, 7, ""},
                      TilingLineCase{"1,2,3,4,5,6,7,a,b", true, 1, 2, 3, 4, 5, 6, 7, "a,b"},
                      TilingLineCase{"1,2,3,4,5,6,7,  spaced name \r", true, 1, 2, 3, 4, 5, 6, 7,
                                     "spaced name"},
                      // A blank before the slashes makes no comment: the field reads 0.
                      TilingLineCase{" //0,0,0,800,600,1,1", true, 0, 0, 0, 800, 600, 1, 1, ""},
                      TilingLineCase{"-1, 0, 0, 800, 600, 1, 1", true, -1, 0, 0, 800, 600, 1, 1, ""},
                      TilingLineCase{"12px, +7, -3, px, , 2, 2", true, 12, 7, -3, 0, 0, 2, 2, ""},
                      TilingLineCase{"", false, 0, 0, 0, 0, 0, 0, 0, ""},
                      TilingLineCase{",,,,,,", true, 0, 0, 0, 0, 0, 1, 1, ""},
                      // Grid counts below 1 are 1; above the number edits' maximum they are capped.
                      TilingLineCase{"0,0,0,800,600,0,-5", true, 0, 0, 0, 800, 600, 1, 1, ""},
                      TilingLineCase{"0,0,0,800,600,99999,21", true, 0, 0, 0, 800, 600, 20, 20, ""},
                      // Numbers beyond 32 bits saturate instead of overflowing.
                      TilingLineCase{"99999999999,-99999999999,2147483648,0,0,99999999999,1", true, INT_MAX,
                                     INT_MIN, INT_MAX, 0, 0, 20, 1, ""}));

TEST(TilingComment, OnlyTwoLeadingSlashes) {
    EXPECT_TRUE(IsTilingComment("//0,0,0,800,600,1,1"));
    EXPECT_TRUE(IsTilingComment("//"));
    EXPECT_FALSE(IsTilingComment("/"));
    EXPECT_FALSE(IsTilingComment(" //0,0,0,800,600,1,1"));
}

// ---------------------------------------------------------------------------------------------------------
// Window scale

TEST(WindowScale, HalfSizeFormAndEmptyDesktop) {
    const NyWindowMapping half = ComputeWindowScale({0, 0, 1920, 1080}, {100, 50, 1060, 590});
    EXPECT_DOUBLE_EQ(half.scalex, 0.5);
    EXPECT_DOUBLE_EQ(half.scaley, 0.5);

    const NyWindowMapping none = ComputeWindowScale({0, 0, 0, 0}, {0, 0, 960, 540});
    EXPECT_FALSE(none.HasDesktop());
    EXPECT_DOUBLE_EQ(none.scalex, 1.0);
    EXPECT_DOUBLE_EQ(none.scaley, 1.0);
}

TEST(WindowScale, TruncatesTowardsZero) {
    const NyWindowMapping m = ComputeWindowScale({0, 0, 1000, 1000}, {0, 0, 500, 500});
    int64_t left = -3, top = 3, width = 3, height = 5;
    ScaleCellRect(m, left, top, width, height);
    EXPECT_EQ(left, -1); // -1.5
    EXPECT_EQ(top, 1);   // 1.5
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 2);
}

// ---------------------------------------------------------------------------------------------------------
// The rebuild

struct Cell {
    int left, top, width, height, hspan, vspan, monitor;
    bool full;
    bool operator==(const Cell &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Cell &c) {
    return os << "(" << c.left << "," << c.top << " " << c.width << "x" << c.height << " span " << c.hspan
              << "x" << c.vspan << " mon " << c.monitor << (c.full ? " full" : "") << ")";
}

std::vector<Cell> CellsOf(const NyVMonitorManager &m) {
    std::vector<Cell> cells;
    for (int i = 0; i < m.GetCount(); ++i) {
        const NyVMonitor &c = m.GetMonitor(i);
        cells.push_back({c.GetLeft(), c.GetTop(), c.GetWidth(), c.GetHeight(), c.GetHSpan(), c.GetVSpan(),
                         c.GetSingleMonId(), c.IsFullMonitor()});
    }
    return cells;
}

const NyRect kLeft{0, 0, 1920, 1080};
const NyRect kRight{1920, 0, 3840, 1080};
const NyRect kDesktop{0, 0, 3840, 1080};

struct RebuildCase {
    const char *name;
    std::vector<NyRect> physical;
    NyRect desktop;
    NyRect form;
    NyMonitorLayout layout;
    std::vector<Cell> expected;
};

NyMonitorLayout Layout(std::initializer_list<std::pair<const char *, int>> values,
                       std::vector<std::string> lines = {}) {
    NyMonitorLayout l;
    l.tilingLines = std::move(lines);
    for (const auto &[key, v] : values) {
        const std::string k = key;
        if (k == "scale")
            l.scale = v;
        else if (k == "tiling")
            l.customTiling = v;
        else if (k == "margins")
            l.margins = v;
        else if (k == "marginX")
            l.marginX = v;
        else if (k == "marginY")
            l.marginY = v;
        else if (k == "dontMerge")
            l.dontMerge = v;
        else if (k == "noFull")
            l.noMergeNotEvenFull = v;
        else if (k == "columns")
            l.splitgiven = true, l.splitcolumns = v;
        else if (k == "rows")
            l.splitgiven = true, l.splitrows = v;
        else
            ADD_FAILURE() << "unknown layout key " << k;
    }
    return l;
}

void PrintTo(const RebuildCase &c, std::ostream *os) {
    *os << c.name;
}

class Rebuild : public ::testing::TestWithParam<RebuildCase> {};

TEST_P(Rebuild, Cells) {
    const RebuildCase &c = GetParam();
    NyVMonitorManager monitors;
    monitors.AddMonitorCell(1, 2, 3, 4, 1, 1, false, 9, true, "stale"); // a rebuild starts afresh
    BuildMonitorCells(monitors, c.physical, ComputeWindowScale(c.desktop, c.form), c.layout);
    EXPECT_EQ(CellsOf(monitors), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, Rebuild,
    ::testing::Values(
        RebuildCase{"TwoMonitorsMerged",
                    {kLeft, kRight},
                    kDesktop,
                    kDesktop,
                    Layout({}),
                    {{0, 0, 1920, 1080, 1, 1, 0, true},
                     {1920, 0, 1920, 1080, 1, 1, 1, true},
                     {0, 0, 3840, 1080, 2, 1, -1, false}}},
        RebuildCase{"MirroredMonitorAddsNothing",
                    {kLeft, kLeft},
                    {0, 0, 1920, 1080},
                    {0, 0, 1920, 1080},
                    Layout({}),
                    {{0, 0, 1920, 1080, 1, 1, 0, true}}},
        RebuildCase{"Margins",
                    {kLeft},
                    {0, 0, 1920, 1080},
                    {0, 0, 1920, 1080},
                    Layout({{"margins", 1}, {"marginX", 10}, {"marginY", 20}}),
                    {{10, 20, 1900, 1040, 1, 1, 0, true}}},
        RebuildCase{"SplitWithoutFullCell",
                    {kLeft},
                    {0, 0, 1920, 1080},
                    {0, 0, 1920, 1080},
                    Layout({{"columns", 2}, {"rows", 1}, {"dontMerge", 1}, {"noFull", 1}}),
                    {{0, 0, 960, 1080, 1, 1, 0, false}, {960, 0, 960, 1080, 1, 1, 0, false}}},
        RebuildCase{"SplitCountsCapped",
                    {{0, 0, 40, 10}},
                    {0, 0, 40, 10},
                    {0, 0, 40, 10},
                    Layout({{"columns", 99999}, {"rows", 0}, {"dontMerge", 1}, {"noFull", 1}}),
                    [] {
                        std::vector<Cell> cells;
                        for (int i = 0; i < 20; ++i)
                            cells.push_back({i * 2, 0, 2, 10, 1, 1, 0, false});
                        return cells;
                    }()},
        RebuildCase{"WindowScaleHalf",
                    {kLeft},
                    {0, 0, 1920, 1080},
                    {100, 50, 1060, 590},
                    Layout({{"scale", 1}}),
                    {{100, 50, 960, 540, 1, 1, 0, true}}},
        RebuildCase{
            "EmptyDesktopGivesNoCells", {}, {0, 0, 0, 0}, {0, 0, 960, 540}, Layout({{"scale", 1}}), {}},
        RebuildCase{"EmptyTilingMemoUsesMonitors",
                    {kLeft},
                    {0, 0, 1920, 1080},
                    {0, 0, 1920, 1080},
                    Layout({{"tiling", 1}}, {}),
                    {{0, 0, 1920, 1080, 1, 1, 0, true}}},
        RebuildCase{"OneEmptyLineUsesMonitors",
                    {kLeft},
                    {0, 0, 1920, 1080},
                    {0, 0, 1920, 1080},
                    Layout({{"tiling", 1}}, {""}),
                    {{0, 0, 1920, 1080, 1, 1, 0, true}}},
        RebuildCase{"BlankLinesUseMonitors",
                    {kLeft},
                    {0, 0, 1920, 1080},
                    {0, 0, 1920, 1080},
                    Layout({{"tiling", 1}}, {"", " \t", "\r", ""}),
                    {{0, 0, 1920, 1080, 1, 1, 0, true}}},
        RebuildCase{"OnlyCommentsGiveNoCells",
                    {kLeft},
                    {0, 0, 1920, 1080},
                    {0, 0, 1920, 1080},
                    Layout({{"tiling", 1}}, {"// one", "//0,0,0,800,600,1,1"}),
                    {}},
        RebuildCase{
            "TilingLinesOffsetByDesktopAndNumbered",
            {{-1280, 0, 0, 1024}, kLeft},
            {-1280, 0, 1920, 1080},
            {-1280, 0, 1920, 1080},
            Layout({{"tiling", 1}, {"dontMerge", 1}},
                   {"// left half", "bad line", "-1, 0, 0, 800, 600, 1, 1, a", "5,800,0,800,600,2,1"}),
            {{-1280, 0, 800, 600, 1, 1, 2, true},
             {-1280, 0, 800, 600, 1, 1, 2, false},
             {-480, 0, 800, 600, 1, 1, 5, true},
             {-480, 0, 400, 600, 1, 1, 5, false},
             {-80, 0, 400, 600, 1, 1, 5, false}}},
        RebuildCase{"TilingZeroGridCountsAreOne",
                    {kLeft},
                    {0, 0, 1920, 1080},
                    {0, 0, 1920, 1080},
                    Layout({{"tiling", 1}, {"dontMerge", 1}}, {"0,0,0,800,600,0,0"}),
                    {{0, 0, 800, 600, 1, 1, 0, true}, {0, 0, 800, 600, 1, 1, 0, false}}},
        RebuildCase{"TilingFarOutOfRangeIsClamped",
                    {kLeft},
                    {10, 10, 1930, 1090},
                    {10, 10, 1930, 1090},
                    Layout({{"tiling", 1}, {"dontMerge", 1}, {"margins", 1}, {"marginX", 400}},
                           {"0,99999999999,-99999999999,100,100,1,1"}),
                    {{INT_MAX, INT_MIN + 10, -700, 100, 1, 1, 0, true},
                     {INT_MAX, INT_MIN + 10, -700, 100, 1, 1, 0, false}}},
        RebuildCase{"TilingScaledIntoWindow",
                    {kLeft},
                    {0, 0, 1920, 1080},
                    {300, 200, 1260, 740},
                    Layout({{"tiling", 1}, {"scale", 1}, {"dontMerge", 1}}, {"7,960,0,960,1080,1,1,right"}),
                    {{780, 200, 480, 540, 1, 1, 7, true}, {780, 200, 480, 540, 1, 1, 7, false}}}),
    [](const ::testing::TestParamInfo<RebuildCase> &info) { return std::string(info.param.name); });

} // namespace
