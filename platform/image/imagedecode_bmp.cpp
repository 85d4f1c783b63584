// Windows bitmaps: 1, 4 and 8 bits with a colour table, 16 and 32 bits with default or given
// bit masks, 24 bits, run-length 8 and 4 bits; bottom-up and top-down rows; the OS/2 core header
// and the 40- to 124-byte Windows headers. Every field is checked before it is used, and the
// pixel data must be wholly in the file. The file-size field is not checked: many writers leave
// it 0 or wrong, and nothing here depends on it.
#include <algorithm>
#include <cstring>

#include "platform/image/imagedecode_formats.h"

namespace nyimage_detail {

namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;

uint16_t Le16(const uint8_t *p) {
    return ReadU16(p, false);
}
uint32_t Le32(const uint8_t *p) {
    return ReadU32(p, false);
}

// One colour channel given by a bit mask, widened to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0; // largest value after the shift

    // False for a mask whose bits are not one contiguous run.
    bool Set(uint32_t m) {
        mask = m;
        shift = 0;
        max = 0;
        if (m == 0)
            return true;
        while (!(m & 1u)) {
            m >>= 1;
            ++shift;
        }
        max = m;
        return (m & (m + 1)) == 0;
    }
    uint32_t Of(uint32_t v) const {
        if (!mask)
            return 0;
        return static_cast<uint32_t>((uint64_t{(v & mask) >> shift} * 255 + max / 2) / max);
    }
};

struct BmpHeader {
    int width = 0;
    int height = 0; // rows; the file's sign is in topDown
    bool topDown = false;
    int bpp = 0;
    uint32_t compression = kBiRgb;
    Channel r, g, b, a;
    uint32_t palette[256] = {};
    int paletteCount = 0;
    size_t pixelOffset = 0;
    size_t pixelBytes = 0; // bytes available for the pixel data
};

bool Fail(std::string &error, const char *why) {
    error = why;
    return false;
}

