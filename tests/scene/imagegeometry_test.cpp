#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "foundation/nyrandom.h"
#include "scene/imagegeometry.h"

namespace {

// A draw that records its ranges and answers the low or the high end.
struct FakeDraw {
    enum Pick { kLow, kHigh } pick = kHigh;
    std::vector<std::pair<int, int>> asked;
    NyRandomDraw Fn() {
        return [this](int lo, int hi) {
            asked.emplace_back(lo, hi);
            return pick == kLow ? lo : hi;
        };
    }
};

NyRandomDraw NeverDraw() {
    return [](int lo, int hi) {
        ADD_FAILURE() << "unexpected draw " << lo << ".." << hi;
        return lo;
    };
}

// ---- Fitting zoom ----

struct FitCase {
    const char *name;
    int viewW, viewH, picW, picH, mode;
    double zoom;
};

const FitCase kFits[] = {
    {"wide_on_square_fill", 500, 500, 1000, 500, kSizeToFill, 100},
    {"wide_on_square_whole", 500, 500, 1000, 500, kSizeToWhole, 50},
    {"larger_both_axes_small_fits_fills", 500, 500, 2000, 1000, kSizeToSmallFits, 50},
    {"larger_both_axes_whole", 500, 500, 2000, 1000, kSizeToWhole, 25},
    {"smaller_on_one_axis_small_fits_whole", 500, 500, 400, 1000, kSizeToSmallFits, 50},
    {"smaller_on_one_axis_fill", 500, 500, 400, 1000, kSizeToFill, 125},
    {"same_size_small_fits", 500, 500, 500, 500, kSizeToSmallFits, 100},
    {"tiny_picture_fill", 100, 100, 1, 1, kSizeToFill, 10000},
    {"view_without_width", 0, 500, 100, 100, kSizeToFill, 100},
    {"picture_without_height", 500, 500, 100, 0, kSizeToWhole, 100},
    {"negative_view", -5, 500, 100, 100, kSizeToWhole, 100},
};

class FitZoom : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitZoom, Computes) {
    const FitCase &c = GetParam();
    EXPECT_DOUBLE_EQ(ComputeFitZoom(c.viewW, c.viewH, c.picW, c.picH, c.mode), c.zoom);
}

