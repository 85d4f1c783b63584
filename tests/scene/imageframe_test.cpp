// The picture panel through its real loading path (decoding pool, fitting, painting), offscreen, with
// pictures written to a sandbox and a scripted random source. Panels are placed 2 pixels larger
// than the view the cases talk about, for the 1-pixel container margin.
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include "scene/imageframeunit.h"
#include "tests/support/sandbox.h"

namespace {

using Draws = std::vector<std::pair<int, int>>;

// Answers the scripted values in order (the low end once they run out) and records every range asked.
struct ScriptedDraw {
    explicit ScriptedDraw(std::vector<int> answers = {}) : answers(std::move(answers)) {}
    NyRandomDraw Fn() {
        return [this](int lo, int hi) {
            calls.emplace_back(lo, hi);
            const int v = next < answers.size() ? answers[next++] : lo;
            return std::clamp(v, lo, hi);
        };
    }
    std::vector<int> answers;
    size_t next = 0;
    Draws calls;
};

// Every pixel tells where it came from: red = x mod 256, green = y mod 256, blue = the high bits.
QRgb CodedColour(int x, int y) {
    return qRgb(x & 255, y & 255, ((x >> 8) << 4) | (y >> 8));
}

std::string SavePicture(const testsupport::SandBoxDir &dir, const std::string &name, const QImage &image,
                        const char *format, int quality = -1) {
    const std::string path = dir / name;
    EXPECT_TRUE(image.save(QString::fromStdString(path), format, quality)) << path;
    return path;
}

std::string CodedPng(const testsupport::SandBoxDir &dir, const std::string &name, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, CodedColour(x, y));
    return SavePicture(dir, name, image, "PNG");
}

const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255),
           kWhite = qRgb(255, 255, 255);

// Red top left, green top right, blue bottom left, white bottom right.
QImage Quadrants(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kWhite));
    return image;
}