bool ReadHeader(const uint8_t *data, size_t size, BmpHeader &h, std::string &error) {
    if (size < 14 + 12)
        return Fail(error, "file is cut short");
    const uint32_t offBits = Le32(data + 10);
    const uint32_t headerSize = Le32(data + 14);
    const bool core = headerSize == 12;
    if (!core && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124)
        return Fail(error, "unknown bitmap header");
    if (size < 14 + size_t{headerSize})
        return Fail(error, "file is cut short");
    const uint8_t *dib = data + 14;

    int64_t width, height;
    uint16_t planes;
    if (core) {
        width = Le16(dib + 4);
        height = Le16(dib + 6);
        planes = Le16(dib + 8);
        h.bpp = Le16(dib + 10);
        h.compression = kBiRgb;
    } else {
        width = static_cast<int32_t>(Le32(dib + 4));
        height = static_cast<int32_t>(Le32(dib + 8));
        planes = Le16(dib + 12);
        h.bpp = Le16(dib + 14);
        h.compression = Le32(dib + 16);
    }
    if (planes != 1)
        return Fail(error, "bad plane count");
    h.topDown = height < 0;
    height = height < 0 ? -height : height; // from 32 bits, so no overflow in 64
    if (!IsAcceptedImageSize(width, height))
        return Fail(error, width < 1 || height < 1 ? "bad picture size" : "picture too large");
    h.width = static_cast<int>(width);
    h.height = static_cast<int>(height);

    switch (h.compression) {
    case kBiRgb:
        if (h.bpp != 1 && h.bpp != 4 && h.bpp != 8 && h.bpp != 16 && h.bpp != 24 && h.bpp != 32)
            return Fail(error, "bad bit depth");
        if (core && (h.bpp == 16 || h.bpp == 32))
            return Fail(error, "bad bit depth");
        break;
    case kBiRle8:
    case kBiRle4:
        if (h.bpp != (h.compression == kBiRle8 ? 8 : 4))
            return Fail(error, "bad bit depth for run-length data");
        if (h.topDown)
            return Fail(error, "run-length data cannot run top-down");
        break;
    case kBiBitfields:
    case kBiAlphaBitfields:
        if (h.bpp != 16 && h.bpp != 32)
            return Fail(error, "bad bit depth for bit masks");
        break;
    default:
        return Fail(error, "unsupported compression");
    }

    // Bit masks: in the header from 52 bytes on, else right after a 40-byte header.
    size_t afterHeader = 14 + size_t{headerSize};
    uint32_t masks[4] = {0, 0, 0, 0};
    if (h.compression == kBiBitfields || h.compression == kBiAlphaBitfields) {
        if (headerSize == 40) {
            const int count = h.compression == kBiAlphaBitfields ? 4 : 3;
            if (size < afterHeader + size_t(count) * 4)
                return Fail(error, "file is cut short");
            for (int i = 0; i < count; ++i)
                masks[i] = Le32(data + afterHeader + 4 * size_t(i));
            afterHeader += size_t(count) * 4;
        } else {
            for (int i = 0; i < 3; ++i)
                masks[i] = Le32(dib + 40 + 4 * i);
            if (headerSize >= 56)
                masks[3] = Le32(dib + 52);
        }
        if (!masks[0] && !masks[1] && !masks[2])
            return Fail(error, "empty bit masks");
        if (h.bpp == 16 && ((masks[0] | masks[1] | masks[2] | masks[3]) >> 16))
            return Fail(error, "bit masks wider than the pixels");
    } else if (h.bpp == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (h.bpp == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF; // the fourth byte of plain 32-bit data is unused
    }
    if ((masks[0] & masks[1]) || (masks[0] & masks[2]) || (masks[1] & masks[2]) ||
        ((masks[0] | masks[1] | masks[2]) & masks[3]))
        return Fail(error, "overlapping bit masks");
    if (!h.r.Set(masks[0]) || !h.g.Set(masks[1]) || !h.b.Set(masks[2]) || !h.a.Set(masks[3]))
        return Fail(error, "broken bit masks");

    if (offBits < afterHeader || offBits >= size)
        return Fail(error, "bad pixel data offset");
    h.pixelOffset = offBits;
    h.pixelBytes = size - offBits;

    if (h.bpp <= 8) {
        const int maxColors = 1 << h.bpp;
        int count = maxColors;
        if (!core) {
            const uint32_t used = Le32(dib + 32);
            if (used > uint32_t(maxColors))
                return Fail(error, "colour table larger than the bit depth allows");
            if (used)
                count = static_cast<int>(used);
        }
        // Writers that leave the count 0 sometimes store fewer entries: read what lies before the
        // pixels; indices past the table show black.
        const size_t entry = core ? 3 : 4;
        count = static_cast<int>(std::min<size_t>(size_t(count), (offBits - afterHeader) / entry));
        for (int i = 0; i < count; ++i) {
            const uint8_t *e = data + afterHeader + entry * size_t(i);
            h.palette[i] = PackOpaque(e[2], e[1], e[0]);
        }
        for (int i = count; i < 256; ++i)
            h.palette[i] = PackOpaque(0, 0, 0);
        h.paletteCount = count;
    }
    return true;
}

uint32_t *DestRow(NyImageBuffer &px, const BmpHeader &h, int fileRow) {
    return px.Row(h.topDown ? fileRow : h.height - 1 - fileRow);
}

bool ReadUncompressed(const uint8_t *pixels, const BmpHeader &h, NyImageBuffer &px, bool &alpha,
                      std::string &error) {
    const size_t stride = ((size_t(h.width) * size_t(h.bpp) + 31) / 32) * 4;
    if (stride * size_t(h.height) > h.pixelBytes)
        return Fail(error, "pixel data is cut short");
    const bool useAlpha = h.bpp == 32 && h.a.mask != 0;
    bool anyAlphaSet = false;
    for (int row = 0; row < h.height; ++row) {
        const uint8_t *src = pixels + stride * size_t(row);
        uint32_t *dst = DestRow(px, h, row);
        for (int x = 0; x < h.width; ++x) {
            switch (h.bpp) {
            case 1:
                dst[x] = h.palette[(src[x >> 3] >> (7 - (x & 7))) & 1];
                break;
            case 4:
                dst[x] = h.palette[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
                break;
            case 8:
                dst[x] = h.palette[src[x]];
                break;
            case 24: {
                const uint8_t *p = src + size_t(x) * 3;
                dst[x] = PackOpaque(p[2], p[1], p[0]);
                break;
            }
            case 16: {
                const uint32_t v = Le16(src + size_t(x) * 2);
                dst[x] = PackOpaque(h.r.Of(v), h.g.Of(v), h.b.Of(v));
                break;
            }
            default: { // 32
                const uint32_t v = Le32(src + size_t(x) * 4);
                if (useAlpha) {
                    const uint32_t a = h.a.Of(v);
                    anyAlphaSet |= a != 0;
                    dst[x] = PackPremultiplied(h.r.Of(v), h.g.Of(v), h.b.Of(v), a);
                } else {
                    dst[x] = PackOpaque(h.r.Of(v), h.g.Of(v), h.b.Of(v));
                }
                break;
            }
            }
        }
    }
    alpha = false;
    if (useAlpha && !anyAlphaSet) {
        // An alpha mask over all-zero bytes: a writer that does not know alpha. Show it opaque.
        for (int row = 0; row < h.height; ++row) {
            const uint8_t *src = pixels + stride * size_t(row);
            uint32_t *dst = DestRow(px, h, row);
            for (int x = 0; x < h.width; ++x) {
                const uint32_t v = Le32(src + size_t(x) * 4);
                dst[x] = PackOpaque(h.r.Of(v), h.g.Of(v), h.b.Of(v));
            }
        }
    } else if (useAlpha) {
        for (int y = 0; y < px.height && !alpha; ++y)
            for (int x = 0; x < px.width && !alpha; ++x)
                alpha = (px.Row(y)[x] >> 24) != 255;
    }
    return true;
}

// Run-length data. Pixels the runs skip stay black; data that ends before the end-of-bitmap
// code is a file cut short, even when every row was drawn.
bool ReadRunLength(const uint8_t *data, size_t size, const BmpHeader &h, NyImageBuffer &px,
                   std::string &error) {
    const bool four = h.compression == kBiRle4;
    size_t pos = 0;
    int x = 0, row = 0;
    auto put = [&](unsigned index) {
        if (x < h.width && row < h.height)
            DestRow(px, h, row)[x] = h.palette[index & 0xFF];
        ++x;
    };
    for (;;) {
        if (pos + 2 > size)
            return Fail(error, "pixel data is cut short");
        const unsigned count = data[pos];
        const unsigned value = data[pos + 1];
        pos += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i)
                put(four ? ((i & 1) ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++row;
        } else if (value == 1) { // end of bitmap
            return true;
        } else if (value == 2) { // move right and up
            if (pos + 2 > size)
                return Fail(error, "pixel data is cut short");
            x += data[pos];
            row += data[pos + 1];
            pos += 2;
        } else { // `value` literal pixels, padded to a 16-bit boundary
            const size_t bytes = four ? (value + 1) / 2 : value;
            const size_t padded = (bytes + 1) & ~size_t{1};
            if (pos + padded > size)
                return Fail(error, "pixel data is cut short");
            for (unsigned i = 0; i < value; ++i)
                put(four ? ((i & 1) ? data[pos + i / 2] & 15 : data[pos + i / 2] >> 4) : data[pos + i]);
            pos += padded;
        }
        // Runs past the picture's edges are dropped; a complete file still ends with its code.
        x = std::min(x, h.width);
        row = std::min(row, h.height);
    }
}

} // namespace

bool DecodeBmp(const uint8_t *data, size_t size, NyDecodedImage &out, std::string &error) {
    BmpHeader h;
    if (!ReadHeader(data, size, h, error))
        return false;
    NyImageBuffer &px = out.pixels;
    if (!px.Allocate(h.width, h.height))
        return Fail(error, "not enough memory for the picture");
    bool alpha = false;
    if (h.compression == kBiRle8 || h.compression == kBiRle4) {
        for (int y = 0; y < px.height; ++y)
            std::fill_n(px.Row(y), px.width, PackOpaque(0, 0, 0));
        if (!ReadRunLength(data + h.pixelOffset, h.pixelBytes, h, px, error))
            return false;
    } else if (!ReadUncompressed(data + h.pixelOffset, h, px, alpha, error)) {
        return false;
    }
    SetFullSize(out, alpha);
    return true;
}

} // namespace nyimage_detail
