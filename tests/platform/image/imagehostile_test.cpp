// Hostile pictures: tiny files that claim huge canvases or chunks, files that demand endless
// decoding work, and several large decodes at once. Each must fail (or wait its turn) without the
// process taking the memory the file claims.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <jpeglib.h>

#include "platform/image/imagedecode.h"
#include "platform/image/imagepool.h"
#include "tests/platform/image/imagesamples.h"
#include "tests/support/sandbox.h"
#include "tests/support/stateguard.h"

namespace {

// The budgets are the process's own: a test that changes one puts its default back.
[[maybe_unused]] const bool kBudgetsGuarded = testsupport::GuardState("the decode budgets", [] {
    return std::to_string(DecodeBudgetBytes()) + " bytes, JPEG work " + std::to_string(JpegWorkLimit());
});

const uint8_t *Bytes(const std::string &s) {
    return reinterpret_cast<const uint8_t *>(s.data());
}

bool Decode(const std::string &bytes, std::string *error = nullptr) {
    NyDecodedImage out;
    return DecodeImage(Bytes(bytes), bytes.size(), {}, out, error);
}

void PutBe32(std::string &s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(static_cast<char>(v >> shift & 0xFF));
}

void PutLe16(std::string &s, unsigned v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8 & 0xFF));
}

void PutLe32(std::string &s, uint32_t v) {
    PutLe16(s, v & 0xFFFF);
    PutLe16(s, v >> 16);
}

std::string PngChunk(const char *type, const std::string &data) {
    std::string c;
    PutBe32(c, static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    c += body;
    PutBe32(c, static_cast<uint32_t>(crc32(0, Bytes(body), static_cast<uInt>(body.size()))));
    return c;
}

std::string PngHeader(uint32_t width, uint32_t height) {
    std::string ihdr;
    PutBe32(ihdr, width);
    PutBe32(ihdr, height);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5); // 8-bit RGB
    return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", ihdr);
}

// A 4x4 PNG followed by a chunk that claims ~2 GB and ends after four bytes.
std::string PngWithHugeChunk(const char *type) {
    std::string s = PngHeader(4, 4);
    PutBe32(s, 0x7FFFFFF0u);
    s += type;
    s += "abcd";
    return s;
}

// A PNG of 16384 x 16384 pixels whose image data is cut off at once.
std::string PngHugeCanvas() {
    std::string s = PngHeader(16384, 16384);
    PutBe32(s, 0x1000);
    s += "IDAT";
    s += std::string("\x78\x9C", 2);
    return s;
}

// A GIF whose logical screen (or frame position) is huge while its one frame is a single pixel.
std::string GifHuge(unsigned screenW, unsigned screenH, unsigned left, unsigned top) {
    std::string s = "GIF89a";
    PutLe16(s, screenW);
    PutLe16(s, screenH);
    s += std::string("\x80\x00\x00", 3);             // global table of two colours
    s += std::string("\x00\x00\x00\xFF\xFF\xFF", 6); // black, white
    s += ',';
    PutLe16(s, left);
    PutLe16(s, top);
    PutLe16(s, 1);
    PutLe16(s, 1);
    s += '\0';
    s += std::string("\x02\x02\x44\x01\x00;", 6); // LZW data of one pixel, then the trailer
    return s;
}

// An 8-bit run-length BMP of 30000 x 8947 whose data is only the end-of-picture code.
std::string BmpRleHuge() {
    const uint32_t paletteBytes = 2 * 4, dataBytes = 2;
    const uint32_t offset = 14 + 40 + paletteBytes;
    std::string s = "BM";
    PutLe32(s, offset + dataBytes);
    PutLe32(s, 0);
    PutLe32(s, offset);
    PutLe32(s, 40);
    PutLe32(s, 30000);
    PutLe32(s, 8947);
    PutLe16(s, 1);
    PutLe16(s, 8);
    PutLe32(s, 1); // BI_RLE8
    PutLe32(s, dataBytes);
    PutLe32(s, 2835);
    PutLe32(s, 2835);
    PutLe32(s, 2);
    PutLe32(s, 0);
    s += std::string("\x00\x00\x00\x00\xFF\xFF\xFF\x00", 8);
    s += std::string("\x00\x01", 2);
    return s;
}

