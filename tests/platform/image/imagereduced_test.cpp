#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/image/imagepool.h"
#include "platform/image/imagereduced.h"
#include "tests/platform/image/imagesamples.h"
#include "tests/support/patience.h"
#include "tests/support/sandbox.h"

using imagesamples::Rgba;

namespace {

// Copies in these tests are made for a 500 x 375 view, so a 1600 x 1200 photo gets copies of 500 x 375
// and 250 x 188, and one of 640 x 480 none.
constexpr int kViewW = 500;
constexpr int kViewH = 375;

imagesamples::PixelFn Solid(uint8_t r, uint8_t g, uint8_t b) {
    return [=](int, int) { return Rgba{r, g, b, 255}; };
}

std::string WritePhoto(const testsupport::SandBoxDir &box, const std::string &name, int w, int h,
                       imagesamples::PixelFn pixel, time_t mtime = 1000000) {
    const std::string path = box.WriteFile(name, imagesamples::MakeJpeg(w, h, pixel));
    const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    return path;
}

void SetUsed(const std::string &path, time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

NyNeededSizeFn Need(int w, int h) {
    return [=](int, int) { return NyPictureSize{w, h}; };
}

NyFileStamp Stamp(const std::string &path) {
    NyFileStamp stamp;
    EXPECT_TRUE(StampImageFile(path, stamp));
    return stamp;
}

// Red, green and blue of a decoded pixel, allowing for JPEG's losses.
bool Near(uint32_t pixel, int r, int g, int b) {
    const auto close = [](int a, int b) { return std::abs(a - b) <= 12; };
    return close(int(pixel >> 16 & 0xFF), r) && close(int(pixel >> 8 & 0xFF), g) && close(int(pixel & 0xFF), b);
}

struct CopySizeCase {
    int fullW, fullH, viewW, viewH;
    int copyW, copyH;
};

void PrintTo(const CopySizeCase &c, std::ostream *os) {
    *os << c.fullW << "x" << c.fullH << " for " << c.viewW << "x" << c.viewH;
}

class ReducedCopySizeTest : public ::testing::TestWithParam<CopySizeCase> {};

TEST_P(ReducedCopySizeTest, CoversTheViewOrIsNotMade) {
    const CopySizeCase &c = GetParam();
    const NyPictureSize size = ReducedCopySize(c.fullW, c.fullH, c.viewW, c.viewH);
    EXPECT_EQ(size.width, c.copyW);
    EXPECT_EQ(size.height, c.copyH);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ReducedCopySizeTest,
    ::testing::ValuesIn(std::vector<CopySizeCase>{
        {6000, 4000, 1920, 1080, 1920, 1280}, // landscape 24 MP: the width decides
        {4000, 6000, 1920, 1080, 1920, 2880}, // portrait: still fills a whole-monitor cell
        {4000, 3000, 1920, 1080, 1920, 1440}, // 12 MP
        {3000, 4000, 1920, 1080, 1920, 2560}, // 12 MP portrait: just worth it
        {2400, 1600, 1920, 1080, 0, 0},       // a copy would keep most pixels: the original is used
        {1024, 768, 1920, 1080, 0, 0},        // smaller than the view
        {6000, 4000, 0, 0, 0, 0},             // no view
    }));

TEST(ShrinkPicture, AveragesTheSourcePixelsUnderEachTarget) {
    NyImageBuffer source;
    ASSERT_TRUE(source.Allocate(4, 2));
    for (int x = 0; x < 4; ++x) {
        source.Row(0)[x] = x < 2 ? 0xFF000000u : 0xFFFFFFFFu;
        source.Row(1)[x] = x < 2 ? 0xFF000000u : 0xFF0000FFu;
    }
    NyImageBuffer target;
    ASSERT_TRUE(ShrinkPicture(source, 2, 1, target));
    EXPECT_EQ(target.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(target.Pixel(1, 0), 0xFF8080FFu); // two white, two blue
    EXPECT_FALSE(ShrinkPicture(source, 8, 1, target)); // never enlarges
}

class ReducedCopies : public ::testing::Test {
  protected:
    void SetUp() override { copies.SetLargestView(kViewW, kViewH); }

    testsupport::SandBoxDir box;
    NyReducedCopies copies{box / "cache/reduced"};
};

struct NeedCase {
    int needW, needH;
    int pixelsW, pixelsH; // 0: left to the original
};

void PrintTo(const NeedCase &c, std::ostream *os) {
    *os << "need " << c.needW << "x" << c.needH;
}

class FreshCopyTest : public ::testing::TestWithParam<NeedCase> {
  protected:
    testsupport::SandBoxDir box;
};

TEST_P(FreshCopyTest, SmallestCopyThatCoversTheNeedServesIt) {
    NyReducedCopies copies(box / "reduced");
    copies.SetLargestView(kViewW, kViewH);
    const std::string photo = WritePhoto(box, "red.jpg", 1600, 1200, Solid(200, 0, 0));
    ASSERT_TRUE(copies.MakeCopy(photo));
    ASSERT_TRUE(std::filesystem::exists(copies.CopyPath(photo)));
    ASSERT_TRUE(std::filesystem::exists(copies.CopyPath(photo, true)));

    const NeedCase &c = GetParam();
    NyDecodedImage image;
    ASSERT_EQ(copies.DecodeFromCopy(photo, Stamp(photo), Need(c.needW, c.needH), image), c.pixelsW > 0);
    if (c.pixelsW == 0)
        return;
    EXPECT_EQ(image.fullWidth, 1600);
    EXPECT_EQ(image.fullHeight, 1200);
    EXPECT_EQ(image.format, NyImageFormat::Jpeg);
    EXPECT_EQ(image.pixels.width, c.pixelsW);
    EXPECT_EQ(image.pixels.height, c.pixelsH);
    EXPECT_TRUE(Near(image.pixels.Pixel(10, 10), 200, 0, 0));
}

// The copies are 500 x 375 and 250 x 188; the original would give 400 x 300 at 1/4 for the first need.
INSTANTIATE_TEST_SUITE_P(Needs, FreshCopyTest,
                         ::testing::ValuesIn(std::vector<NeedCase>{
                             {250, 188, 250, 188}, // the small copy, whole
                             {120, 90, 125, 94},   // the small copy at 1/2
                             {400, 300, 500, 375}, // the large copy, whole
                             {250, 300, 500, 375}, // taller than the small copy holds
                             {800, 600, 0, 0},     // larger than either: the original
                             {0, 0, 0, 0},         // the full size: the original
                         }));

// A photo saved as a PNG (read as it decodes, never held whole) gets its copies as a JPEG does.
TEST_F(ReducedCopies, APngPhotoGetsItsCopies) {
    const std::string photo = box.WriteFile("red.png", imagesamples::MakePng(1600, 1200, Solid(200, 0, 0)));
    ASSERT_TRUE(copies.MakeCopy(photo));
    NyDecodedImage image;
    ASSERT_TRUE(copies.DecodeFromCopy(photo, Stamp(photo), Need(250, 188), image));
    EXPECT_EQ(image.format, NyImageFormat::Png);
    EXPECT_EQ(image.fullWidth, 1600);
    EXPECT_EQ(image.pixels.width, 250);
    EXPECT_TRUE(Near(image.pixels.Pixel(10, 10), 200, 0, 0));
}

// Copies are found again by their names in later runs: a name must never change.
TEST_F(ReducedCopies, CopyNamesComeFromAStableHashOfThePath) {
    EXPECT_EQ(copies.CopyPath("/pics/a.jpg"), box / "cache/reduced/609552ed499a0044.jpg");
    EXPECT_EQ(copies.CopyPath("/pics/a.jpg", true), box / "cache/reduced/609552ed499a0044-s.jpg");
}

// A copy that was being written when the program was killed is removed, never counted or shown; a copy
// being made leaves nothing but itself.
TEST_F(ReducedCopies, TemporaryFilesAreRemovedAndNeverLeft) {
    const std::string left =
        box.WriteFile("cache/reduced/.609552ed499a0044.jpg.Ab3dEf.tmp", std::string(5000, 'x'));
    const std::string photo = WritePhoto(box, "a.jpg", 1600, 1200, Solid(200, 0, 0));
    ASSERT_TRUE(copies.MakeCopy(photo));
    EXPECT_FALSE(std::filesystem::exists(left));
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(box / "cache/reduced"))
        names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{copies.CopyPath(photo, true), copies.CopyPath(photo)}));
    EXPECT_EQ(copies.DiskBytes(), std::filesystem::file_size(copies.CopyPath(photo)) +
                                      std::filesystem::file_size(copies.CopyPath(photo, true)));
}

