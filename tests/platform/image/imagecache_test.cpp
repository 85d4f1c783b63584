#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "platform/image/imagecache.h"
#include "platform/image/imagepool.h"
#include "tests/platform/image/imagesamples.h"
#include "tests/support/patience.h"
#include "tests/support/sandbox.h"

using imagesamples::Rgba;

namespace {

// A decoded picture of fullW x fullH reduced by denom (4 bytes a pixel).
std::shared_ptr<const NyDecodedImage> Picture(int fullW, int fullH, int denom = 1) {
    auto image = std::make_shared<NyDecodedImage>();
    EXPECT_TRUE(image->pixels.Allocate((fullW + denom - 1) / denom, (fullH + denom - 1) / denom));
    image->fullWidth = fullW;
    image->fullHeight = fullH;
    image->scaleDenom = denom;
    image->format = NyImageFormat::Jpeg;
    return image;
}

const NyFileStamp kStamp{100, 5, 1234};

// ---- The cache ----

TEST(ImageCache, KeepsByFileVersion) {
    NyImageCache cache;
    const auto a = Picture(10, 10);
    cache.Insert("/p/a.jpg", kStamp, a);
    EXPECT_EQ(cache.Find("/p/a.jpg", kStamp, 1), a);
    EXPECT_EQ(cache.Find("/p/b.jpg", kStamp, 1), nullptr);
    NyFileStamp touched = kStamp;
    touched.mtimeNsec += 1; // a rewrite within the same second
    EXPECT_EQ(cache.Find("/p/a.jpg", touched, 1), nullptr);
    NyFileStamp resized = kStamp;
    resized.size += 1;
    EXPECT_EQ(cache.Find("/p/a.jpg", resized, 1), nullptr);
}

TEST(ImageCache, FinerPictureServesCoarserNeed) {
    NyImageCache cache;
    const auto half = Picture(100, 80, 2);
    cache.Insert("/p/a.jpg", kStamp, half);
    EXPECT_EQ(cache.Find("/p/a.jpg", kStamp, 8), half);
    EXPECT_EQ(cache.Find("/p/a.jpg", kStamp, 2), half);
    EXPECT_EQ(cache.Find("/p/a.jpg", kStamp, 1), nullptr);
    const auto eighth = Picture(100, 80, 8);
    cache.Insert("/p/a.jpg", kStamp, eighth);
    EXPECT_EQ(cache.Find("/p/a.jpg", kStamp, 8), eighth); // the smallest that is enough
    EXPECT_EQ(cache.Find("/p/a.jpg", kStamp, 4), half);

    int w = 0, h = 0;
    NyImageFormat format = NyImageFormat::Unknown;
    ASSERT_TRUE(cache.FindInfo("/p/a.jpg", kStamp, w, h, format));
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 80);
    EXPECT_EQ(format, NyImageFormat::Jpeg);
}

TEST(ImageCache, BoundDropsLeastRecentlyUsed) {
    const size_t one = 10 * 10 * 4;
    NyImageCache cache(2 * one);
    const auto a = Picture(10, 10), b = Picture(10, 10), c = Picture(10, 10);
    cache.Insert("/a", kStamp, a);
    cache.Insert("/b", kStamp, b);
    ASSERT_EQ(cache.Find("/a", kStamp, 1), a); // a is now the more recent
    cache.Insert("/c", kStamp, c);
    EXPECT_EQ(cache.Find("/a", kStamp, 1), a);
    EXPECT_EQ(cache.Find("/b", kStamp, 1), nullptr);
    EXPECT_EQ(cache.Find("/c", kStamp, 1), c);
    EXPECT_EQ(cache.TotalBytes(), 2 * one);

    cache.SetMaxBytes(one); // c was used last
    EXPECT_EQ(cache.Find("/a", kStamp, 1), nullptr);
    EXPECT_EQ(cache.Find("/c", kStamp, 1), c);
}

TEST(ImageCache, PictureLargerThanTheBoundIsNotKept) {
    NyImageCache cache(100);
    cache.Insert("/big", kStamp, Picture(10, 10));
    EXPECT_EQ(cache.Find("/big", kStamp, 1), nullptr);
    EXPECT_EQ(cache.TotalBytes(), 0u);
}

TEST(ImageCache, ReplacingUnderTheSameKeyCountsOnce) {
    NyImageCache cache;
    cache.Insert("/a", kStamp, Picture(10, 10));
    const auto again = Picture(10, 10);
    cache.Insert("/a", kStamp, again);
    EXPECT_EQ(cache.Find("/a", kStamp, 1), again);
    EXPECT_EQ(cache.TotalBytes(), size_t{400});
}