// A little-endian TIFF of 16384 x 16384 grey pixels with one strip of a few bytes.
std::string TiffHuge() {
    std::string s = "II*";
    s += '\0';
    PutLe32(s, 8);
    struct Entry {
        unsigned tag, type;
        uint32_t value;
    };
    const Entry entries[] = {{256, 4, 16384}, {257, 4, 16384}, {258, 3, 8},  {259, 3, 1},
                             {262, 3, 1},     {273, 4, 0},     {277, 3, 1},  {278, 4, 16384},
                             {279, 4, 16}};
    const uint32_t dataAt = 8 + 2 + sizeof entries / sizeof entries[0] * 12 + 4;
    PutLe16(s, sizeof entries / sizeof entries[0]);
    for (const Entry &e : entries) {
        PutLe16(s, e.tag);
        PutLe16(s, e.type);
        PutLe32(s, 1);
        const uint32_t value = e.tag == 273 ? dataAt : e.value;
        if (e.type == 3) {
            PutLe16(s, value);
            PutLe16(s, 0);
        } else {
            PutLe32(s, value);
        }
    }
    PutLe32(s, 0);
    s += std::string(16, '\x80');
    return s;
}

void PutBe16(std::string &s, unsigned v) {
    s.push_back(static_cast<char>(v >> 8 & 0xFF));
    s.push_back(static_cast<char>(v & 0xFF));
}

// Entropy-coded bits, most significant first, with the stuffed zero byte after every 0xFF.
class JpegBits {
  public:
    explicit JpegBits(std::string &out) : out_(out) {}
    void Put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = static_cast<uint8_t>(byte_ << 1 | (value >> i & 1));
            if (++filled_ == 8)
                Flush();
        }
    }
    // Pads the last byte with ones, as a scan ends.
    void Finish() {
        while (filled_ != 0)
            Put(1, 1);
    }

  private:
    void Flush() {
        out_.push_back(static_cast<char>(byte_));
        if (byte_ == 0xFF)
            out_.push_back('\0');
        byte_ = 0;
        filled_ = 0;
    }
    std::string &out_;
    uint8_t byte_ = 0;
    int filled_ = 0;
};

// A progressive colour JPEG of 10000 x 10000 (4:4:4) whose only scans are one AC band of each
// component, sent as runs of empty blocks: a few hundred bytes. A progressive decoder keeps every
// coefficient until the last scan: 3 x 1250 x 1250 blocks of 128 bytes, 600 MB, more than the
// whole decode budget, while the pixels (400 MB) alone would fit in it. (libjpeg writes no file
// without a DC scan, which takes a bit a block, so the file is put together here.)
std::string JpegProgressiveHugeCoefficients() {
    constexpr unsigned kSide = 10000;
    static_assert(uint64_t{kSide} * kSide * 4 < kDefaultDecodeBudgetBytes);
    static_assert(uint64_t{kSide / 8} * (kSide / 8) * 3 * 64 * sizeof(JCOEF) > kDefaultDecodeBudgetBytes);
    std::string s("\xFF\xD8", 2);
    s += std::string("\xFF\xDB\x00\x43\x00", 5) + std::string(64, '\x01'); // quantisation by 1
    s += std::string("\xFF\xC2\x00\x11\x08", 5);                           // progressive frame
    PutBe16(s, kSide);
    PutBe16(s, kSide);
    s += '\x03';
    for (char id : {'\x01', '\x02', '\x03'})
        s += std::string{id, '\x11', '\x00'};
    // AC table 0: one code of one bit, for 0xE0, a run of 2^14 + n empty blocks (n in the next 14 bits).
    s += std::string("\xFF\xC4\x00\x14\x10\x01", 6) + std::string(15, '\0') + '\xE0';
    const uint32_t blocks = (kSide / 8) * (kSide / 8);
    const uint32_t runs = (blocks + 32766) / 32767;
    for (char id : {'\x01', '\x02', '\x03'}) {
        s += std::string("\xFF\xDA\x00\x08\x01", 5) + std::string{id, '\x00', '\x01', '\x3F', '\x00'};
        JpegBits bits(s);
        for (uint32_t r = 0; r < runs; ++r) {
            const uint32_t run = blocks / runs + (r < blocks % runs ? 1 : 0);
            bits.Put(0, 1);
            bits.Put(run - (1u << 14), 14);
        }
        bits.Finish();
    }
    s += std::string("\xFF\xD9", 2);
    return s;
}

struct HostileCase {
    const char *name;
    std::string (*make)();
};