// What the panel paints over the main form (no window background).
QImage Render(QWidget &panel) {
    QImage image(panel.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A pixel of the view (inside the 1-pixel container margin) of a rendered panel.
QRgb ViewPixel(const QImage &rendered, int x, int y) {
    return rendered.pixel(x + 1, y + 1);
}

bool Transparent(QRgb c) {
    return qAlpha(c) == 0;
}

bool Near(QRgb a, QRgb b, int tolerance) {
    return qAlpha(a) == qAlpha(b) && std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// A picture panel placed on a parent, with a view of viewW x viewH and a scripted random source.
struct Placed {
    Placed(int viewW, int viewH, std::vector<int> answers = {}) : draw(std::move(answers)) {
        parent.resize(viewW + 20, viewH + 20);
        panel = new TImageFrame;
        panel->SetRandomDraw(draw.Fn());
        EXPECT_TRUE(panel->PlaceFrame(&parent, 5, 5, viewW + 2, viewH + 2));
    }
    // The scene builder's setters, in its order.
    void Give(const std::string &file, bool resample, int zoomQuality, bool crop, int cropPercent,
              int sizeTo) {
        panel->SetImageFile(file);
        panel->SetResampleToView(resample);
        panel->SetZoomQuality(zoomQuality);
        panel->SetCropMode(crop);
        panel->SetCropPercent(cropPercent);
        panel->SetSizeToMode(sizeTo);
    }
    ScriptedDraw draw;
    QWidget parent;
    TImageFrame *panel; // owned by the parent
};

// ----- fields and setters ----------------------------------------------------------------------------------

TEST(ImageFrame, StartsWithTheDesignOptionsAndNothingToLoad) {
    TImageFrame panel;
    EXPECT_EQ(panel.Path(), "");
    EXPECT_FALSE(panel.ResampleToView());
    EXPECT_EQ(panel.ZoomFilter(), rfFastLinear);
    EXPECT_FALSE(panel.CropMode());
    EXPECT_EQ(panel.CropPercent(), 50);
    EXPECT_EQ(panel.SizeToMode(), 0);
    EXPECT_FALSE(panel.IsDirty());
    EXPECT_EQ(panel.size(), QSize(349, 264));
    EXPECT_FALSE(panel.isVisible());
}

TEST(ImageFrame, SettersKeepTheOptionsAndOnlyANewFileMakesThePanelDirty) {
    Placed p(100, 100);
    p.panel->SetResampleToView(true);
    p.panel->SetCropMode(true);
    p.panel->SetCropPercent(-1);
    p.panel->SetSizeToMode(2);
    EXPECT_FALSE(p.panel->IsDirty());
    p.panel->SetImageFile("/no/such/picture.png");
    EXPECT_TRUE(p.panel->IsDirty());
    EXPECT_EQ(p.panel->Path(), "/no/such/picture.png");
    EXPECT_TRUE(p.panel->ResampleToView());
    EXPECT_TRUE(p.panel->CropMode());
    EXPECT_EQ(p.panel->CropPercent(), -1);
    EXPECT_EQ(p.panel->SizeToMode(), 2);
    EXPECT_EQ(p.panel->ViewRect(), QRect(1, 1, 100, 100));

    const std::pair<int, NyResampleFilter> filters[] = {{0, rfNone}, {1, rfFastLinear}, {2, rfBilinear},
                                                        {3, rfBell}, {7, rfBell},       {-1, rfBell}};
    for (const auto &[item, filter] : filters) {
        p.panel->SetZoomQuality(item);
        EXPECT_EQ(p.panel->ZoomFilter(), filter) << item;
    }
}

// ----- crop mode
// --------------------------------------------------------------------------------------------

struct CropCase {
    const char *name;
    int picW, picH;
    int sizeTo;
    int cropPercent;
    std::vector<int> answers;
    Draws draws; // the ranges asked of the random source, in order
    int limit;
    double zoom;
    int offsetX, offsetY;
    int marginX, marginY; // on both sides of the axis
    int denom; // the PNG's reduction: 2 where it is shown at 75 % or less (at least as fine as half)
};

// A 500 x 500 view throughout.
const CropCase kCropCases[] = {
    // ry = 1: no shrinking; the window starts at a random x from 0 to 499.
    {"FillWideNoShrink", 1000, 500, 0, 50, {123}, {{0, 499}}, 50, 100, 123, 0, 0, 0, 1},
    // Fit zoom 50 raised to 75: 250 pixels overhang (random window), trunc(375 - 500) / 2 = -62.
    {"WholeWithLimit75", 1000, 500, 1, 75, {200}, {{0, 249}}, 75, 75, 200, 0, 0, 62, 2},
    {"SmallFitsLargerOnBothAxesFills", 1000, 800, 2, 50, {7}, {{0, 124}}, 50, 62.5, 7, 0, 0, 0, 2},
    {"SmallFitsSmallerOnOneAxisShowsWhole", 400, 1000, 2, 50, {}, {}, 50, 50, 0, 0, 150, 0, 2},
    // "Shrink randomly": a limit from 5 to 100, held to 99, drawn before the window.
    {"ShrinkRandomlyHigh", 1000, 500, 1, -1, {100, 33}, {{5, 100}, {0, 489}}, 99, 99, 33, 0, 0, 2, 1},
    {"ShrinkRandomlyLow", 1000, 500, 1, -1, {5}, {{5, 100}}, 5, 50, 0, 0, 0, 125, 2},
    // "No shrinking" works as 99, "Shrink maximally" as 1 (which never raises the zoom).
    {"NoShrinkingIs99", 1000, 500, 1, 100, {0}, {{0, 489}}, 99, 99, 0, 0, 0, 2, 1},
    {"ShrinkMaximally", 1000, 500, 1, 0, {}, {}, 1, 50, 0, 0, 0, 125, 2},
    // An overhang of exactly one pixel: no random window and no margin.
    {"ExcessOfOne", 501, 500, 0, 50, {}, {}, 50, 100, 0, 0, 0, 0, 1},
    {"OnePixelPicture", 1, 1, 0, 50, {}, {}, 50, 50000, 0, 0, 0, 0, 1},
};

void PrintTo(const CropCase &c, std::ostream *os) {
    *os << c.name;
}

class ImageFrameCrop : public ::testing::TestWithParam<CropCase> {};

TEST_P(ImageFrameCrop, FitsAndPaintsThePictureAsPlaced) {
    const CropCase &c = GetParam();
    testsupport::SandBoxDir dir;
    const std::string file = CodedPng(dir, "coded.png", c.picW, c.picH);
    Placed p(500, 500, c.answers);
    p.Give(file, false, 1, true, c.cropPercent, c.sizeTo);
    p.panel->RefreshIfDirty();

    EXPECT_FALSE(p.panel->IsDirty());
    EXPECT_EQ(p.draw.calls, c.draws);
    EXPECT_EQ(p.panel->LastCropLimit(), c.limit);
    const NyZoomAndCrop &z = p.panel->LastPlacement();
    ASSERT_TRUE(z.applied);
    EXPECT_DOUBLE_EQ(z.zoom, c.zoom);
    EXPECT_EQ(z.offsetX, c.offsetX);
    EXPECT_EQ(z.offsetY, c.offsetY);
    EXPECT_EQ(z.marginLeft, c.marginX);
    EXPECT_EQ(z.marginRight, c.marginX);
    EXPECT_EQ(z.marginTop, c.marginY);
    EXPECT_EQ(z.marginBottom, c.marginY);
    EXPECT_EQ(p.panel->LoadedScaleDenom(), c.denom);

    const QImage shot = Render(*p.panel);
    // The container margin and the centring margins stay unpainted; the picture starts right after.
    EXPECT_TRUE(Transparent(shot.pixel(0, 0)));
    EXPECT_FALSE(Transparent(ViewPixel(shot, c.marginX, c.marginY)));
    if (c.marginX > 0) {
        EXPECT_TRUE(Transparent(ViewPixel(shot, c.marginX - 1, 250)));
        EXPECT_TRUE(Transparent(ViewPixel(shot, 500 - c.marginX, 250)));
    }
    if (c.marginY > 0) {
        EXPECT_TRUE(Transparent(ViewPixel(shot, 250, c.marginY - 1)));
        EXPECT_TRUE(Transparent(ViewPixel(shot, 250, 500 - c.marginY)));
    }
    if (c.zoom == 100) {
        // Shown at its own size: the view's corners are the picture's pixels at the window.
        EXPECT_EQ(ViewPixel(shot, 0, 0), CodedColour(c.offsetX, c.offsetY));
        EXPECT_EQ(ViewPixel(shot, 499, 499), CodedColour(c.offsetX + 499, c.offsetY + 499));
    }
    if (c.picW == 1) {
        EXPECT_EQ(ViewPixel(shot, 499, 499), CodedColour(0, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageFrameCrop, ::testing::ValuesIn(kCropCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct ResampledCropCase {
    const char *name;
    int sizeTo;
    int cropPercent;
    int answer;
    NyPixelRect source;
    QSize dest;
    int marginY;
};

const ResampledCropCase kResampledCropCases[] = {
    // Window 200 at 75 %: the source starts at trunc(200 / 0.75) and is cut at the picture's edge.
    {"WholeWithLimit75", 1, 75, 200, {266, 0, 666, 500}, {500, 376}, 62},
    {"FillWideNoShrink", 0, 50, 123, {123, 0, 500, 500}, {500, 500}, 0},
};

void PrintTo(const ResampledCropCase &c, std::ostream *os) {
    *os << c.name;
}

class ImageFrameResampledCrop : public ::testing::TestWithParam<ResampledCropCase> {};

TEST_P(ImageFrameResampledCrop, ResamplesTheWindowAndShowsItAtItsOwnSize) {
    const ResampledCropCase &c = GetParam();
    testsupport::SandBoxDir dir;
    const std::string file = CodedPng(dir, "coded.png", 1000, 500);
    Placed p(500, 500, {c.answer});
    p.Give(file, true, 3, true, c.cropPercent, c.sizeTo);
    p.panel->RefreshIfDirty();

    const NyZoomAndCrop &z = p.panel->LastPlacement();
    ASSERT_TRUE(z.resampled);
    EXPECT_EQ(z.source, c.source);
    EXPECT_EQ(QSize(z.destWidth, z.destHeight), c.dest);
    EXPECT_DOUBLE_EQ(z.zoom, 100);
    EXPECT_EQ(z.offsetX, 0);
    EXPECT_EQ(z.offsetY, 0);
    EXPECT_EQ(z.marginTop, c.marginY);
    EXPECT_EQ(z.marginBottom, c.marginY);
    EXPECT_EQ(p.panel->ShownPicture().image.size(), c.dest);
    EXPECT_EQ(p.panel->ShownDest(), QRectF(0, c.marginY, c.dest.width(), c.dest.height()));

    const QImage shot = Render(*p.panel);
    if (c.marginY > 0) {
        EXPECT_TRUE(Transparent(ViewPixel(shot, 250, c.marginY - 1)));
        EXPECT_TRUE(Transparent(ViewPixel(shot, 250, c.marginY + c.dest.height())));
    }
    // The first resampled pixel averages the source's first pixels (the coded colours are smooth there).
    const double sx = static_cast<double>(c.source.width) / c.dest.width();
    const double sy = static_cast<double>(c.source.height) / c.dest.height();
    const int px = c.source.x + static_cast<int>(sx / 2), py = c.source.y + static_cast<int>(sy * 100.5);
    EXPECT_TRUE(Near(ViewPixel(shot, 0, c.marginY + 100), CodedColour(px, py), 3))
        << std::hex << ViewPixel(shot, 0, c.marginY + 100) << " " << CodedColour(px, py);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageFrameResampledCrop, ::testing::ValuesIn(kResampledCropCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ----- stretch mode ----------------------------------------------------------------------------------------

struct StretchCase {
    bool resample;
    int zoomQuality;
};

std::string StretchName(const StretchCase &c) {
    return std::string(c.resample ? "Resampled" : "Scaled") + "Filter" + std::to_string(c.zoomQuality);
}

void PrintTo(const StretchCase &c, std::ostream *os) {
    *os << StretchName(c);
}

class ImageFrameStretch : public ::testing::TestWithParam<StretchCase> {};

TEST_P(ImageFrameStretch, FillsTheViewExactlyWhateverTheAspect) {
    const StretchCase &c = GetParam();
    testsupport::SandBoxDir dir;
    const std::string file = SavePicture(dir, "quadrants.png", Quadrants(300, 100), "PNG");
    Placed p(400, 400, {17});
    p.Give(file, c.resample, c.zoomQuality, false, -1, 1);
    p.panel->RefreshIfDirty();

    // Stretching draws nothing at random, not even a crop limit.
    EXPECT_TRUE(p.draw.calls.empty());
    EXPECT_FALSE(p.panel->LastPlacement().applied);
    EXPECT_EQ(p.panel->ShownDest(), QRectF(0, 0, 400, 400));
    if (c.resample) {
        EXPECT_EQ(p.panel->ShownPicture().image.size(), QSize(400, 400));
        EXPECT_EQ(p.panel->ShownSource(), QRectF(0, 0, 400, 400));
    } else {
        EXPECT_EQ(p.panel->ShownSource(), QRectF(0, 0, 300, 100));
    }

    const QImage shot = Render(*p.panel);
    EXPECT_TRUE(Transparent(shot.pixel(0, 0)));
    EXPECT_TRUE(Transparent(shot.pixel(401, 401)));
    EXPECT_EQ(ViewPixel(shot, 0, 0), kRed);
    EXPECT_EQ(ViewPixel(shot, 399, 0), kGreen);
    EXPECT_EQ(ViewPixel(shot, 0, 399), kBlue);
    EXPECT_EQ(ViewPixel(shot, 399, 399), kWhite);
    // Stretched on both axes: the quadrants meet in the middle of the view.
    EXPECT_EQ(ViewPixel(shot, 190, 190), kRed);
    EXPECT_EQ(ViewPixel(shot, 210, 210), kWhite);
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageFrameStretch,
                         ::testing::Values(StretchCase{false, 0}, StretchCase{false, 1},
                                           StretchCase{false, 2}, StretchCase{false, 3}, StretchCase{true, 0},
                                           StretchCase{true, 1}, StretchCase{true, 2}, StretchCase{true, 3}));

// ----- files that cannot be shown --------------------------------------------------------------------------

struct BadFileCase {
    const char *name;
    const char *content; // null: no file at all
    bool crop;
};

const BadFileCase kBadFileCases[] = {
    {"MissingCrop", nullptr, true},
    {"MissingStretch", nullptr, false},
    {"NotAPicture", "this is no picture", true},
    {"Empty", "", false},
    {"PngSignatureOnly", "\x89PNG\r\n\x1a\n", true},
};

void PrintTo(const BadFileCase &c, std::ostream *os) {
    *os << c.name;
}

class ImageFrameBadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(ImageFrameBadFile, ShowsNothingAndGoesOn) {
    const BadFileCase &c = GetParam();
    testsupport::SandBoxDir dir;
    const std::string good = CodedPng(dir, "good.png", 50, 50);
    const std::string bad = c.content ? dir.WriteFile("bad.png", c.content) : dir / "missing.png";
    Placed p(100, 100, {});
    p.Give(good, true, 2, c.crop, 50, 0);
    p.panel->RefreshIfDirty();
    ASSERT_FALSE(p.panel->ShownPicture().IsNull());

    // The picture shown before goes: nothing of it stays on the panel.
    p.panel->SetImageFile(bad);
    p.panel->RefreshIfDirty();
    EXPECT_FALSE(p.panel->IsDirty());
    EXPECT_TRUE(p.panel->ShownPicture().IsNull());
    EXPECT_EQ(p.panel->LoadedScaleDenom(), 0);
    EXPECT_FALSE(p.panel->LastPlacement().applied);
    const QImage shot = Render(*p.panel);
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7)
            ASSERT_TRUE(Transparent(shot.pixel(x, y))) << x << "," << y;

    // The panel still loads the next picture.
    p.panel->LoadImage(good);
    EXPECT_FALSE(p.panel->ShownPicture().IsNull());
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageFrameBadFile, ::testing::ValuesIn(kBadFileCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ----- loads and refreshes
// ----------------------------------------------------------------------------------

TEST(ImageFrame, RefreshWithoutANewFileKeepsTheWindowAndANewFileDrawsAgain) {
    testsupport::SandBoxDir dir;
    const std::string file = CodedPng(dir, "coded.png", 1000, 500);
    Placed p(500, 500, {5, 123, 77, 321});
    p.Give(file, false, 1, true, -1, 0);
    p.panel->RefreshIfDirty();
    EXPECT_EQ(p.panel->LastCropLimit(), 5);
    EXPECT_EQ(p.panel->LastPlacement().offsetX, 123);
    const Draws afterFirst = p.draw.calls;

    p.panel->RefreshIfDirty();
    EXPECT_EQ(p.draw.calls, afterFirst);
    EXPECT_EQ(p.panel->LastPlacement().offsetX, 123);
    EXPECT_EQ(ViewPixel(Render(*p.panel), 0, 0), CodedColour(123, 0));

    // Every load draws a new limit and a new window.
    p.panel->SetImageFile(file);
    p.panel->RefreshIfDirty();
    EXPECT_EQ(p.panel->LastCropLimit(), 77);
    EXPECT_EQ(p.panel->LastPlacement().offsetX, 321);
    EXPECT_EQ(ViewPixel(Render(*p.panel), 0, 0), CodedColour(321, 0));
}

TEST(ImageFrame, LoadImageReplacesThePathOrReloadsItWithAnEmptyName) {
    testsupport::SandBoxDir dir;
    const std::string first = CodedPng(dir, "first.png", 1000, 500);
    const std::string second = CodedPng(dir, "second.png", 500, 1000);
    Placed p(500, 500, {40, 60, 80});
    p.Give(first, false, 1, true, 50, 0);
    p.panel->RefreshIfDirty();
    EXPECT_EQ(p.panel->LastPlacement().offsetX, 40);

    p.panel->LoadImage(second);
    EXPECT_EQ(p.panel->Path(), second);
    EXPECT_EQ(p.panel->LastPlacement().offsetX, 0);
    EXPECT_EQ(p.panel->LastPlacement().offsetY, 60);

    p.panel->LoadImage("");
    EXPECT_EQ(p.panel->Path(), second);
    EXPECT_EQ(p.panel->LastPlacement().offsetY, 80);
    EXPECT_EQ((Draws{{0, 499}, {0, 499}, {0, 499}}), p.draw.calls);
}

// ----- decoding ahead of the show
// ---------------------------------------------------------------------------

TEST(ImageFrame, StartLoadingDecodesBeforeRefreshAndDrawsTheLimitFirst) {
    testsupport::SandBoxDir dir;
    const std::string file = CodedPng(dir, "coded.png", 1000, 500);
    Placed p(500, 500, {60, 42});
    p.Give(file, false, 1, true, -1, 1);
    EXPECT_EQ(p.panel->PendingJob(), nullptr);
    p.panel->StartLoading();
    const std::shared_ptr<NyDecodeJob> job = p.panel->PendingJob();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(p.draw.calls, (Draws{{5, 100}}));
    // A second start with the same options keeps the running decoding.
    p.panel->StartLoading();
    EXPECT_EQ(p.panel->PendingJob(), job);

    // The picture is decoded without the panel's refresh.
    ASSERT_NE(job->Wait(), nullptr);
    EXPECT_TRUE(job->IsDone());
    EXPECT_TRUE(p.panel->IsDirty());

    p.panel->RefreshIfDirty();
    EXPECT_EQ(p.panel->PendingJob(), nullptr);
    EXPECT_EQ(p.panel->LastCropLimit(), 60);
    EXPECT_DOUBLE_EQ(p.panel->LastPlacement().zoom, 60);
    EXPECT_EQ(p.panel->LastPlacement().offsetX, 42);
    EXPECT_EQ(p.draw.calls, (Draws{{5, 100}, {0, 99}}));
}

TEST(ImageFrame, SetImageFileStartsDecodingAtTheNextEventLoopPassWithTheLaterOptions) {
    testsupport::SandBoxDir dir;
    const std::string file = CodedPng(dir, "coded.png", 1000, 500);
    Placed p(500, 500, {30});
    p.Give(file, false, 1, true, -1, 1);
    // The setters after SetImageFile ran before the decoding starts: the crop limit is already drawn.
    EXPECT_EQ(p.panel->PendingJob(), nullptr);
    QCoreApplication::sendPostedEvents(p.panel, QEvent::MetaCall);
    ASSERT_NE(p.panel->PendingJob(), nullptr);
    EXPECT_EQ(p.draw.calls, (Draws{{5, 100}}));
    p.panel->RefreshIfDirty();
    EXPECT_EQ(p.panel->LastCropLimit(), 30);
    EXPECT_DOUBLE_EQ(p.panel->LastPlacement().zoom, 50);
}

TEST(ImageFrame, OptionsChangedAfterTheStartAreHonouredAtTheRefresh) {
    testsupport::SandBoxDir dir;
    const std::string file = CodedPng(dir, "coded.png", 1000, 500);
    Placed p(500, 500, {80, 11});
    p.panel->SetImageFile(file);
    p.panel->StartLoading(); // stretch mode: no limit drawn
    EXPECT_TRUE(p.draw.calls.empty());
    p.panel->SetCropMode(true);
    p.panel->SetCropPercent(-1);
    p.panel->SetSizeToMode(1);
    p.panel->RefreshIfDirty();
    EXPECT_EQ(p.panel->LastCropLimit(), 80);
    EXPECT_DOUBLE_EQ(p.panel->LastPlacement().zoom, 80);
    EXPECT_EQ(p.panel->LastPlacement().offsetX, 11);
}

TEST(ImageFrame, RefreshStartsTheDecodingItselfWhenNobodyDid) {
    testsupport::SandBoxDir dir;
    const std::string file = SavePicture(dir, "quadrants.png", Quadrants(60, 40), "PNG");
    Placed p(30, 30);
    p.Give(file, false, 0, false, 50, 0);
    p.panel->RefreshIfDirty();
    EXPECT_EQ(ViewPixel(Render(*p.panel), 29, 29), kWhite);
}

TEST(ImageFrame, APanelDestroyedWithItsDecodingPendingLeavesNoTrouble) {
    testsupport::SandBoxDir dir;
    const std::string file = CodedPng(dir, "coded.png", 800, 600);
    std::shared_ptr<NyDecodeJob> job;
    {
        Placed p(200, 200);
        p.Give(file, false, 1, true, 50, 0);
        p.panel->StartLoading();
        job = p.panel->PendingJob();
    }
    // The queued start of the destroyed panel is dropped with it.
    QCoreApplication::processEvents();
    ASSERT_NE(job, nullptr);
    EXPECT_NE(job->Wait(), nullptr);
}

// A big JPEG on a small cell is decoded reduced, while the geometry stays in its full-size pixels.
struct ScaledCase {
    const char *name;
    bool crop;
    int expectDenom;
    Draws draws;
};

const ScaledCase kScaledCases[] = {
    // Stretched to 200 x 200: 2000 / 8 and 1600 / 8 still cover it.
    {"Stretch", false, 8, {}},
    // Fit zoom 12.5 raised to the limit 50: shown 1000 x 800, so half size; 800 and 600 pixels overhang.
    {"CropLimit50", true, 2, {{0, 799}, {0, 599}}},
};

void PrintTo(const ScaledCase &c, std::ostream *os) {
    *os << c.name;
}

class ImageFrameScaledDecoding : public ::testing::TestWithParam<ScaledCase> {};

TEST_P(ImageFrameScaledDecoding, DecodesAtTheShownSize) {
    const ScaledCase &c = GetParam();
    testsupport::SandBoxDir dir;
    const std::string file = SavePicture(dir, std::string(c.name) + ".jpg", Quadrants(2000, 1600), "JPG", 90);
    Placed p(200, 200, {400});
    p.Give(file, false, 2, c.crop, 50, 0);
    p.panel->RefreshIfDirty();
    EXPECT_EQ(p.panel->LoadedScaleDenom(), c.expectDenom);
    EXPECT_EQ(p.draw.calls, c.draws);
    EXPECT_EQ(p.panel->ShownPicture().fullWidth, 2000);
    if (c.crop) {
        EXPECT_DOUBLE_EQ(p.panel->LastPlacement().zoom, 50);
        EXPECT_EQ(p.panel->ShownSource(), QRectF(800, 0, 400, 400));
    }
    const QImage shot = Render(*p.panel);
    EXPECT_TRUE(Near(ViewPixel(shot, 2, 2), kRed, 8));
    EXPECT_TRUE(Near(ViewPixel(shot, 197, 197), c.crop ? kGreen : kWhite, 8));
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageFrameScaledDecoding, ::testing::ValuesIn(kScaledCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
