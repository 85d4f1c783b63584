// PNG through libpng. libpng reports errors by longjmp to the caller's setjmp; the data comes
// from memory or is read from the file as the decoding goes, and running out of it is an error, so
// a cut file fails instead of showing a half-filled picture. Every colour type ends as 8-bit RGBA,
// premultiplied afterwards. A picture needed smaller than half its size is reduced as its rows are read (the
// average of each square of 2, 4 or 8 pixels a side, premultiplied), so a 4096 x 4096 photo for a screen cell
// takes 4 MB of pixels instead of 64, and no more time: inflating the rows costs far more than adding them
// up. libpng reads a chunk whole before it looks at it, and a text chunk may claim 2 GB in a 50-byte file:
// the chunks we never use are dropped unread, chunk sizes are capped, and every allocation of libpng's counts
// against the decode budget.
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <png.h>
#include <unistd.h>

#include "platform/image/imagedecode_formats.h"

namespace nyimage_detail {

namespace {

// Everything the decoding touches lives here, outside the frame that calls setjmp, so a jump
// back leaves no local in an undefined state and skips no destructor.
struct PngDecode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const uint8_t *data = nullptr;
    size_t size = 0;
    size_t pos = 0;
    int fd = -1;                 // reading a file instead, through `buffer`
    std::vector<uint8_t> buffer; // the file's bytes not yet handed to libpng: buffer[pos, size)
    const NyNeededSizeFn *needed = nullptr;
    NyImageBuffer *pixels = nullptr;
    std::vector<png_bytep> rows;
    NyImageBuffer row;                 // one file row, when the picture is reduced as it is read
    std::vector<int> columnOf;         // the output column of each source column
    std::vector<uint32_t> columnCount; // source columns under each output column
    std::vector<uint32_t> sums;        // premultiplied B G R A sums of the output row being made
    int eighths = 8;                   // decoded at eighths / 8 of the full size
    int outWidth = 0;
    int outHeight = 0;
    int fullWidth = 0;
    int fullHeight = 0;
    bool alpha = false; // some pixel read is not fully opaque (reduced reading)
    std::string message;
};

void ReadPngBytes(png_structp png, png_bytep out, size_t length) {
    auto *s = static_cast<PngDecode *>(png_get_io_ptr(png));
    if (s->fd < 0) {
        if (length > s->size - s->pos)
            png_error(png, "file is cut short");
        std::memcpy(out, s->data + s->pos, length);
        s->pos += length;
        return;
    }
    while (length > 0) {
        if (s->pos == s->size) {
            const ssize_t n = ::read(s->fd, s->buffer.data(), s->buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                png_error(png, "file is cut short");
            s->pos = 0;
            s->size = static_cast<size_t>(n);
        }
        const size_t take = std::min(length, s->size - s->pos);
        std::memcpy(out, s->buffer.data() + s->pos, take);
        s->pos += take;
        out += take;
        length -= take;
    }
}

void FailPng(png_structp png, png_const_charp message) {
    auto *s = static_cast<PngDecode *>(png_get_error_ptr(png));
    s->message = message ? message : "broken PNG";
    png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// Largest chunk libpng may buffer (palettes, ICC profiles and the like are far smaller), and how
// many ancillary chunks it may keep.
constexpr png_alloc_size_t kMaxPngChunkBytes = png_alloc_size_t{8} << 20;
constexpr png_uint_32 kMaxPngCachedChunks = 128;
// Text, calibration and suggested-palette chunks: never shown, so never read.
constexpr png_byte kUnusedPngChunks[] = "tEXt\0zTXt\0iTXt\0pCAL\0sCAL\0sPLT\0tIME\0eXIf";
constexpr int kUnusedPngChunkCount = 8;

// Each block carries its size in front, so that freeing gives the budget back exactly.
constexpr size_t kPngBlockHeader = alignof(std::max_align_t);

png_voidp AllocatePng(png_structp, png_alloc_size_t size) {
    if (size > SIZE_MAX - kPngBlockHeader || !ReserveDecodeBytes(size + kPngBlockHeader))
        return nullptr; // libpng turns this into an error of its own
    auto *block = static_cast<unsigned char *>(std::malloc(size + kPngBlockHeader));
    if (!block) {
        ReleaseDecodeBytes(size + kPngBlockHeader);
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    return block + kPngBlockHeader;
}

void FreePng(png_structp, png_voidp ptr) {
    if (!ptr)
        return;
    auto *block = static_cast<unsigned char *>(ptr) - kPngBlockHeader;
    png_alloc_size_t size;
    std::memcpy(&size, block, sizeof size);
    std::free(block);
    ReleaseDecodeBytes(size + kPngBlockHeader);
}

// Reads every row of a non-interlaced picture into the reduced picture of outWidth x outHeight: each
// output pixel is the mean of the premultiplied source pixels under it (squares of 2, 4 or 8 pixels
// a side for those reductions).
void ReadReducedRows(PngDecode &s) {
    const int outW = s.outWidth, outH = s.outHeight;
    if (!s.pixels->Allocate(outW, outH) || !s.row.Allocate(s.fullWidth, 1))
        png_error(s.png, "not enough memory for the picture");
    // The output column of every source column, and where each output row's source rows end.
    s.columnOf.resize(size_t(s.fullWidth));
    s.columnCount.assign(size_t(outW), 0);
    for (int x = 0; x < s.fullWidth; ++x) {
        const int ox = static_cast<int>(int64_t(x) * outW / s.fullWidth);
        s.columnOf[size_t(x)] = ox;
        ++s.columnCount[size_t(ox)];
    }
    s.sums.assign(size_t(outW) * 4, 0);
    auto *bytes = reinterpret_cast<png_bytep>(s.row.Row(0));
    int oy = 0;
    uint32_t rows = 0;
    for (int y = 0; y < s.fullHeight; ++y) {
        if (ShouldGiveWay())
            png_error(s.png, kDecodeGaveWayError);
        png_read_row(s.png, bytes, nullptr);
        const uint8_t *p = bytes;
        for (int x = 0; x < s.fullWidth; ++x, p += 4) {
            const uint32_t word = PackPremultiplied(p[0], p[1], p[2], p[3]);
            s.alpha |= p[3] != 255;
            uint32_t *sum = &s.sums[size_t(s.columnOf[size_t(x)]) * 4];
            sum[0] += word & 0xFF;
            sum[1] += (word >> 8) & 0xFF;
            sum[2] += (word >> 16) & 0xFF;
            sum[3] += word >> 24;
        }
        ++rows;
        // Source row y belongs to output row y * outH / fullHeight: the row is full at its last one.
        if (y + 1 < s.fullHeight && static_cast<int>(int64_t(y + 1) * outH / s.fullHeight) == oy)
            continue;
        uint32_t *out = s.pixels->Row(oy);
        for (int ox = 0; ox < outW; ++ox) {
            const uint32_t n = rows * s.columnCount[size_t(ox)];
            uint32_t *sum = &s.sums[size_t(ox) * 4];
            const auto mean = [n](uint32_t total) { return (total + n / 2) / n; };
            out[ox] = (mean(sum[3]) << 24) | (mean(sum[2]) << 16) | (mean(sum[1]) << 8) | mean(sum[0]);
            sum[0] = sum[1] = sum[2] = sum[3] = 0;
        }
        ++oy;
        rows = 0;
    }
}

bool RunPngDecode(PngDecode &s) {
    s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &s, FailPng, IgnorePngWarning, nullptr, AllocatePng,
                                     FreePng);
    if (!s.png)
        return false;
    s.info = png_create_info_struct(s.png);
    if (!s.info || setjmp(png_jmpbuf(s.png))) {
        png_destroy_read_struct(&s.png, &s.info, nullptr);
        return false;
    }
    png_set_read_fn(s.png, &s, ReadPngBytes);
    png_set_user_limits(s.png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(s.png, kMaxPngChunkBytes);
    png_set_chunk_cache_max(s.png, kMaxPngCachedChunks);
    png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, kUnusedPngChunks, kUnusedPngChunkCount);
    png_read_info(s.png, s.info);

    const png_uint_32 w = png_get_image_width(s.png, s.info);
    const png_uint_32 h = png_get_image_height(s.png, s.info);
    if (!IsAcceptedImageSize(w, h))
        png_error(s.png, "picture too large");
    const int colorType = png_get_color_type(s.png, s.info);
    png_set_expand(s.png); // palette to RGB, small grey depths to 8 bits, tRNS to alpha
    png_set_strip_16(s.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(s.png);
    png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    if (png_get_rowbytes(s.png, s.info) != size_t{w} * 4)
        png_error(s.png, "unexpected row layout");

    s.fullWidth = static_cast<int>(w);
    s.fullHeight = static_cast<int>(h);
    if (*s.needed && passes == 1) {
        NyPictureSize want;
        try {
            want = (*s.needed)(s.fullWidth, s.fullHeight);
        } catch (...) {
            png_destroy_read_struct(&s.png, &s.info, nullptr);
            throw;
        }
        s.eighths = PickJpegScaleEighths(s.fullWidth, s.fullHeight, want.width, want.height);
    }
    const bool reduced = s.eighths < 8;
    s.outWidth = static_cast<int>((int64_t{s.fullWidth} * s.eighths + 7) / 8);
    s.outHeight = static_cast<int>((int64_t{s.fullHeight} * s.eighths + 7) / 8);
    AdmitDecode(size_t(s.outWidth) * size_t(s.outHeight) * 4 + (reduced ? size_t(s.fullWidth) * 4 : 0));
    if (reduced) {
        ReadReducedRows(s);
    } else {
        if (!s.pixels->Allocate(s.fullWidth, s.fullHeight))
            png_error(s.png, "not enough memory for the picture");
        s.rows.resize(h);
        for (png_uint_32 y = 0; y < h; ++y)
            s.rows[y] = reinterpret_cast<png_bytep>(s.pixels->Row(static_cast<int>(y)));
        // Row by row, as png_read_image does, so that a decode asked to give way stops soon.
        for (int pass = 0; pass < passes; ++pass) {
            for (png_uint_32 y = 0; y < h; ++y) {
                if (ShouldGiveWay())
                    png_error(s.png, kDecodeGaveWayError);
                png_read_row(s.png, s.rows[y], nullptr);
            }
        }
    }
    png_read_end(s.png, nullptr);
    png_destroy_read_struct(&s.png, &s.info, nullptr);
    return true;
}

} // namespace

namespace {

bool FinishPngDecode(PngDecode &s, NyDecodedImage &out, std::string &error);

} // namespace

bool DecodePng(const uint8_t *data, size_t size, const NyNeededSizeFn &needed, NyDecodedImage &out,
               std::string &error) {
    PngDecode s;
    s.data = data;
    s.size = size;
    s.needed = &needed;
    s.pixels = &out.pixels;
    return FinishPngDecode(s, out, error);
}

bool DecodePngFile(int fd, const NyNeededSizeFn &needed, NyDecodedImage &out, std::string &error) {
    constexpr size_t kReadBytes = size_t{64} << 10;
    PngDecode s;
    s.fd = fd;
    s.buffer.resize(kReadBytes);
    s.needed = &needed;
    s.pixels = &out.pixels;
    return FinishPngDecode(s, out, error);
}

namespace {

bool FinishPngDecode(PngDecode &s, NyDecodedImage &out, std::string &error) {
    if (!RunPngDecode(s)) {
        error = s.message;
        return false;
    }
    if (s.eighths < 8) {
        out.fullWidth = s.fullWidth;
        out.fullHeight = s.fullHeight;
        out.scaleDenom = CoveredScaleDenom(s.fullWidth, s.fullHeight, s.outWidth, s.outHeight);
        out.hasAlpha = s.alpha;
        return true;
    }
    // Bytes R G B A in memory to premultiplied words, in place.
    bool alpha = false;
    NyImageBuffer &px = out.pixels;
    for (int y = 0; y < px.height; ++y) {
        uint32_t *row = px.Row(y);
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(row);
        for (int x = 0; x < px.width; ++x, bytes += 4) {
            const uint32_t a = bytes[3];
            alpha |= a != 255;
            row[x] = PackPremultiplied(bytes[0], bytes[1], bytes[2], a);
        }
    }
    SetFullSize(out, alpha);
    return true;
}

} // namespace

} // namespace nyimage_detail
