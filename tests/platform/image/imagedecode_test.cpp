#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/image/imagedecode.h"
#include "tests/platform/image/imagesamples.h"
#include "tests/support/sandbox.h"

using imagesamples::PixelFn;
using imagesamples::Rgba;

namespace {

const uint8_t *Bytes(const std::string &s) {
    return reinterpret_cast<const uint8_t *>(s.data());
}

bool Decode(const std::string &bytes, NyDecodedImage &out, int neededW = 0, int neededH = 0) {
    return DecodeImage(
        Bytes(bytes), bytes.size(),
        [=](int, int) {
            return NyPictureSize{neededW, neededH};
        },
        out);
}

// Close enough for JPEG's lossy colours on flat areas.
::testing::AssertionResult Near(uint32_t got, Rgba want, int tolerance = 12) {
    const int r = int(got >> 16 & 0xFF), g = int(got >> 8 & 0xFF), b = int(got & 0xFF);
    if (std::abs(r - want.r) <= tolerance && std::abs(g - want.g) <= tolerance &&
        std::abs(b - want.b) <= tolerance && (got >> 24) == 255)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << "pixel 0x" << got << " is not near rgb(" << std::dec
                                         << int(want.r) << "," << int(want.g) << "," << int(want.b) << ")";
}

const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

// A picture with some see-through pixels, for the formats that carry alpha.
PixelFn WithAlpha(int width, int height) {
    const PixelFn base = imagesamples::Quadrants(width, height);
    return [base](int x, int y) {
        Rgba c = base(x, y);
        if (x % 5 == 0)
            c.a = 0;
        else if (x % 5 == 1)
            c.a = 128;
        return c;
    };
}

// ---- Every format decodes, pixel for pixel where it is lossless ----

struct FormatCase {
    const char *name;
    std::string (*make)(int w, int h, const PixelFn &pixel);
    PixelFn (*pattern)(int w, int h);
    NyImageFormat format;
    bool lossless;
    bool alpha;
};

PixelFn Quadrants(int w, int h) {
    return imagesamples::Quadrants(w, h);
}
// Two colours, for 1-bit bitmaps.
PixelFn BlackWhite(int w, int h) {
    return [w, h](int x, int y) { return (x < w / 2) != (y < h / 2) ? Rgba{0, 0, 0, 255} : kWhite; };
}

// Four greys in the quarters, for grey JPEG.
PixelFn GreyQuadrants(int w, int h) {
    return [w, h](int x, int y) {
        const uint8_t v = uint8_t((x < w / 2 ? 40 : 120) + (y < h / 2 ? 0 : 100));
        return Rgba{v, v, v, 255};
    };
}

// Greys, for grey-only formats.
PixelFn Greys(int, int) {
    return [](int x, int y) {
        const uint8_t v = uint8_t((x * 37 + y * 11) % 256);
        return Rgba{v, v, v, 255};
    };
}

const FormatCase kFormats[] = {
    {"jpeg", [](int w, int h, const PixelFn &p) { return imagesamples::MakeJpeg(w, h, p); }, Quadrants,
     NyImageFormat::Jpeg, false, false},
    {"jpeg_grey", [](int w, int h, const PixelFn &p) { return imagesamples::MakeJpegGrey(w, h, p); },
     GreyQuadrants, NyImageFormat::Jpeg, false, false},
    {"jpeg_adobe_cmyk",
     [](int w, int h, const PixelFn &p) { return imagesamples::MakeJpegAdobeCmyk(w, h, p); }, Quadrants,
     NyImageFormat::Jpeg, false, false},
    {"png_rgb", [](int w, int h, const PixelFn &p) { return imagesamples::MakePng(w, h, p); }, Quadrants,
     NyImageFormat::Png, true, false},
    {"png_rgba", [](int w, int h, const PixelFn &p) { return imagesamples::MakePng(w, h, p, true); },
     WithAlpha, NyImageFormat::Png, true, true},
    {"png_interlaced",
     [](int w, int h, const PixelFn &p) { return imagesamples::MakePng(w, h, p, false, true); }, Quadrants,
     NyImageFormat::Png, true, false},
    {"png_palette_with_alpha",
     [](int w, int h, const PixelFn &p) { return imagesamples::MakePngPalette(w, h, p); }, WithAlpha,
     NyImageFormat::Png, true, true},
    {"png_grey16", [](int w, int h, const PixelFn &p) { return imagesamples::MakePngGray16(w, h, p); }, Greys,
     NyImageFormat::Png, true, false},
    {"gif", [](int w, int h, const PixelFn &p) { return imagesamples::MakeGif(w, h, p); }, Quadrants,
     NyImageFormat::Gif, true, false},
    {"gif_interlaced", [](int w, int h, const PixelFn &p) { return imagesamples::MakeGif(w, h, p, true); },
     Quadrants, NyImageFormat::Gif, true, false},
    {"gif_transparent", [](int w, int h, const PixelFn &p) { return imagesamples::MakeGif(w, h, p); },
     [](int w, int h) -> PixelFn {
         const PixelFn base = imagesamples::Quadrants(w, h);
         return [base](int x, int y) { return x % 3 == 0 ? Rgba{0, 0, 0, 0} : base(x, y); };
     },
     NyImageFormat::Gif, true, true},
    {"tiff_rgb", [](int w, int h, const PixelFn &p) { return imagesamples::MakeTiff(w, h, p); }, Quadrants,
     NyImageFormat::Tiff, true, false},
    {"tiff_rgba", [](int w, int h, const PixelFn &p) { return imagesamples::MakeTiff(w, h, p, true); },
     WithAlpha, NyImageFormat::Tiff, true, true},
    {"bmp1", [](int w, int h, const PixelFn &p) { return imagesamples::MakeBmp(w, h, p, 1); }, BlackWhite,
     NyImageFormat::Bmp, true, false},
    {"bmp4", [](int w, int h, const PixelFn &p) { return imagesamples::MakeBmp(w, h, p, 4); }, Quadrants,
     NyImageFormat::Bmp, true, false},
    {"bmp8", [](int w, int h, const PixelFn &p) { return imagesamples::MakeBmp(w, h, p, 8); }, Quadrants,
     NyImageFormat::Bmp, true, false},
    {"bmp8_top_down", [](int w, int h, const PixelFn &p) { return imagesamples::MakeBmp(w, h, p, 8, true); },
     Quadrants, NyImageFormat::Bmp, true, false},
    {"bmp16", [](int w, int h, const PixelFn &p) { return imagesamples::MakeBmp(w, h, p, 16); }, Quadrants,
     NyImageFormat::Bmp, true, false},
    {"bmp24", [](int w, int h, const PixelFn &p) { return imagesamples::MakeBmp(w, h, p, 24); }, Quadrants,
     NyImageFormat::Bmp, true, false},
    {"bmp24_top_down",
     [](int w, int h, const PixelFn &p) { return imagesamples::MakeBmp(w, h, p, 24, true); }, Quadrants,
     NyImageFormat::Bmp, true, false},
    {"bmp32", [](int w, int h, const PixelFn &p) { return imagesamples::MakeBmp(w, h, p, 32); }, Quadrants,
     NyImageFormat::Bmp, true, false},
    {"bmp32_alpha",
     [](int w, int h, const PixelFn &p) { return imagesamples::MakeBmp(w, h, p, 32, false, true); },
     WithAlpha, NyImageFormat::Bmp, true, true},
    {"bmp_rle8", [](int w, int h, const PixelFn &) { return imagesamples::MakeBmpRle8(w, h); },
     [](int, int) -> PixelFn {
         return [](int, int y) {
             const Rgba table[] = {kRed, kGreen, kBlue, kWhite};
             return table[y / 4 % 4];
         };
     },
     NyImageFormat::Bmp, true, false},
};

void PrintTo(const FormatCase &c, std::ostream *os) {
    *os << c.name;
}

class DecodeFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DecodeFormat, DecodesEveryPixel) {
    const FormatCase &c = GetParam();
    // Odd sizes catch row padding and partial bytes; 64 x 32 keeps JPEG's blocks inside one colour.
    const int w = c.lossless ? 37 : 64;
    const int h = c.lossless ? 21 : 32;
    const PixelFn pixel = c.pattern(w, h);
    NyDecodedImage image;
    std::string error;
    const std::string bytes = c.make(w, h, pixel);
    ASSERT_TRUE(DecodeImage(Bytes(bytes), bytes.size(), nullptr, image, &error)) << error;
    EXPECT_EQ(image.format, c.format);
    ASSERT_EQ(image.pixels.width, w);
    ASSERT_EQ(image.pixels.height, h);
    EXPECT_EQ(image.fullWidth, w);
    EXPECT_EQ(image.fullHeight, h);
    EXPECT_EQ(image.scaleDenom, 1);
    EXPECT_EQ(image.hasAlpha, c.alpha);
    if (c.lossless) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(image.pixels.Pixel(x, y), imagesamples::Premultiplied(pixel(x, y)))
                    << "at " << x << "," << y;
    } else {
        EXPECT_TRUE(Near(image.pixels.Pixel(4, 4), pixel(4, 4)));
        EXPECT_TRUE(Near(image.pixels.Pixel(w - 5, 4), pixel(w - 5, 4)));
        EXPECT_TRUE(Near(image.pixels.Pixel(4, h - 5), pixel(4, h - 5)));
        EXPECT_TRUE(Near(image.pixels.Pixel(w - 5, h - 5), pixel(w - 5, h - 5)));
    }
}