const HostileCase kHostile[] = {
    {"PngTextChunk", [] { return PngWithHugeChunk("tEXt"); }},
    {"PngCompressedTextChunk", [] { return PngWithHugeChunk("zTXt"); }},
    {"PngInternationalTextChunk", [] { return PngWithHugeChunk("iTXt"); }},
    {"PngCalibrationChunk", [] { return PngWithHugeChunk("pCAL"); }},
    {"PngScaleChunk", [] { return PngWithHugeChunk("sCAL"); }},
    {"PngSuggestedPaletteChunk", [] { return PngWithHugeChunk("sPLT"); }},
    {"PngHugeCanvas", PngHugeCanvas},
    {"GifHugeLogicalScreen", [] { return GifHuge(16384, 16384, 0, 0); }},
    {"GifFrameFarOut", [] { return GifHuge(1, 1, 29999, 8946); }},
    {"BmpRunLengthHugeCanvas", BmpRleHuge},
    {"TiffHugeCanvas", TiffHuge},
    {"JpegProgressiveHugeCoefficients", JpegProgressiveHugeCoefficients},
};

class HostilePicture : public ::testing::TestWithParam<HostileCase> {};

long MaxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The decode runs in a child process so that its peak memory can be read on its own.
TEST_P(HostilePicture, FailsWithoutTakingTheMemoryItClaims) {
    const std::string file = GetParam().make();
    ASSERT_LT(file.size(), 1000u);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const long before = MaxRssKb();
        const bool decoded = Decode(file);
        const long grownMb = (MaxRssKb() - before) / 1024;
        _exit(decoded ? 2 : grownMb < 64 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the decode crashed";
    EXPECT_NE(WEXITSTATUS(status), 2) << "a hostile file decoded";
    EXPECT_NE(WEXITSTATUS(status), 3) << "the decode took 64 MB or more";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, HostilePicture, ::testing::ValuesIn(kHostile),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(HostilePicture, UnusedPngChunksOfNormalSizeDoNotStopAPicture) {
    // Text and calibration chunks of ordinary size are skipped, not refused.
    std::string png = imagesamples::MakePng(8, 8, imagesamples::Quadrants(8, 8));
    const size_t afterHeader = 8 + 25;
    png.insert(afterHeader, PngChunk("tEXt", std::string("Comment\0made by a camera", 24)) +
                                PngChunk("pCAL", std::string(40, 'x')));
    NyDecodedImage out;
    std::string error;
    ASSERT_TRUE(DecodeImage(Bytes(png), png.size(), {}, out, &error)) << error;
    EXPECT_EQ(out.pixels.width, 8);
}

// Sets the decode budget for one test and puts the default back.
class BudgetOf {
  public:
    explicit BudgetOf(size_t bytes) { SetDecodeBudgetBytes(bytes); }
    ~BudgetOf() { SetDecodeBudgetBytes(kDefaultDecodeBudgetBytes); }
    BudgetOf(const BudgetOf &) = delete;
    BudgetOf &operator=(const BudgetOf &) = delete;
};

TEST(DecodeBudget, ConcurrentDecodesShareTheBudgetAndAllFinish) {
    testsupport::SandBoxDir box;
    // Each picture needs 24 MB of pixels; four at once would need 96 MB.
    const std::string png = imagesamples::MakePng(3000, 2000, imagesamples::Quadrants(3000, 2000));
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i)
        paths.push_back(box.WriteFile("big" + std::to_string(i) + ".png", png));
    const BudgetOf budget(size_t{56} << 20);
    ResetDecodeBytesPeak();
    NyDecodePool pool(4, 0);
    std::vector<std::shared_ptr<NyDecodeJob>> jobs;
    for (const std::string &path : paths)
        jobs.push_back(pool.RequestDecode(path, 0, 0));
    for (const auto &job : jobs) {
        const auto image = job->Wait();
        ASSERT_TRUE(image) << job->Error();
        EXPECT_EQ(image->pixels.width, 3000);
    }
    EXPECT_LE(DecodeBytesPeak(), size_t{56} << 20);
    EXPECT_GE(DecodeBytesPeak(), size_t{24} << 20);
    EXPECT_EQ(DecodeBytesInUse(), 0u);
}

TEST(DecodeBudget, APictureLargerThanTheWholeBudgetFailsAtOnce) {
    const std::string png = imagesamples::MakePng(3000, 2000, imagesamples::Quadrants(3000, 2000));
    const BudgetOf budget(size_t{16} << 20);
    std::string error;
    EXPECT_FALSE(Decode(png, &error));
    EXPECT_EQ(error, "not enough memory for the picture");
    EXPECT_EQ(DecodeBytesInUse(), 0u);
}

TEST(DecodeBudget, AProgressiveJpegsCoefficientsCountEvenWhenDecodedReduced) {
    // At an eighth its pixels are 6 MB; its coefficients stay 600 MB whatever the reduction.
    const std::string file = JpegProgressiveHugeCoefficients();
    NyDecodedImage out;
    std::string error;
    EXPECT_FALSE(DecodeImage(
        Bytes(file), file.size(), [](int w, int h) { return NyPictureSize{w / 8, h / 8}; }, out, &error));
    EXPECT_EQ(error, "not enough memory for the picture");
    EXPECT_EQ(DecodeBytesInUse(), 0u);
}

// ---- Decoding work ----

// A grey progressive JPEG whose scan script sends every AC coefficient on its own, each in
// `bitSteps` successive-approximation steps: 1 + 63 * bitSteps scans (127 for 2).
std::string ManyScanJpeg(int width, int height, int bitSteps) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    std::vector<jpeg_scan_info> scans;
    scans.push_back({1, {0}, 0, 0, 0, 0});
    for (int k = 1; k <= 63; ++k) {
        for (int step = 0; step < bitSteps; ++step) {
            const int al = bitSteps - 1 - step;
            scans.push_back({1, {0}, k, k, step == 0 ? 0 : al + 1, al});
        }
    }
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(width));
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < width; ++x)
            row[static_cast<size_t>(x)] = static_cast<JSAMPLE>((x * 7 + static_cast<int>(cinfo.next_scanline) * 3) & 0xFF);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<char *>(buffer), size);
    std::free(buffer);
    return bytes;
}