// ---- The pool ----

Rgba Solid(uint8_t r, uint8_t g, uint8_t b) {
    return Rgba{r, g, b, 255};
}

void SetMtime(const std::string &path, time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(DecodePool, RepeatIsServedFromTheCache) {
    testsupport::SandBoxDir box;
    const std::string path =
        box.WriteFile("a.png", imagesamples::MakePng(8, 8, [](int, int) { return Solid(255, 0, 0); }));
    NyDecodePool pool(2);
    const auto first = pool.RequestDecode(path, 0, 0)->Wait();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(pool.RequestDecode(path, 0, 0)->Wait(), first);
}

TEST(DecodePool, ChangedFileIsDecodedAgain) {
    testsupport::SandBoxDir box;
    const std::string path =
        box.WriteFile("a.png", imagesamples::MakePng(8, 8, [](int, int) { return Solid(255, 0, 0); }));
    SetMtime(path, 1000000);
    NyDecodePool pool(2);
    const auto red = pool.RequestDecode(path, 0, 0)->Wait();
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->pixels.Pixel(0, 0), 0xFFFF0000u);

    box.WriteFile("a.png", imagesamples::MakePng(8, 8, [](int, int) { return Solid(0, 0, 255); }));
    SetMtime(path, 1000001);
    const auto blue = pool.RequestDecode(path, 0, 0)->Wait();
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(blue->pixels.Pixel(0, 0), 0xFF0000FFu);
}

TEST(DecodePool, ReductionFollowsTheNeededSize) {
    testsupport::SandBoxDir box;
    const std::string path =
        box.WriteFile("a.jpg", imagesamples::MakeJpeg(800, 600, imagesamples::Quadrants(800, 600)));
    NyDecodePool pool(2);
    // Shown at an eighth, then at full size, then at an eighth again.
    const auto small = pool.RequestDecode(path,
                                          [](int w, int h) {
                                              return NyPictureSize{w / 8, h / 8};
                                          })
                           ->Wait();
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->scaleDenom, 8);
    EXPECT_EQ(small->pixels.width, 100);
    const auto full = pool.RequestDecode(path, 800, 600)->Wait();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->scaleDenom, 1);
    EXPECT_EQ(pool.RequestDecode(path, 100, 75)->Wait(), small);
    EXPECT_EQ(pool.RequestDecode(path, 400, 300)->Wait(),
              full); // no half-size picture kept: the full one serves
}

TEST(DecodePool, ManyRequestsWaitedInAnyOrder) {
    testsupport::SandBoxDir box;
    struct Want {
        std::string path;
        int width; // 0: a failed load
    };
    std::vector<Want> files;
    for (int i = 0; i < 6; ++i) {
        const int w = 20 + i * 7, h = 10 + i;
        const std::string name = "p" + std::to_string(i);
        const auto pixel = imagesamples::Quadrants(w, h);
        switch (i % 3) {
        case 0:
            files.push_back({box.WriteFile(name + ".jpg", imagesamples::MakeJpeg(w, h, pixel)), w});
            break;
        case 1:
            files.push_back({box.WriteFile(name + ".gif", imagesamples::MakeGif(w, h, pixel)), w});
            break;
        default:
            files.push_back({box.WriteFile(name + ".bmp", imagesamples::MakeBmp(w, h, pixel, 24)), w});
            break;
        }
    }
    files.push_back({box / "missing.png", 0});
    files.push_back({box.WriteFile("broken.png", "\x89PNG\r\n\x1A\nrubbish"), 0});

    NyDecodePool pool(3);
    std::vector<std::pair<std::shared_ptr<NyDecodeJob>, int>> jobs;
    for (int round = 0; round < 5; ++round)
        for (const Want &f : files)
            jobs.emplace_back(pool.RequestDecode(f.path, 0, 0), f.width);
    std::shuffle(jobs.begin(), jobs.end(), std::mt19937(3));
    for (auto &[job, width] : jobs) {
        const auto image = job->Wait();
        EXPECT_TRUE(job->IsDone());
        if (width == 0) {
            EXPECT_EQ(image, nullptr) << job->Path();
            EXPECT_FALSE(job->Error().empty());
        } else {
            ASSERT_NE(image, nullptr) << job->Path() << ": " << job->Error();
            EXPECT_EQ(image->pixels.width, width);
        }
    }
}