// ---- Broken files: every one a failed load, never the end of the process ----

// Sets a little- or big-endian number inside a file.
void Poke(std::string &s, size_t at, uint32_t value, int bytes, bool big) {
    for (int i = 0; i < bytes; ++i) {
        const int shift = big ? 8 * (bytes - 1 - i) : 8 * i;
        s[at + size_t(i)] = char((value >> shift) & 0xFF);
    }
}

// Reads a little-endian number inside a file.
uint32_t Peek(const std::string &s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | uint8_t(s[at + size_t(i)]);
    return v;
}

// Where the first marker of a kind starts in a JPEG (after the FF).
size_t FindJpegMarker(const std::string &s, uint8_t marker) {
    for (size_t i = 2; i + 1 < s.size(); ++i)
        if (uint8_t(s[i]) == 0xFF && uint8_t(s[i + 1]) == marker)
            return i + 1;
    return std::string::npos;
}

uint32_t Crc(const std::string &s, size_t from, size_t length) {
    // The PNG chunk checksum (CRC-32), so that a changed header is still a well-formed chunk.
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < from + length; ++i) {
        crc ^= uint8_t(s[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A well-formed header that claims an enormous picture.
std::string Enormous(NyImageFormat format, std::string s) {
    switch (format) {
    case NyImageFormat::Jpeg: { // SOF0: FF C0, length(2), precision(1), height(2), width(2); 16-bit sizes
        const size_t sof = FindJpegMarker(s, 0xC0);
        Poke(s, sof + 4, 65000, 2, true);
        Poke(s, sof + 6, 65000, 2, true);
        break;
    }
    case NyImageFormat::Png: // IHDR data at 16, its checksum after 13 bytes
        Poke(s, 16, 100000, 4, true);
        Poke(s, 20, 100000, 4, true);
        Poke(s, 29, Crc(s, 12, 17), 4, true);
        break;
    case NyImageFormat::Gif: // logical screen at 6, first image descriptor's size too
        Poke(s, 6, 65000, 2, false);
        Poke(s, 8, 65000, 2, false);
        for (size_t i = 13; i + 9 < s.size(); ++i) {
            if (s[i] == ',') {
                Poke(s, i + 5, 65000, 2, false);
                Poke(s, i + 7, 65000, 2, false);
                break;
            }
        }
        break;
    case NyImageFormat::Tiff: { // little-endian file: entries of the first directory
        const uint32_t ifd = Peek(s, 4, 4);
        for (uint32_t i = 0; i < Peek(s, ifd, 2); ++i) {
            const size_t e = ifd + 2 + size_t(i) * 12;
            const uint32_t tag = Peek(s, e, 2);
            if (tag == 256 || tag == 257) {
                Poke(s, e + 2, 4, 2, false); // LONG
                Poke(s, e + 4, 1, 4, false);
                Poke(s, e + 8, 100000, 4, false);
            }
        }
        break;
    }
    case NyImageFormat::Bmp:
        Poke(s, 18, 100000, 4, false);
        Poke(s, 22, 100000, 4, false);
        break;
    case NyImageFormat::Unknown:
        break;
    }
    return s;
}

struct BrokenCase {
    std::string name;
    std::string bytes;
};
void PrintTo(const BrokenCase &c, std::ostream *os) {
    *os << c.name;
}

// A little-endian TIFF whose strips claim 400 bytes more than the file holds.
std::string TiffStripsPastEnd(std::string s) {
    const uint32_t ifd = Peek(s, 4, 4);
    for (uint32_t i = 0; i < Peek(s, ifd, 2); ++i) {
        const size_t e = ifd + 2 + size_t(i) * 12;
        if (Peek(s, e, 2) != 279) // StripByteCounts
            continue;
        const int size = Peek(s, e + 2, 2) == 3 ? 2 : 4;
        const uint32_t count = Peek(s, e + 4, 4);
        const size_t values = count * size <= 4 ? e + 8 : Peek(s, e + 8, 4);
        for (uint32_t k = 0; k < count; ++k) {
            const size_t at = values + size_t(k) * size_t(size);
            Poke(s, at, Peek(s, at, size) + 400, size, false);
        }
    }
    return s;
}

std::vector<BrokenCase> BrokenFiles() {
    std::vector<BrokenCase> cases;
    cases.push_back({"zero_length", ""});
    std::mt19937 random(7);
    std::string noise(4000, '\0');
    for (char &ch : noise)
        ch = char(random());
    cases.push_back({"noise", noise});
    const PixelFn pixel = imagesamples::Quadrants(48, 40);
    const struct {
        const char *name;
        std::string good;
        NyImageFormat format;
        std::string magic;
    } formats[] = {
        {"jpeg", imagesamples::MakeJpeg(48, 40, pixel), NyImageFormat::Jpeg, "\xFF\xD8\xFF"},
        {"jpeg_exif", imagesamples::MakeJpeg(48, 40, pixel, 90, 6), NyImageFormat::Jpeg, "\xFF\xD8\xFF"},
        {"png", imagesamples::MakePng(48, 40, pixel), NyImageFormat::Png, "\x89PNG\r\n\x1A\n"},
        {"gif", imagesamples::MakeGif(48, 40, pixel), NyImageFormat::Gif, "GIF89a"},
        {"tiff", imagesamples::MakeTiff(48, 40, pixel), NyImageFormat::Tiff, std::string("II*\0", 4)},
        {"bmp", imagesamples::MakeBmp(48, 40, pixel, 24), NyImageFormat::Bmp, "BM"},
        {"bmp_rle8", imagesamples::MakeBmpRle8(48, 40), NyImageFormat::Bmp, "BM"},
    };
    for (const auto &f : formats) {
        const size_t n = f.good.size();
        const std::set<size_t> cuts = {1, 4, 12, 40, n / 4, n / 2, n - 40, n - 2, n - 1};
        for (size_t cut : cuts)
            if (cut > 0 && cut < n)
                cases.push_back({std::string(f.name) + "_cut_" + std::to_string(cut), f.good.substr(0, cut)});
        cases.push_back({std::string(f.name) + "_magic_then_noise", f.magic + noise});
        cases.push_back({std::string(f.name) + "_enormous", Enormous(f.format, f.good)});
    }
    cases.push_back({"tiff_strips_past_end", TiffStripsPastEnd(imagesamples::MakeTiff(48, 40, pixel))});
    return cases;
}

class DecodeBroken : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(DecodeBroken, FailsCleanly) {
    const BrokenCase &c = GetParam();
    NyDecodedImage image;
    std::string error;
    EXPECT_FALSE(DecodeImage(Bytes(c.bytes), c.bytes.size(), nullptr, image, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(image.pixels.IsNull());
    EXPECT_EQ(image.fullWidth, 0);
}

// Damage inside a file may or may not be noticed (a flipped bit in JPEG data is just a wrong
// colour), but must never crash, hang or give an inconsistent picture.
TEST(DecodeDamaged, NeverCrashes) {
    const PixelFn pixel = imagesamples::Quadrants(40, 30);
    const std::string goods[] = {
        imagesamples::MakeJpeg(40, 30, pixel, 90, 3), imagesamples::MakePng(40, 30, pixel),
        imagesamples::MakeGif(40, 30, pixel),         imagesamples::MakeTiff(40, 30, pixel),
        imagesamples::MakeBmp(40, 30, pixel, 8),      imagesamples::MakeBmpRle8(40, 30),
    };
    std::mt19937 random(11);
    for (const std::string &good : goods) {
        for (int round = 0; round < 150; ++round) {
            std::string bad = good;
            const int flips = 1 + int(random() % 4);
            for (int i = 0; i < flips; ++i)
                bad[random() % bad.size()] = char(random());
            NyDecodedImage image;
            if (DecodeImage(Bytes(bad), bad.size(), nullptr, image)) {
                ASSERT_FALSE(image.pixels.IsNull());
                ASSERT_GE(image.pixels.width, 1);
                ASSERT_GE(image.fullWidth, image.pixels.width);
            }
        }
    }
}

// ---- BMP header fields ----

struct BmpFieldCase {
    const char *name;
    size_t at;
    uint32_t value;
    int bytes;
};

const BmpFieldCase kBadBmpFields[] = {
    {"header_size_20", 14, 20, 4},
    {"width_0", 18, 0, 4},
    {"width_negative", 18, uint32_t(-5), 4},
    {"height_0", 22, 0, 4},
    {"height_int_min", 22, 0x80000000u, 4},
    {"planes_2", 26, 2, 2},
    {"bpp_7", 28, 7, 2},
    {"compression_9", 30, 9, 4},
    {"rle4_on_8_bits", 30, 2, 4},
    {"jpeg_compression", 30, 4, 4},
    {"colours_above_256", 46, 300, 4},
    {"pixels_past_end", 10, 100000, 4},
    {"pixels_inside_header", 10, 20, 4},
};

class BmpBadField : public ::testing::TestWithParam<BmpFieldCase> {};

TEST_P(BmpBadField, IsRefused) {
    const BmpFieldCase &c = GetParam();
    std::string bmp = imagesamples::MakeBmp(16, 8, imagesamples::Quadrants(16, 8), 8);
    Poke(bmp, c.at, c.value, c.bytes, false);
    NyDecodedImage image;
    EXPECT_FALSE(Decode(bmp, image));
}

TEST(BmpHeader, RunLengthTopDownAndBadMasksAreRefused) {
    NyDecodedImage image;
    std::string rle = imagesamples::MakeBmpRle8(16, 8);
    Poke(rle, 22, uint32_t(-8), 4, false);
    EXPECT_FALSE(Decode(rle, image));

    const std::string bmp16 = imagesamples::MakeBmp(16, 8, imagesamples::Quadrants(16, 8), 16);
    const size_t masks = 14 + 40;
    for (const auto &m :
         {std::array<uint32_t, 3>{0xF800, 0xFC00, 0x001F}, std::array<uint32_t, 3>{0xF0F0, 0, 0},
          std::array<uint32_t, 3>{0, 0, 0}, std::array<uint32_t, 3>{0x1F0000, 0x7E0, 0x1F}}) {
        std::string bad = bmp16;
        for (int i = 0; i < 3; ++i)
            Poke(bad, masks + 4 * size_t(i), m[size_t(i)], 4, false);
        EXPECT_FALSE(Decode(bad, image)) << std::hex << m[0] << " " << m[1] << " " << m[2];
    }
}

std::string Le(std::initializer_list<std::pair<uint32_t, int>> fields) {
    std::string s;
    for (const auto &[value, bytes] : fields)
        for (int i = 0; i < bytes; ++i)
            s += char((value >> (8 * i)) & 0xFF);
    return s;
}

TEST(BmpHeader, CoreHeaderAndFourBitRunLength) {
    const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu, black = 0xFF000000u;
    // OS/2 core header: 16-bit sizes, 3-byte colour entries; 2 x 2, 8 bits, bottom-up.
    std::string core = "BM" + Le({{0, 4}, {0, 4}, {14 + 12 + 6, 4}, {12, 4}, {2, 2}, {2, 2}, {1, 2}, {8, 2}});
    core += std::string("\x00\x00\xFF\xFF\x00\x00", 6);         // red, blue (B G R)
    core += std::string("\x00\x01\x00\x00\x01\x00\x00\x00", 8); // bottom row red blue; top row blue red
    NyDecodedImage image;
    ASSERT_TRUE(Decode(core, image));
    EXPECT_EQ(image.pixels.Pixel(0, 1), red);
    EXPECT_EQ(image.pixels.Pixel(1, 1), blue);
    EXPECT_EQ(image.pixels.Pixel(0, 0), blue);
    EXPECT_EQ(image.pixels.Pixel(1, 0), red);

    // 4-bit runs on a 5 x 3 picture: a run, a literal run, a move, the end code.
    const std::string data = std::string("\x05\x01\x00\x00"         // bottom row: 0 1 0 1 0, end of line
                                         "\x00\x05\x10\x01\x10\x00" // middle row: literal 1 0 0 1 1 (padded)
                                         "\x00\x00"
                                         "\x00\x02\x02\x01" // top row: move right 2 and up 1
                                         "\x00\x01",        // end of bitmap (the top row stays black)
                                         18);
    std::string rle = "BM" + Le({{0, 4},
                                 {0, 4},
                                 {14 + 40 + 8, 4},
                                 {40, 4},
                                 {5, 4},
                                 {3, 4},
                                 {1, 2},
                                 {4, 2},
                                 {2, 4},
                                 {uint32_t(data.size()), 4},
                                 {0, 4},
                                 {0, 4},
                                 {2, 4},
                                 {0, 4}});
    rle += std::string("\x00\x00\xFF\x00\xFF\x00\x00\x00", 8) + data;
    ASSERT_TRUE(Decode(rle, image));
    const uint32_t want[3][5] = {
        {black, black, black, black, black}, {blue, red, red, blue, blue}, {red, blue, red, blue, red}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(image.pixels.Pixel(x, y), want[y][x]) << x << "," << y;
    // Without its end code the same data is a file cut short.
    EXPECT_FALSE(Decode(rle.substr(0, rle.size() - 2), image));
}

TEST(BmpHeader, ZeroAlphaBytesShowOpaque) {
    // A 32-bit bitmap that names an alpha mask but leaves every alpha byte 0 was written by a
    // program that knows nothing of alpha.
    const PixelFn transparent = [](int, int) { return Rgba{10, 20, 30, 0}; };
    std::string bmp = imagesamples::MakeBmp(4, 4, transparent, 32, false, true);
    NyDecodedImage image;
    ASSERT_TRUE(Decode(bmp, image));
    EXPECT_FALSE(image.hasAlpha);
    EXPECT_EQ(image.pixels.Pixel(0, 0), 0xFF0A141Eu);
}

// ---- EXIF orientation ----

struct OrientationCase {
    int orientation;
    bool bigEndian;
    Rgba topLeft, topRight, bottomLeft, bottomRight; // of the upright picture
};

// The stored picture has red top left, green top right, blue bottom left, white bottom right.
const OrientationCase kOrientations[] = {
    {1, false, kRed, kGreen, kBlue, kWhite}, {2, true, kGreen, kRed, kWhite, kBlue},
    {3, false, kWhite, kBlue, kGreen, kRed}, {4, true, kBlue, kWhite, kRed, kGreen},
    {5, false, kRed, kBlue, kGreen, kWhite}, {6, true, kBlue, kRed, kWhite, kGreen},
    {6, false, kBlue, kRed, kWhite, kGreen}, {7, true, kWhite, kGreen, kBlue, kRed},
    {8, false, kGreen, kWhite, kRed, kBlue},
};

class ExifOrientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(ExifOrientation, TurnsThePicture) {
    const OrientationCase &c = GetParam();
    const int w = 128, h = 80; // more rows than one strip of the turned decoding
    const std::string jpeg =
        imagesamples::MakeJpeg(w, h, imagesamples::Quadrants(w, h), 95, c.orientation, c.bigEndian);
    NyDecodedImage image;
    ASSERT_TRUE(Decode(jpeg, image));
    const bool turned = c.orientation >= 5;
    const int uw = turned ? h : w, uh = turned ? w : h;
    EXPECT_EQ(image.fullWidth, uw);
    EXPECT_EQ(image.fullHeight, uh);
    ASSERT_EQ(image.pixels.width, uw);
    ASSERT_EQ(image.pixels.height, uh);
    // Each corner and the middle of each quarter.
    for (const int inset : {1, 0}) {
        const int l = inset ? uw / 4 : 2, r = inset ? uw * 3 / 4 : uw - 3;
        const int t = inset ? uh / 4 : 2, b = inset ? uh * 3 / 4 : uh - 3;
        EXPECT_TRUE(Near(image.pixels.Pixel(l, t), c.topLeft));
        EXPECT_TRUE(Near(image.pixels.Pixel(r, t), c.topRight));
        EXPECT_TRUE(Near(image.pixels.Pixel(l, b), c.bottomLeft));
        EXPECT_TRUE(Near(image.pixels.Pixel(r, b), c.bottomRight));
    }
}

TEST(ExifBlock, MalformedBlocksMeanUpright) {
    auto block = [](std::string tiff) { return std::string("Exif\0\0", 6) + tiff; };
    const std::string good =
        block(std::string("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0", 22));
    struct Case {
        const char *name;
        std::string bytes;
        int want;
    } cases[] = {
        {"good", good, 6},
        {"no_exif_header", good.substr(6), 1},
        {"cut_in_entry", good.substr(0, good.size() - 6), 1},
        {"bad_byte_order", block(std::string("IM*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0", 22)),
         1},
        {"directory_past_end",
         block(std::string("II*\0\xF0\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0", 22)), 1},
        {"count_past_end", block(std::string("II*\0\x08\0\0\0\x09\0\x11\x01\x03\0\x01\0\0\0\x06\0\0\0", 22)),
         1},
        {"value_9", block(std::string("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x09\0\0\0", 22)), 1},
        {"type_ascii", block(std::string("II*\0\x08\0\0\0\x01\0\x12\x01\x02\0\x01\0\0\0\x06\0\0\0", 22)), 1},
        {"big_endian", block(std::string("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x08\0\0", 22)), 8},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExifOrientationFromApp1(Bytes(c.bytes), c.bytes.size()), c.want) << c.name;
}

// ---- Reduced JPEG decoding ----

struct ScaleCase {
    int fullW, fullH, neededW, neededH, denom;
};

const ScaleCase kScales[] = {
    {4000, 3000, 500, 375, 8},
    {4000, 3000, 501, 375, 4},
    {4000, 3000, 500, 376, 4},
    {4000, 3000, 1000, 750, 4},
    {4000, 3000, 1001, 10, 2},
    {4000, 3000, 2000, 1500, 2},
    {4000, 3000, 2001, 1, 1},
    {4000, 3000, 4000, 3000, 1},
    {4000, 3000, 8000, 6000, 1},
    {4001, 3001, 501, 376, 8},
    {4000, 3000, 0, 0, 1},
    {4000, 3000, 100, 0, 1},
    {1, 1, 1, 1, 8},
    {0, 0, 10, 10, 1},
};

TEST(JpegScale, PicksLargestReductionStillLargeEnough) {
    for (const ScaleCase &c : kScales)
        EXPECT_EQ(PickJpegScaleDenom(c.fullW, c.fullH, c.neededW, c.neededH), c.denom)
            << c.fullW << "x" << c.fullH << " for " << c.neededW << "x" << c.neededH;
}

struct ScaledDecodeCase {
    int orientation;
    int neededW, neededH;
    int denom, pixelsW, pixelsH, fullW, fullH;
};

const ScaledDecodeCase kScaledDecodes[] = {
    {0, 100, 75, 8, 100, 75, 800, 600},   {0, 101, 75, 4, 200, 150, 800, 600},
    {0, 400, 300, 2, 400, 300, 800, 600}, {0, 0, 0, 1, 800, 600, 800, 600},
    {6, 75, 100, 8, 75, 100, 600, 800},   {6, 75, 101, 4, 150, 200, 600, 800},
};

TEST(JpegScale, DecodesAtTheChosenReduction) {
    const PixelFn pixel = imagesamples::Quadrants(800, 600);
    for (const ScaledDecodeCase &c : kScaledDecodes) {
        const std::string jpeg = imagesamples::MakeJpeg(800, 600, pixel, 90, c.orientation);
        NyDecodedImage image;
        ASSERT_TRUE(Decode(jpeg, image, c.neededW, c.neededH));
        EXPECT_EQ(image.scaleDenom, c.denom);
        EXPECT_EQ(image.pixels.width, c.pixelsW);
        EXPECT_EQ(image.pixels.height, c.pixelsH);
        EXPECT_EQ(image.fullWidth, c.fullW);
        EXPECT_EQ(image.fullHeight, c.fullH);
        EXPECT_TRUE(Near(image.pixels.Pixel(2, 2), c.orientation == 6 ? kBlue : kRed));
    }
}

TEST(JpegScale, WhereTheFullSizeWouldBeNeededFiveOrSixEighthsMayDo) {
    const struct {
        int fullW, fullH, neededW, neededH, eighths;
    } cases[] = {
        {3072, 4096, 1918, 538, 5},                           // a portrait photo over a wide cell
        {3000, 2000, 1918, 538, 6},                           // 5/8 is 1875 wide
        {4096, 4096, 1918, 1078, 4},                          // half size is enough: as before
        {800, 600, 100, 75, 1},      {800, 600, 700, 100, 8}, // 6/8 is 600 wide
        {800, 600, 0, 0, 8},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PickJpegScaleEighths(c.fullW, c.fullH, c.neededW, c.neededH), c.eighths)
            << c.fullW << "x" << c.fullH << " for " << c.neededW << "x" << c.neededH;

    const PixelFn pixel = imagesamples::Quadrants(800, 600);
    for (int orientation : {0, 6}) {
        const std::string jpeg = imagesamples::MakeJpeg(800, 600, pixel, 90, orientation);
        const bool turned = orientation == 6;
        NyDecodedImage image;
        ASSERT_TRUE(Decode(jpeg, image, turned ? 300 : 500, turned ? 500 : 300));
        EXPECT_EQ(image.pixels.width, turned ? 375 : 500);
        EXPECT_EQ(image.pixels.height, turned ? 500 : 375);
        EXPECT_EQ(image.fullWidth, turned ? 600 : 800);
        // At least as fine as half size.
        EXPECT_EQ(image.scaleDenom, 2);
        EXPECT_TRUE(Near(image.pixels.Pixel(2, 2), turned ? kBlue : kRed));
    }
}

TEST(JpegScale, NeededSizeIsAskedWithTheUprightFullSize) {
    const std::string jpeg = imagesamples::MakeJpeg(800, 600, imagesamples::Quadrants(800, 600), 90, 8);
    int askedW = 0, askedH = 0;
    NyDecodedImage image;
    ASSERT_TRUE(DecodeImage(
        Bytes(jpeg), jpeg.size(),
        [&](int w, int h) {
            askedW = w;
            askedH = h;
            return NyPictureSize{w / 4, h / 4};
        },
        image));
    EXPECT_EQ(askedW, 600);
    EXPECT_EQ(askedH, 800);
    EXPECT_EQ(image.scaleDenom, 4);
}

TEST(JpegScale, OtherFormatsDecodeAtFullSize) {
    const PixelFn pixel = imagesamples::Quadrants(80, 60);
    for (const std::string &file :
         {imagesamples::MakeGif(80, 60, pixel), imagesamples::MakeTiff(80, 60, pixel),
          imagesamples::MakeBmp(80, 60, pixel, 24)}) {
        NyDecodedImage image;
        ASSERT_TRUE(Decode(file, image, 10, 10));
        EXPECT_EQ(image.scaleDenom, 1);
        EXPECT_EQ(image.pixels.width, 80);
    }
}

// ---- Reduced PNG decoding ----

// A PNG is reduced at the scales a JPEG is decoded at, and losslessly: each pixel is the mean of the
// pixels under it (a square of 2, 4 or 8 a side for those reductions).
struct PngScaleCase {
    int width, height, neededW, neededH;
    int denom, pixelsW, pixelsH;
};

const PngScaleCase kPngScales[] = {
    {800, 600, 100, 75, 8, 100, 75},
    {800, 600, 101, 75, 4, 200, 150},
    {800, 600, 400, 300, 2, 400, 300},
    // Just over half size: 5/8, 6/8, or the whole picture when 6/8 is still too small.
    {800, 600, 401, 300, 2, 500, 375},
    {800, 600, 550, 300, 2, 600, 450},
    {800, 600, 700, 300, 1, 800, 600},
    {800, 600, 0, 0, 1, 800, 600},
    // Sizes that do not divide: the last row and column average what is left of their square.
    {801, 603, 100, 75, 8, 101, 76},
};

TEST(PngScale, DecodesAtTheChosenReductionWithTheMeanOfEachSquare) {
    for (const PngScaleCase &c : kPngScales) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << "x" << c.height << " for " << c.neededW << "x" << c.neededH);
        const PixelFn pixel = imagesamples::Quadrants(c.width, c.height);
        const std::string png = imagesamples::MakePng(c.width, c.height, pixel);
        NyDecodedImage image;
        ASSERT_TRUE(Decode(png, image, c.neededW, c.neededH));
        EXPECT_EQ(image.scaleDenom, c.denom);
        EXPECT_EQ(image.pixels.width, c.pixelsW);
        EXPECT_EQ(image.pixels.height, c.pixelsH);
        EXPECT_EQ(image.fullWidth, c.width);
        EXPECT_EQ(image.fullHeight, c.height);
        EXPECT_FALSE(image.hasAlpha);
        EXPECT_EQ(image.format, NyImageFormat::Png);
        // The corners keep their quadrant's colour exactly.
        EXPECT_EQ(image.pixels.Pixel(0, 0), imagesamples::Premultiplied(kRed));
        EXPECT_EQ(image.pixels.Pixel(c.pixelsW - 1, 0), imagesamples::Premultiplied(kGreen));
        EXPECT_EQ(image.pixels.Pixel(0, c.pixelsH - 1), imagesamples::Premultiplied(kBlue));
        EXPECT_EQ(image.pixels.Pixel(c.pixelsW - 1, c.pixelsH - 1), imagesamples::Premultiplied(kWhite));
    }
}

TEST(PngScale, SeeThroughPixelsAreAveragedPremultiplied) {
    // Columns alternate opaque red and fully transparent: every 2 x 2 square is half covered red.
    const PixelFn pixel = [](int x, int) { return x % 2 == 0 ? kRed : Rgba{0, 255, 0, 0}; };
    const std::string png = imagesamples::MakePng(8, 6, pixel, true);
    NyDecodedImage image;
    ASSERT_TRUE(Decode(png, image, 4, 3));
    ASSERT_EQ(image.scaleDenom, 2);
    EXPECT_TRUE(image.hasAlpha);
    EXPECT_EQ(image.pixels.Pixel(1, 1), 0x80800000u);
}

TEST(PngScale, AnInterlacedPngIsDecodedWhole) {
    const std::string png = imagesamples::MakePng(80, 60, imagesamples::Quadrants(80, 60), false, true);
    NyDecodedImage image;
    ASSERT_TRUE(Decode(png, image, 10, 8));
    EXPECT_EQ(image.scaleDenom, 1);
    EXPECT_EQ(image.pixels.width, 80);
}

// ---- Files ----

TEST(DecodeFile, ReadsPicturesAndRefusesWhatIsNone) {
    testsupport::SandBoxDir box;
    const std::string gif =
        box.WriteFile("a picture.gif", imagesamples::MakeGif(9, 7, imagesamples::Quadrants(9, 7)));
    const std::string misnamed =
        box.WriteFile("really a png.jpg", imagesamples::MakePng(9, 7, imagesamples::Quadrants(9, 7)));
    const std::string empty = box.WriteFile("empty.png", "");
    const std::string folder = box.MakeDir("folder.jpg");
    NyDecodedImage image;
    std::string error;
    EXPECT_TRUE(DecodeImageFile(gif, nullptr, image, &error)) << error;
    EXPECT_EQ(image.pixels.width, 9);
    EXPECT_TRUE(DecodeImageFile(misnamed, nullptr, image, &error)) << error;
    EXPECT_EQ(image.format, NyImageFormat::Png);
    EXPECT_FALSE(DecodeImageFile(empty, nullptr, image, &error));
    EXPECT_FALSE(DecodeImageFile(folder, nullptr, image, &error));
    EXPECT_FALSE(DecodeImageFile(box / "missing.bmp", nullptr, image, &error));
    EXPECT_FALSE(error.empty());
}

// A PNG file is read as it decodes, in pieces: the same picture as from its bytes in memory, whole or
// reduced, and a file cut short fails as its bytes would.
TEST(DecodeFile, APngReadAsItDecodesIsThePictureOfItsBytes) {
    testsupport::SandBoxDir box;
    // Noise, so the file is many read buffers long.
    const PixelFn noise = [](int x, int y) {
        const uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
        return Rgba{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), 255};
    };
    const std::string png = imagesamples::MakePng(801, 603, noise);
    ASSERT_GT(png.size(), size_t{256} << 10);
    const std::string path = box.WriteFile("noise.png", png);
    for (int needed : {0, 100}) {
        SCOPED_TRACE(needed);
        const auto need = [needed](int, int) { return NyPictureSize{needed, needed}; };
        NyDecodedImage fromBytes, fromFile;
        std::string error;
        ASSERT_TRUE(DecodeImage(Bytes(png), png.size(), need, fromBytes, &error)) << error;
        ASSERT_TRUE(DecodeImageFile(path, need, fromFile, &error)) << error;
        EXPECT_EQ(fromFile.format, NyImageFormat::Png);
        EXPECT_EQ(fromFile.scaleDenom, fromBytes.scaleDenom);
        EXPECT_EQ(fromFile.fullWidth, 801);
        ASSERT_EQ(fromFile.pixels.width, fromBytes.pixels.width);
        ASSERT_EQ(fromFile.pixels.height, fromBytes.pixels.height);
        EXPECT_EQ(std::memcmp(fromFile.pixels.pixels.get(), fromBytes.pixels.pixels.get(),
                              fromBytes.pixels.ByteCount()),
                  0);
    }
    const std::string cut = png.substr(0, png.size() / 2);
    const std::string cutPath = box.WriteFile("cut.png", cut);
    NyDecodedImage image;
    std::string fileError, bytesError;
    EXPECT_FALSE(DecodeImageFile(cutPath, nullptr, image, &fileError));
    EXPECT_FALSE(DecodeImage(Bytes(cut), cut.size(), nullptr, image, &bytesError));
    EXPECT_EQ(fileError, bytesError);
    EXPECT_EQ(fileError, "file is cut short");
    EXPECT_TRUE(image.pixels.IsNull());
}

TEST(ImageBuffer, RefusesSizesOutsideTheLimits) {
    NyImageBuffer buffer;
    EXPECT_FALSE(buffer.Allocate(0, 10));
    EXPECT_FALSE(buffer.Allocate(10, -1));
    EXPECT_FALSE(buffer.Allocate(kMaxImageSide + 1, 1));
    EXPECT_FALSE(buffer.Allocate(20000, 20000)); // 400 Mpixel
    EXPECT_TRUE(buffer.IsNull());
    ASSERT_TRUE(buffer.Allocate(3, 2));
    EXPECT_EQ(buffer.stride, 12);
}

std::string CaseName(const std::string &name) {
    std::string s;
    for (char ch : name)
        s += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeFormat, ::testing::ValuesIn(kFormats),
                         [](const auto &info) { return CaseName(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Files, DecodeBroken, ::testing::ValuesIn(BrokenFiles()),
                         [](const auto &info) { return CaseName(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Fields, BmpBadField, ::testing::ValuesIn(kBadBmpFields),
                         [](const auto &info) { return CaseName(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Orientations, ExifOrientation, ::testing::ValuesIn(kOrientations),
                         [](const auto &info) {
                             return std::to_string(info.param.orientation) +
                                    (info.param.bigEndian ? "_MM" : "_II");
                         });

} // namespace