TEST_F(ReducedCopies, PictureNotWellAboveTheCopySizeGetsNone) {
    const std::string photo = WritePhoto(box, "small.jpg", 640, 480, Solid(0, 200, 0));
    EXPECT_FALSE(copies.MakeCopy(photo));
    EXPECT_FALSE(std::filesystem::exists(copies.CopyPath(photo)));
    NyDecodedImage image;
    EXPECT_FALSE(copies.DecodeFromCopy(photo, Stamp(photo), Need(100, 75), image));
}

TEST_F(ReducedCopies, ChangedOriginalMakesTheCopyStaleAndItIsRemade) {
    const std::string photo = WritePhoto(box, "a.jpg", 1600, 1200, Solid(200, 0, 0), 1000000);
    ASSERT_TRUE(copies.MakeCopy(photo));
    WritePhoto(box, "a.jpg", 1600, 1200, Solid(0, 0, 200), 1000050);

    NyDecodedImage image;
    EXPECT_FALSE(copies.DecodeFromCopy(photo, Stamp(photo), Need(250, 188), image));
    EXPECT_FALSE(std::filesystem::exists(copies.CopyPath(photo))); // the stale copies are gone
    EXPECT_FALSE(std::filesystem::exists(copies.CopyPath(photo, true)));

    ASSERT_TRUE(copies.MakeCopy(photo));
    ASSERT_TRUE(copies.DecodeFromCopy(photo, Stamp(photo), Need(250, 188), image));
    EXPECT_TRUE(Near(image.pixels.Pixel(10, 10), 0, 0, 200));
}

