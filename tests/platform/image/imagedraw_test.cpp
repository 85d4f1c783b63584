#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <QImage>
#include <QPainter>

#include "platform/image/imagedraw.h"

namespace {

// A decoded picture filled by `colour` (premultiplied words), standing for fullW x fullH at the
// given reduction.
std::shared_ptr<NyDecodedImage> Decoded(int w, int h, const std::function<uint32_t(int, int)> &colour,
                                        int denom = 1, bool alpha = false) {
    auto image = std::make_shared<NyDecodedImage>();
    EXPECT_TRUE(image->pixels.Allocate(w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image->pixels.Row(y)[x] = colour(x, y);
    image->fullWidth = w * denom;
    image->fullHeight = h * denom;
    image->scaleDenom = denom;
    image->hasAlpha = alpha;
    return image;
}

const NyResampleFilter kFilters[] = {rfNone, rfFastLinear, rfBilinear, rfBell};

class EveryFilter : public ::testing::TestWithParam<NyResampleFilter> {};

TEST_P(EveryFilter, OnePixelPictureFillsTheDestination) {
    const NyQtPicture picture = ToQtPicture(Decoded(1, 1, [](int, int) { return 0xFF336699u; }));
    // The whole picture, and an empty part of it: both are at least the one pixel.
    for (const QRectF source : {QRectF(0, 0, 1, 1), QRectF(0, 0, 0, 0), QRectF(0.4, 0.4, 0.01, 0.01)}) {
        const QImage out = ResamplePictureRect(picture, source, QSize(100, 100), GetParam());
        ASSERT_EQ(out.size(), QSize(100, 100));
        for (int y = 0; y < 100; y += 9)
            for (int x = 0; x < 100; x += 9)
                ASSERT_EQ(out.pixel(x, y), 0xFF336699u) << x << "," << y;
    }
}

TEST_P(EveryFilter, SourceIsInFullSizePixelsOfAReducedPicture) {
    // 400 x 200 decoded at a quarter: red left half, blue right half.
    const NyQtPicture picture = ToQtPicture(Decoded(
        100, 50, [](int x, int) { return x < 50 ? 0xFFFF0000u : 0xFF0000FFu; }, 4));
    const QImage right = ResamplePictureRect(picture, QRectF(200, 0, 200, 200), QSize(30, 30), GetParam());
    const QImage left = ResamplePictureRect(picture, QRectF(0, 0, 200, 200), QSize(30, 30), GetParam());
    for (const QPoint p : {QPoint(0, 0), QPoint(15, 15), QPoint(29, 29)}) {
        EXPECT_EQ(right.pixel(p), 0xFF0000FFu);
        EXPECT_EQ(left.pixel(p), 0xFFFF0000u);
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, EveryFilter, ::testing::ValuesIn(kFilters));

TEST(ImageDraw, BetterFiltersAverageWhenShrinking) {
    // Fine black and white checks: averaged they are grey; the nearest pixel is black or white.
    const NyQtPicture checks =
        ToQtPicture(Decoded(256, 256, [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u; }));
    for (NyResampleFilter filter : {rfBilinear, rfBell}) {
        const QImage out = ResamplePictureRect(checks, QRectF(0, 0, 256, 256), QSize(64, 64), filter);
        for (int y = 0; y < 64; y += 7)
            for (int x = 0; x < 64; x += 7)
                ASSERT_NEAR(qRed(out.pixel(x, y)), 128, 12) << x << "," << y;
    }
    const QImage nearest = ResamplePictureRect(checks, QRectF(0, 0, 256, 256), QSize(64, 64), rfNone);
    for (int y = 0; y < 64; y += 7)
        for (int x = 0; x < 64; x += 7)
            ASSERT_TRUE(qRed(nearest.pixel(x, y)) == 0 || qRed(nearest.pixel(x, y)) == 255);
}

TEST(ImageDraw, PartOfThePictureLandsInTheDestination) {
    // 40 x 40 in four colours; draw the bottom-right quarter into the middle of a 100 x 100 view.
    const NyQtPicture picture = ToQtPicture(Decoded(40, 40, [](int x, int y) {
        return x < 20 ? (y < 20 ? 0xFFFF0000u : 0xFF0000FFu) : (y < 20 ? 0xFF00FF00u : 0xFFFFFFFFu);
    }));
    for (NyResampleFilter filter : kFilters) {
        QImage view(100, 100, QImage::Format_RGB32);
        view.fill(Qt::black);
        QPainter painter(&view);
        DrawPictureRect(painter, QRectF(25, 25, 50, 50), picture, QRectF(20, 20, 20, 20), filter);
        painter.end();
        EXPECT_EQ(view.pixel(10, 10), 0xFF000000u);
        EXPECT_EQ(view.pixel(50, 50), 0xFFFFFFFFu);
        EXPECT_EQ(view.pixel(26, 26), 0xFFFFFFFFu);
        EXPECT_EQ(view.pixel(80, 80), 0xFF000000u);
    }
}

TEST(ImageDraw, WrapsDecodedPixelsWithoutCopying) {
    auto decoded = Decoded(8, 4, [](int x, int) { return 0xFF000000u | uint32_t(x); });
    const uint8_t *bits = decoded->pixels.pixels.get();
    NyQtPicture picture = ToQtPicture(decoded);
    EXPECT_EQ(picture.image.constBits(), bits);
    EXPECT_EQ(picture.image.format(), QImage::Format_RGB32);
    EXPECT_EQ(picture.fullWidth, 8);
    decoded.reset(); // the image keeps the pixels alive
    EXPECT_EQ(picture.image.pixel(5, 2), 0xFF000005u);

    // Painting on the image copies it first: the shared (possibly cached) pixels never change.
    auto shared = Decoded(2, 2, [](int, int) { return 0xFF112233u; });
    NyQtPicture writable = ToQtPicture(shared);
    writable.image.setPixel(0, 0, 0xFFFFFFFFu);
    EXPECT_EQ(shared->pixels.Pixel(0, 0), 0xFF112233u);
}

TEST(ImageDraw, TransparencyIsBlackWithoutTheAlphaChannel) {
    // Premultiplied: half-transparent red is 0x80800000; fully transparent is 0.
    const auto decoded = Decoded(
        2, 1, [](int x, int) { return x ? 0x80800000u : 0u; }, 1, true);
    const NyQtPicture off = ToQtPicture(decoded);
    EXPECT_EQ(off.image.format(), QImage::Format_RGB32);
    EXPECT_EQ(off.image.pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(off.image.pixel(1, 0), 0xFF800000u);
    const NyQtPicture on = ToQtPicture(decoded, true);
    EXPECT_EQ(on.image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(on.image.constBits(), decoded->pixels.pixels.get());
}

TEST(ImageDraw, NullPictureDrawsNothing) {
    const NyQtPicture none = ToQtPicture(nullptr);
    EXPECT_TRUE(none.IsNull());
    const QImage out = ResamplePictureRect(none, QRectF(0, 0, 10, 10), QSize(4, 4), rfBell);
    ASSERT_EQ(out.size(), QSize(4, 4));
    EXPECT_EQ(out.pixel(2, 2), 0xFF000000u);
    EXPECT_TRUE(ResamplePictureRect(none, QRectF(0, 0, 10, 10), QSize(0, 4), rfBell).isNull());
}

TEST(ImageDraw, ZoomQualityItems) {
    EXPECT_EQ(ResampleFilterFromZoomQuality(0), rfNone);
    EXPECT_EQ(ResampleFilterFromZoomQuality(1), rfFastLinear);
    EXPECT_EQ(ResampleFilterFromZoomQuality(2), rfBilinear);
    EXPECT_EQ(ResampleFilterFromZoomQuality(3), rfBell);
    EXPECT_EQ(ResampleFilterFromZoomQuality(-1), rfBell);
}

} // namespace