INSTANTIATE_TEST_SUITE_P(Cases, FitZoom, ::testing::ValuesIn(kFits),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Crop limit and crop zoom ----

TEST(CropLimit, FixedLimitsAreHeldToOneTo99WithoutDrawing) {
    const std::pair<int, int> cases[] = {{100, 99}, {99, 99}, {75, 75}, {5, 5},
                                         {1, 1},    {0, 1},   {-5, 1},  {150, 99}};
    for (const auto &[percent, limit] : cases)
        EXPECT_EQ(ResolveCropLimit(percent, NeverDraw()), limit) << percent;
}

TEST(CropLimit, ShrinkRandomlyDrawsFrom5To100HeldTo99) {
    FakeDraw draw;
    EXPECT_EQ(ResolveCropLimit(-1, draw.Fn()), 99); // a draw of 100
    draw.pick = FakeDraw::kLow;
    EXPECT_EQ(ResolveCropLimit(-1, draw.Fn()), 5);
    EXPECT_EQ(draw.asked, (std::vector<std::pair<int, int>>{{5, 100}, {5, 100}}));
}

struct CropZoomCase {
    double fit;
    int cropPercent;
    double zoom;
};

const CropZoomCase kCropZooms[] = {
    {50, 75, 75},                     // shrunk at most to the limit
    {50, 100, 99},                    // "No shrinking" works as 99
    {50, 0, 50},                      // "Shrink maximally": limit 1 never applies
    {50, 10, 50},                     // limit below the fit: the fit stays
    {80, 50, 80},     {100, 75, 100}, // shown at its own size: unchanged
    {120, 99, 120},                   // enlarged: unchanged
    {99.5, 99, 99.5},                 // limit not above the zoom
    {0.5, 25, 25},
};

TEST(CropZoom, RaisesOnlyShrinkingZooms) {
    for (const CropZoomCase &c : kCropZooms)
        EXPECT_DOUBLE_EQ(ComputeCropZoom(c.fit, c.cropPercent, NeverDraw()), c.zoom)
            << c.fit << " with " << c.cropPercent;
}

TEST(CropZoom, NoShrinkingNeverShowsBelow99) {
    for (double fit = 1; fit < 100; fit += 3.7)
        EXPECT_GE(ComputeCropZoom(fit, 100, NeverDraw()), 99);
}

TEST(CropZoom, ShrinkRandomlyUsesTheDrawnLimit) {
    const NyRandomDraw draw42 = [](int, int) { return 42; };
    EXPECT_DOUBLE_EQ(ComputeCropZoom(30, -1, draw42), 42);
    EXPECT_DOUBLE_EQ(ComputeCropZoom(60, -1, draw42), 60);
}

// ---- Zoom and crop ----

struct CropCase {
    const char *name;
    int viewW, viewH, picW, picH;
    double zoom;
    bool resample;
    FakeDraw::Pick pick;
    std::vector<std::pair<int, int>> draws; // ranges asked, in order
    NyZoomAndCrop want;
};

NyZoomAndCrop Placed(double zoom, int offX, int offY, int mLR, int mTB) {
    NyZoomAndCrop r;
    r.applied = true;
    r.zoom = zoom;
    r.offsetX = offX;
    r.offsetY = offY;
    r.marginLeft = r.marginRight = mLR;
    r.marginTop = r.marginBottom = mTB;
    return r;
}

NyZoomAndCrop Resampled(int mLR, int mTB, NyPixelRect source, int destW, int destH) {
    NyZoomAndCrop r = Placed(100, 0, 0, mLR, mTB);
    r.resampled = true;
    r.source = source;
    r.destWidth = destW;
    r.destHeight = destH;
    return r;
}

// clang-format off
const CropCase kCrops[] = {
    // 1000 x 500 on 500 x 500, fill: zoom 100, the window starts at x 0..499.
    {"wide_fill_high", 500, 500, 1000, 500, 100, false, FakeDraw::kHigh, {{0, 499}}, Placed(100, 499, 0, 0, 0)},
    {"wide_fill_low", 500, 500, 1000, 500, 100, false, FakeDraw::kLow, {{0, 499}}, Placed(100, 0, 0, 0, 0)},
    // Whole with a limit of 75: overhang 250 across, 62 pixels of margin above and below.
    {"wide_at_75", 500, 500, 1000, 500, 75, false, FakeDraw::kHigh, {{0, 249}}, Placed(75, 249, 0, 0, 62)},
    // An overhang of exactly 1 (or 0): no window, no margin.
    {"overhang_1", 500, 500, 501, 500, 100, false, FakeDraw::kHigh, {}, Placed(100, 0, 0, 0, 0)},
    {"overhang_0", 500, 500, 500, 500, 100, false, FakeDraw::kHigh, {}, Placed(100, 0, 0, 0, 0)},
    {"overhang_2", 500, 500, 502, 500, 100, false, FakeDraw::kHigh, {{0, 1}}, Placed(100, 1, 0, 0, 0)},
    // Smaller than the view: centred by margins; a shortfall of 1 is no margin.
    {"small_picture", 500, 300, 100, 100, 100, false, FakeDraw::kHigh, {}, Placed(100, 0, 0, 200, 100)},
    {"shortfall_1", 500, 300, 499, 299, 100, false, FakeDraw::kHigh, {}, Placed(100, 0, 0, 0, 0)},
    {"shortfall_3", 500, 300, 497, 300, 100, false, FakeDraw::kHigh, {}, Placed(100, 0, 0, 1, 0)},
    // Fractional overhang is truncated: 1000 * 0.5005 - 500 = 0.5 -> 0.
    {"fractional_overhang", 500, 500, 1000, 1000, 50.05, false, FakeDraw::kHigh, {}, Placed(50.05, 0, 0, 0, 0)},
    // Resampled: source window in picture pixels, cut at the picture's edge.
    {"wide_at_75_resampled_high", 500, 500, 1000, 500, 75, true, FakeDraw::kHigh, {{0, 249}},
     Resampled(0, 62, {332, 0, 666, 500}, 500, 376)},
    {"wide_at_75_resampled_low", 500, 500, 1000, 500, 75, true, FakeDraw::kLow, {{0, 249}},
     Resampled(0, 62, {0, 0, 666, 500}, 500, 376)},
    {"wide_fill_resampled", 500, 500, 1000, 500, 100, true, FakeDraw::kHigh, {{0, 499}},
     Resampled(0, 0, {499, 0, 500, 500}, 500, 500)},
    {"window_on_both_axes", 300, 200, 400, 400, 100, true, FakeDraw::kHigh, {{0, 99}, {0, 199}},
     Resampled(0, 0, {99, 199, 300, 200}, 300, 200)},
    // Tiny pictures never give an empty source or destination.
    {"one_pixel_fill", 100, 100, 1, 1, 10000, true, FakeDraw::kHigh, {}, Resampled(0, 0, {0, 0, 1, 1}, 100, 100)},
    {"one_pixel_at_half", 100, 100, 1, 1, 50, true, FakeDraw::kHigh, {}, Resampled(49, 49, {0, 0, 1, 1}, 2, 2)},
    {"one_pixel_at_half_odd_view", 101, 101, 1, 1, 50, true, FakeDraw::kHigh, {},
     Resampled(50, 50, {0, 0, 1, 1}, 1, 1)},
    {"thin_strip_fill", 100, 100, 3, 1, 10000, true, FakeDraw::kHigh, {{0, 199}},
     Resampled(0, 0, {1, 0, 1, 1}, 100, 100)},
};
// clang-format on

class ZoomAndCrop : public ::testing::TestWithParam<CropCase> {};

TEST_P(ZoomAndCrop, Places) {
    const CropCase &c = GetParam();
    FakeDraw draw;
    draw.pick = c.pick;
    const NyZoomAndCrop r =
        ComputeZoomAndCrop(c.viewW, c.viewH, c.picW, c.picH, c.zoom, c.resample, draw.Fn());
    EXPECT_EQ(draw.asked, c.draws);
    EXPECT_TRUE(r.applied);
    EXPECT_DOUBLE_EQ(r.zoom, c.want.zoom);
    EXPECT_EQ(r.offsetX, c.want.offsetX);
    EXPECT_EQ(r.offsetY, c.want.offsetY);
    EXPECT_EQ(r.marginLeft, c.want.marginLeft);
    EXPECT_EQ(r.marginRight, c.want.marginRight);
    EXPECT_EQ(r.marginTop, c.want.marginTop);
    EXPECT_EQ(r.marginBottom, c.want.marginBottom);
    EXPECT_EQ(r.resampled, c.want.resampled);
    EXPECT_EQ(r.source, c.want.source);
    EXPECT_EQ(r.destWidth, c.want.destWidth);
    EXPECT_EQ(r.destHeight, c.want.destHeight);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZoomAndCrop, ::testing::ValuesIn(kCrops),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ZoomAndCropNothing, WithoutSizesNothingHappens) {
    const int sizes[][4] = {{0, 500, 100, 100}, {500, 0, 100, 100}, {500, 500, 0, 100}, {500, 500, 100, -1}};
    for (const auto &s : sizes) {
        const NyZoomAndCrop r = ComputeZoomAndCrop(s[0], s[1], s[2], s[3], 100, true, NeverDraw());
        EXPECT_FALSE(r.applied);
        EXPECT_FALSE(r.resampled);
    }
    EXPECT_FALSE(ComputeZoomAndCrop(500, 500, 100, 100, 0, true, NeverDraw()).applied);
}

TEST(ZoomAndCropNothing, AbsurdZoomStaysInRange) {
    FakeDraw draw;
    const NyZoomAndCrop r = ComputeZoomAndCrop(30000, 30000, 30000, 1, 1e12, false, draw.Fn());
    ASSERT_EQ(draw.asked.size(), 2u);
    EXPECT_GT(draw.asked[0].second, 0);
    EXPECT_GT(r.offsetX, 0);
}

TEST(ZoomAndCropRandom, DefaultDrawStaysInTheWindow) {
    RandomSeed(5);
    for (int i = 0; i < 50; ++i) {
        const NyZoomAndCrop r = ComputeZoomAndCrop(500, 500, 1000, 500, 100, false);
        ASSERT_GE(r.offsetX, 0);
        ASSERT_LE(r.offsetX, 499);
    }
}

// ---- What the view shows ----

TEST(PlaceInView, VisiblePartAndWhereItLands) {
    // Filled, window 100 in: picture x 100..600 fills the view.
    NyViewPlacement p = PlacePictureInView(500, 500, 1000, 500, Placed(100, 100, 0, 0, 0));
    EXPECT_DOUBLE_EQ(p.source.x, 100);
    EXPECT_DOUBLE_EQ(p.source.width, 500);
    EXPECT_DOUBLE_EQ(p.source.height, 500);
    EXPECT_DOUBLE_EQ(p.dest.x, 0);
    EXPECT_DOUBLE_EQ(p.dest.width, 500);

    // At 75 % with margins of 62: all of the picture's height, 62.. below the top margin.
    p = PlacePictureInView(500, 500, 1000, 500, Placed(75, 249, 0, 0, 62));
    EXPECT_DOUBLE_EQ(p.source.x, 332);
    EXPECT_DOUBLE_EQ(p.source.width, 500 / 0.75);
    EXPECT_DOUBLE_EQ(p.source.y, 0);
    EXPECT_DOUBLE_EQ(p.source.height, 500);
    EXPECT_DOUBLE_EQ(p.dest.y, 62);
    EXPECT_DOUBLE_EQ(p.dest.height, 375);

    // A resampled crop is shown at 100 % inside its margins.
    p = PlacePictureInView(500, 500, 500, 376, Resampled(0, 62, {0, 0, 666, 500}, 500, 376));
    EXPECT_DOUBLE_EQ(p.dest.y, 62);
    EXPECT_DOUBLE_EQ(p.dest.height, 376);
    EXPECT_DOUBLE_EQ(p.source.height, 376);

    EXPECT_DOUBLE_EQ(PlacePictureInView(0, 500, 10, 10, Placed(100, 0, 0, 0, 0)).dest.width, 0);
}

TEST(ShownSize, CropModeUsesTheZoomStretchUsesTheView) {
    int w = 0, h = 0;
    ComputeShownPictureSize(500, 500, 1000, 500, true, 75, w, h);
    EXPECT_EQ(w, 750);
    EXPECT_EQ(h, 375);
    ComputeShownPictureSize(500, 400, 1001, 501, true, 10, w, h);
    EXPECT_EQ(w, 101); // rounded up: never decode smaller than shown
    EXPECT_EQ(h, 51);
    ComputeShownPictureSize(500, 400, 1000, 500, false, 75, w, h);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(h, 400);
}

} // namespace