TEST_F(ReducedCopies, BrokenCopyIsNeverShownAndIsRemade) {
    const std::string photo = WritePhoto(box, "a.jpg", 1600, 1200, Solid(200, 0, 0));
    ASSERT_TRUE(copies.MakeCopy(photo));
    const std::string copy = copies.CopyPath(photo);
    const std::string whole = testsupport::ReadWholeFile(copy);
    for (const std::string &broken : {whole.substr(0, whole.size() / 2), std::string("not a picture"),
                                      std::string()}) {
        box.WriteFile(std::filesystem::relative(copy, box.Path()).string(), broken);
        NyDecodedImage image;
        // Beyond the small copy, so only the broken one could serve.
        EXPECT_FALSE(copies.DecodeFromCopy(photo, Stamp(photo), Need(400, 300), image));
        EXPECT_FALSE(std::filesystem::exists(copy));
        ASSERT_TRUE(copies.MakeCopy(photo));
        EXPECT_TRUE(copies.DecodeFromCopy(photo, Stamp(photo), Need(400, 300), image));
    }
}

TEST_F(ReducedCopies, UnwritableFolderMeansNoCopies) {
    box.WriteFile("file", "x");
    NyReducedCopies blocked(box / "file/reduced"); // below a file: not even root can make it
    blocked.SetLargestView(kViewW, kViewH);
    const std::string photo = WritePhoto(box, "a.jpg", 1600, 1200, Solid(200, 0, 0));
    EXPECT_FALSE(blocked.MakeCopy(photo));
    // Once the folder has proved unwritable, no photo is decoded for a copy any more.
    const std::string other = WritePhoto(box, "b.jpg", 1600, 1200, Solid(0, 200, 0));
    ResetDecodeBytesPeak();
    EXPECT_FALSE(blocked.MakeCopy(other));
    blocked.QueueIndex({other});
    blocked.WaitIdle();
    EXPECT_EQ(DecodeBytesPeak(), 0u);
    NyDecodedImage image;
    EXPECT_FALSE(blocked.DecodeFromCopy(photo, Stamp(photo), Need(250, 188), image));

    NyDecodePool pool(2);
    pool.SetReducedCopies(std::shared_ptr<NyReducedCopies>(&blocked, [](NyReducedCopies *) {}));
    const auto decoded = pool.RequestDecode(photo, 250, 188)->Wait();
    ASSERT_NE(decoded, nullptr);
    EXPECT_TRUE(Near(decoded->pixels.Pixel(10, 10), 200, 0, 0));
    blocked.WaitIdle();
    pool.SetReducedCopies(nullptr);
}