// ---- Giving way ----

// A decode asked to give way (the copy maker's, when a screen's decodes start) stops within a few
// rows and gives back all it took, whatever the format and reduction; one never asked decodes whole.
struct GiveWayCase {
    const char *label;
    std::string file;
    int neededW, neededH;
};

void PrintTo(const GiveWayCase &c, std::ostream *out) {
    *out << c.label;
}

class GiveWay : public ::testing::TestWithParam<GiveWayCase> {};

TEST_P(GiveWay, StopsSoonAndGivesEverythingBack) {
    const GiveWayCase &c = GetParam();
    const auto needed = [&c](int, int) { return NyPictureSize{c.neededW, c.neededH}; };
    int asked = 0;
    {
        const NyDecodeGiveWayScope never([&] { return ++asked < 0; });
        NyDecodedImage whole;
        std::string error;
        ASSERT_TRUE(DecodeImage(Bytes(c.file), c.file.size(), needed, whole, &error)) << error;
    }
    const int askedForWhole = asked;
    ASSERT_GT(askedForWhole, 20);

    asked = 0;
    const NyDecodeGiveWayScope soon([&] { return ++asked >= 3; });
    NyDecodedImage out;
    std::string error;
    EXPECT_FALSE(DecodeImage(Bytes(c.file), c.file.size(), needed, out, &error));
    EXPECT_EQ(error, kDecodeGaveWayError);
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(out.pixels.IsNull());
    EXPECT_EQ(DecodeBytesInUse(), 0u);
}

const GiveWayCase kGiveWay[] = {
    {"jpeg", imagesamples::MakeJpeg(640, 480, imagesamples::Quadrants(640, 480)), 0, 0},
    {"jpeg reduced", imagesamples::MakeJpeg(640, 480, imagesamples::Quadrants(640, 480)), 80, 60},
    {"progressive jpeg, in its scans", ManyScanJpeg(640, 480, 1), 80, 60},
    {"png", imagesamples::MakePng(640, 480, imagesamples::Quadrants(640, 480)), 0, 0},
    {"png reduced", imagesamples::MakePng(640, 480, imagesamples::Quadrants(640, 480)), 80, 60},
    {"interlaced png", imagesamples::MakePng(640, 480, imagesamples::Quadrants(640, 480), false, true), 80,
     60},
};