// The decodes running at one moment hold at most the pool's bound together: the others wait for
// memory (holding none of theirs) until it is given back.
// Pictures of which two decodes do not fit in 1 MB.
struct MemoryCase {
    const char *label;
    std::string file;
    int needed; // width and height asked for; 0: the full size
    int width;  // decoded
};

void PrintTo(const MemoryCase &c, std::ostream *out) {
    *out << c.label;
}

const MemoryCase kMemoryCases[] = {
    {"png, 640 KB of pixels", imagesamples::MakePng(400, 400, imagesamples::Quadrants(400, 400)), 0, 400},
    {"jpeg, 640 KB of pixels", imagesamples::MakeJpeg(400, 400, imagesamples::Quadrants(400, 400)), 0, 400},
    // At 1/8 its pixels are 16 KB; it keeps all its coefficients (770 KB) until its last scan.
    {"progressive jpeg reduced",
     imagesamples::MakeJpegProgressive(500, 500, imagesamples::Quadrants(500, 500)), 63, 63},
};

class DecodeMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(DecodeMemory, DecodesWaitWhileOthersHoldTheBound) {
    const MemoryCase &c = GetParam();
    testsupport::SandBoxDir box;
    std::vector<std::string> paths;
    for (const char *name : {"a", "b", "c"})
        paths.push_back(box.WriteFile(name, c.file));
    NyDecodePool pool(4, kDefaultImageCacheBytes, size_t{1} << 20);
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    std::vector<std::string> admitted;
    pool.SetAdmittedHook([&](const std::string &path) {
        std::unique_lock lock(mutex);
        admitted.push_back(path);
        changed.notify_all();
        // The first picture keeps its memory until the test lets it go on.
        if (path == paths[0])
            changed.wait(lock, [&] { return open; });
    });
    const auto first = pool.RequestDecode(paths[0], c.needed, c.needed);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(testsupport::Patience(20000)),
                                     [&] { return !admitted.empty(); }));
    }
    const auto second = pool.RequestDecode(paths[1], c.needed, c.needed);
    const auto third = pool.RequestDecode(paths[2], c.needed, c.needed);
    // Each of the two gets as far as knowing what it needs, and then either waits or (wrongly) runs.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Patience(20000));
    size_t seen = 1;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mutex);
            seen = admitted.size();
        }
        if (size_t(pool.DecodesWaitingForMemory()) + seen - 1 == 2)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(pool.DecodesWaitingForMemory(), 2);
    EXPECT_EQ(seen, 1u);
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    changed.notify_all();
    for (const auto &job : {first, second, third}) {
        const auto image = job->Wait();
        ASSERT_NE(image, nullptr) << job->Error();
        EXPECT_EQ(image->pixels.width, c.width);
    }
    EXPECT_LE(pool.DecodeBytesInFlightPeak(), size_t{1} << 20);
    EXPECT_EQ(pool.DecodesWaitingForMemory(), 0);
    pool.SetAdmittedHook(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeMemory, ::testing::ValuesIn(kMemoryCases),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(DecodePool, ADecodeNeedingMoreThanTheWholeBoundRunsAlone) {
    testsupport::SandBoxDir box;
    const std::string path =
        box.WriteFile("a.png", imagesamples::MakePng(400, 400, imagesamples::Quadrants(400, 400)));
    NyDecodePool pool(2, kDefaultImageCacheBytes, 100 * 1024);
    const auto image =
        pool.RequestDecode(path, 0, 0)->WaitFor(std::chrono::milliseconds(testsupport::Patience(20000)));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixels.width, 400);
    EXPECT_EQ(pool.DecodeBytesInFlightPeak(), size_t{400} * 400 * 4);
}

TEST(DecodePool, EndingThePoolEndsEveryJob) {
    testsupport::SandBoxDir box;
    const std::string path =
        box.WriteFile("a.jpg", imagesamples::MakeJpeg(640, 480, imagesamples::Quadrants(640, 480)));
    std::vector<std::shared_ptr<NyDecodeJob>> jobs;
    {
        NyDecodePool pool(1, 0); // no cache: every job decodes
        for (int i = 0; i < 30; ++i)
            jobs.push_back(pool.RequestDecode(path, 0, 0));
    }
    for (const auto &job : jobs) {
        EXPECT_TRUE(job->IsDone());
        const auto image = job->Wait(); // decoded, or failed as stopped; never waits forever
        if (image) {
            EXPECT_EQ(image->pixels.width, 640);
        }
    }
}

} // namespace