TEST(ReducedCopiesBound, LeastRecentlyUsedCopiesMakeRoom) {
    testsupport::SandBoxDir box;
    std::vector<std::string> photos;
    for (int i = 0; i < 5; ++i)
        photos.push_back(WritePhoto(box, "p" + std::to_string(i) + ".jpg", 1600, 1200,
                                    imagesamples::Quadrants(1600, 1200)));
    // Room for about three copies.
    size_t one = 0;
    {
        NyReducedCopies probe(box / "probe");
        probe.SetLargestView(kViewW, kViewH);
        ASSERT_TRUE(probe.MakeCopy(photos[0]));
        one = size_t(std::filesystem::file_size(probe.CopyPath(photos[0]))) +
              size_t(std::filesystem::file_size(probe.CopyPath(photos[0], true)));
    }
    const size_t bound = one * 3 + one / 2;
    NyReducedCopies copies(box / "reduced", bound);
    copies.SetLargestView(kViewW, kViewH);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(copies.MakeCopy(photos[size_t(i)]));
        SetUsed(copies.CopyPath(photos[size_t(i)]), 2000000 + i);
        SetUsed(copies.CopyPath(photos[size_t(i)], true), 2000000 + i);
    }
    // The oldest copy is shown again: it is now the most recently used.
    NyDecodedImage image;
    ASSERT_TRUE(copies.DecodeFromCopy(photos[0], Stamp(photos[0]), Need(100, 75), image));

    // The index pass never pushes copies out; a picture that was shown does.
    EXPECT_FALSE(copies.MakeCopy(photos[3], false));
    EXPECT_FALSE(std::filesystem::exists(copies.CopyPath(photos[3])));
    ASSERT_TRUE(copies.MakeCopy(photos[4], true));

    EXPECT_TRUE(std::filesystem::exists(copies.CopyPath(photos[0])));
    EXPECT_FALSE(std::filesystem::exists(copies.CopyPath(photos[1]))); // least recently used
    EXPECT_TRUE(std::filesystem::exists(copies.CopyPath(photos[2])));
    EXPECT_TRUE(std::filesystem::exists(copies.CopyPath(photos[4])));
    size_t onDisk = 0;
    for (const auto &entry : std::filesystem::directory_iterator(box / "reduced"))
        onDisk += size_t(entry.file_size());
    EXPECT_LE(onDisk, bound);
    EXPECT_EQ(copies.DiskBytes(), onDisk);
}