INSTANTIATE_TEST_SUITE_P(Formats, GiveWay, ::testing::ValuesIn(kGiveWay),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(DecodeWork, ScansTimesBlocksOverTheLimitAreRefusedEvenReduced) {
    // 127 scans over 4,800 blocks: 609,600 block visits. Measured against a limit scaled down from
    // the real one, which stands for a picture of thousands of times the size.
    const std::string file = ManyScanJpeg(640, 480, 2);
    struct LimitOf {
        explicit LimitOf(int64_t limit) { SetJpegWorkLimit(limit); }
        ~LimitOf() { SetJpegWorkLimit(kDefaultJpegWorkLimit); }
    };
    const auto decodeReduced = [&](std::string &error) {
        NyDecodedImage out;
        return DecodeImage(
            Bytes(file), file.size(), [](int, int) { return NyPictureSize{80, 60}; }, out, &error);
    };
    std::string error;
    {
        const LimitOf limit(600000);
        EXPECT_FALSE(decodeReduced(error));
        EXPECT_EQ(error, "too much decoding work for the picture's size");
        EXPECT_EQ(DecodeBytesInUse(), 0u);
    }
    {
        const LimitOf limit(620000);
        EXPECT_TRUE(decodeReduced(error)) << error;
    }
    EXPECT_TRUE(decodeReduced(error)) << error;
}

// ---- A busy budget ----

// Sets how long a decode waits for the budget, for one test, and puts the default back.
class BudgetWaitOf {
  public:
    explicit BudgetWaitOf(std::chrono::milliseconds wait) { SetDecodeBudgetWait(wait); }
    ~BudgetWaitOf() { SetDecodeBudgetWait(kDefaultDecodeBudgetWait); }
    BudgetWaitOf(const BudgetWaitOf &) = delete;
    BudgetWaitOf &operator=(const BudgetWaitOf &) = delete;
};

// Holds a JPEG decode at its needed-size question, which the worker asks once the header is read,
// until opened. Must outlive the pool whose worker it holds.
class DecodeGate {
  public:
    NyPictureSize Pass(NyPictureSize size) {
        std::unique_lock lock(mutex_);
        entered_ = true;
        cv_.notify_all();
        cv_.wait(lock, [this] { return open_; });
        return size;
    }
    bool WaitEntered() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [this] { return entered_; });
    }
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        cv_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool entered_ = false;
    bool open_ = false;
};

TEST(DecodeBudget, ADecodeThatGaveUpOnABusyBudgetIsDecodedForALaterScreen) {
    testsupport::SandBoxDir box;
    // A progressive JPEG holds its coefficients (600 KB) from its header on; the PNG's pixels
    // (640 KB) fit the budget only once they are given back.
    const std::string jpeg = box.WriteFile("held.jpg", ManyScanJpeg(640, 480, 1));
    const std::string png =
        box.WriteFile("waits.png", imagesamples::MakePng(400, 400, imagesamples::Quadrants(400, 400)));
    const BudgetOf budget(size_t{1} << 20);
    const BudgetWaitOf wait(std::chrono::milliseconds(100));
    DecodeGate gate;
    NyDecodePool pool(2);
    struct OpenOnExit {
        DecodeGate &gate;
        ~OpenOnExit() { gate.Open(); }
    } openOnExit{gate};

    const auto held = pool.RequestDecode(jpeg, [&](int, int) { return gate.Pass({80, 60}); });
    ASSERT_TRUE(gate.WaitEntered());
    const auto busy = pool.RequestDecode(png, 0, 0);
    EXPECT_EQ(busy->Wait(), nullptr);
    EXPECT_EQ(busy->Error(), kDecodeBusyError);
    gate.Open();
    ASSERT_NE(held->Wait(), nullptr) << held->Error();

    // The same version of the file, asked for again: decoded, not refused as a broken file.
    NyFileStamp stamp;
    ASSERT_TRUE(StampImageFile(png, stamp));
    std::string error;
    EXPECT_FALSE(pool.Cache().FindBroken(png, stamp, error)) << error;
    const auto later = pool.RequestDecode(png, 0, 0);
    const auto image = later->Wait();
    ASSERT_NE(image, nullptr) << later->Error();
    EXPECT_EQ(image->pixels.width, 400);
}

TEST(HostilePicture, AFifoNamedLikeAPictureIsRefusedWithoutWaiting) {
    testsupport::SandBoxDir box;
    const std::string path = box / "cat_1.jpg";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    NyDecodedImage out;
    std::string error;
    EXPECT_FALSE(DecodeImageFile(path, {}, out, &error)); // blocked for ever in open() before
    EXPECT_EQ(error, "cannot read the file");
}

// ---- The GUI thread never waits without a limit ----

TEST(DecodeWait, AWaitWithALimitGivesUpAndTheDecodeStillFinishes) {
    testsupport::SandBoxDir box;
    const std::string path = box.WriteFile("slow.jpg", imagesamples::MakeJpeg(8, 8, imagesamples::Quadrants(8, 8)));
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    NyDecodePool pool(1, 0);
    // The needed-size question of a JPEG runs on the worker: holding it there stands for a slow
    // decode.
    const auto job = pool.RequestDecode(path, [&](int, int) {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return release; });
        return NyPictureSize{};
    });
    EXPECT_EQ(job->WaitFor(std::chrono::milliseconds(50)), nullptr);
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    ASSERT_NE(job->Wait(), nullptr) << job->Error();
}

} // namespace