TEST(ReducedCopiesBound, AFolderFoundOverTheBoundIsTrimmedByTheIndexPass) {
    testsupport::SandBoxDir box;
    std::vector<std::string> photos;
    for (int i = 0; i < 4; ++i)
        photos.push_back(WritePhoto(box, "p" + std::to_string(i) + ".jpg", 1600, 1200, Solid(200, 0, 0)));
    // An earlier session, with room for them all, copied every photo; p0 was shown longest ago.
    size_t one = 0; // the bytes of one photo's two copies
    {
        NyReducedCopies earlier(box / "reduced");
        earlier.SetLargestView(kViewW, kViewH);
        for (size_t i = 0; i < photos.size(); ++i) {
            ASSERT_TRUE(earlier.MakeCopy(photos[i]));
            SetUsed(earlier.CopyPath(photos[i]), time_t(2000000 + i));
            SetUsed(earlier.CopyPath(photos[i], true), time_t(2000000 + i));
        }
        one = size_t(std::filesystem::file_size(earlier.CopyPath(photos[0]))) +
              size_t(std::filesystem::file_size(earlier.CopyPath(photos[0], true)));
    }

    // This session has room for two photos' copies. Its index pass copies nothing (the photos are
    // under the size it opens), yet it leaves the folder within the bound.
    const size_t bound = 2 * one;
    NyReducedCopies later(box / "reduced", bound);
    later.SetLargestView(kViewW, kViewH);
    later.QueueIndex(photos);
    later.WaitIdle();
    size_t onDisk = 0;
    for (const auto &entry : std::filesystem::directory_iterator(box / "reduced"))
        onDisk += size_t(entry.file_size());
    EXPECT_LE(onDisk, bound);
    for (size_t i = 0; i < photos.size(); ++i) {
        const bool kept = i >= 2; // the most recently used
        EXPECT_EQ(std::filesystem::exists(later.CopyPath(photos[i])), kept) << i;
        EXPECT_EQ(std::filesystem::exists(later.CopyPath(photos[i], true)), kept) << i;
    }
    EXPECT_EQ(later.DiskBytes(), onDisk);
}

// ---- Through the decoding pool ----

class PoolWithCopies : public ::testing::Test {
  protected:
    void SetUp() override {
        copies->SetLargestView(kViewW, kViewH);
        pool.SetReducedCopies(copies);
    }

    testsupport::SandBoxDir box;
    std::shared_ptr<NyReducedCopies> copies = std::make_shared<NyReducedCopies>(box / "reduced");
    NyDecodePool pool{2};
};

TEST_F(PoolWithCopies, FirstShowDecodesTheOriginalLaterOnesTheCopy) {
    const std::string photo = WritePhoto(box, "a.jpg", 1600, 1200, Solid(200, 0, 0));
    const auto first = pool.RequestDecode(photo, 250, 188)->Wait();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pixels.width, 400); // the original at 1/4
    copies->WaitIdle();
    ASSERT_TRUE(std::filesystem::exists(copies->CopyPath(photo)));

    pool.Cache().Clear();
    const auto later = pool.RequestDecode(photo, 250, 188)->Wait();
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->pixels.width, 250); // the copy at 1/2
    EXPECT_EQ(later->fullWidth, 1600);
    // Shown larger than the copy: the original again.
    const auto large = pool.RequestDecode(photo, 800, 600)->Wait();
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->pixels.width, 800);
}

TEST_F(PoolWithCopies, ChangedOriginalIsShownAndItsCopyRemade) {
    const std::string photo = WritePhoto(box, "a.jpg", 1600, 1200, Solid(200, 0, 0), 1000000);
    ASSERT_NE(pool.RequestDecode(photo, 250, 188)->Wait(), nullptr);
    copies->WaitIdle();
    WritePhoto(box, "a.jpg", 1600, 1200, Solid(0, 0, 200), 1000050);

    const auto changed = pool.RequestDecode(photo, 250, 188)->Wait();
    ASSERT_NE(changed, nullptr);
    EXPECT_TRUE(Near(changed->pixels.Pixel(10, 10), 0, 0, 200));
    copies->WaitIdle();
    pool.Cache().Clear();
    const auto again = pool.RequestDecode(photo, 250, 188)->Wait();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->pixels.width, 250);
    EXPECT_TRUE(Near(again->pixels.Pixel(10, 10), 0, 0, 200));
}

// A copy that the maker is decoding when a screen's decoding starts gives way at once: its memory is
// the screen's. It is made again once decoding is quiet.
TEST_F(PoolWithCopies, ACopyBeingMadeGivesWayToAScreensDecodeAndIsMadeLater) {
    const std::string photo = WritePhoto(box, "a.jpg", 1600, 1200, Solid(200, 0, 0));
    const std::string other = WritePhoto(box, "b.jpg", 64, 48, Solid(0, 200, 0));
    int decodings = 0;
    copies->SetCopyDecodingHook([&](const std::string &) {
        // The first time: a screen asks the pool for a picture while the copy decodes.
        if (++decodings == 1) {
            ASSERT_NE(pool.RequestDecode(other, 64, 48)->Wait(), nullptr);
        }
    });
    copies->QueueDecoded(photo, 1600, 1200);
    copies->WaitIdle();
    EXPECT_EQ(decodings, 2);
    EXPECT_EQ(copies->GaveWayCount(), 1);
    EXPECT_TRUE(std::filesystem::exists(copies->CopyPath(photo)));
    EXPECT_TRUE(std::filesystem::exists(copies->CopyPath(photo, true)));
    copies->SetCopyDecodingHook(nullptr);
}

// However long a screen's decode runs, no copy starts before it has ended.
TEST_F(PoolWithCopies, NoCopyStartsWhileAScreensDecodeRuns) {
    const std::string photo = WritePhoto(box, "a.jpg", 1600, 1200, Solid(200, 0, 0));
    const std::string other = WritePhoto(box, "b.jpg", 64, 48, Solid(0, 200, 0));
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, open = false, copyStarted = false, startedWhileDecoding = false;
    copies->SetCopyDecodingHook([&](const std::string &) {
        std::lock_guard lock(mutex);
        copyStarted = true;
        startedWhileDecoding |= !open;
        changed.notify_all();
    });
    // A decode that stays in progress until the test lets it go on.
    const auto job = pool.RequestDecode(other, [&](int, int) {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
        return NyPictureSize{64, 48};
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(testsupport::Patience(20000)),
                                     [&] { return entered; }));
    }
    copies->QueueDecoded(photo, 1600, 1200);
    {
        // Long past the quiet time after the decode's start: a copy that was to start has started.
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::milliseconds(testsupport::Patience(1000)),
                         [&] { return copyStarted; });
        open = true;
        changed.notify_all();
    }
    ASSERT_NE(job->Wait(), nullptr);
    copies->WaitIdle();
    EXPECT_FALSE(startedWhileDecoding);
    EXPECT_TRUE(copyStarted);
    EXPECT_TRUE(std::filesystem::exists(copies->CopyPath(photo)));
    copies->SetCopyDecodingHook(nullptr);
}

TEST_F(PoolWithCopies, IndexPassMakesCopiesOfLargePicturesOnly) {
    // The index pass skips files under a megabyte unopened: noise keeps these photos above it.
    const auto noise = [](int x, int y) {
        const uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
        return Rgba{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), 255};
    };
    const std::string large = WritePhoto(box, "large.jpg", 1600, 1200, noise);
    const std::string small = WritePhoto(box, "small.jpg", 640, 480, noise);
    ASSERT_GT(std::filesystem::file_size(large), 1u << 20);
    copies->QueueIndex({large, small, box / "missing.jpg"});
    copies->WaitIdle();
    EXPECT_TRUE(std::filesystem::exists(copies->CopyPath(large)));
    EXPECT_FALSE(std::filesystem::exists(copies->CopyPath(small)));
}

} // namespace
