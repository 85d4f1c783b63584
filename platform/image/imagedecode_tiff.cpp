// The first page of a TIFF through libtiff's RGBA interface, which covers the colour models,
// bit depths and compressions found in practice and yields premultiplied alpha. The file is read
// from memory; errors go to a handler of this handle only (libtiff's default one prints to the
// terminal), and the first read error fails the load.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <tiffio.h>

#include "platform/image/imagedecode_formats.h"

namespace nyimage_detail {

namespace {

// libtiff's own allocations (strips, tiles, tables) beyond this are refused.
constexpr tmsize_t kMaxTiffSingleAlloc = tmsize_t{512} << 20;

struct TiffSource {
    const uint8_t *data;
    toff_t size;
    toff_t pos;
    std::string message;
};

tmsize_t ReadTiff(thandle_t h, void *out, tmsize_t length) {
    auto *src = static_cast<TiffSource *>(h);
    if (length <= 0 || src->pos >= src->size)
        return 0;
    const toff_t n = std::min<toff_t>(static_cast<toff_t>(length), src->size - src->pos);
    std::memcpy(out, src->data + src->pos, static_cast<size_t>(n));
    src->pos += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteTiff(thandle_t, void *, tmsize_t) {
    return -1;
}

toff_t SeekTiff(thandle_t h, toff_t offset, int whence) {
    auto *src = static_cast<TiffSource *>(h);
    toff_t base = 0;
    if (whence == SEEK_CUR)
        base = src->pos;
    else if (whence == SEEK_END)
        base = src->size;
    else if (whence != SEEK_SET)
        return static_cast<toff_t>(-1);
    // Offsets are unsigned; a "negative" one from SEEK_CUR/SEEK_END wraps, which is what
    // libtiff means by it.
    src->pos = base + offset;
    return src->pos;
}

int CloseTiff(thandle_t) {
    return 0;
}

toff_t SizeTiff(thandle_t h) {
    return static_cast<TiffSource *>(h)->size;
}

int MapTiff(thandle_t, void **, toff_t *) {
    return 0;
}

void UnmapTiff(thandle_t, void *, toff_t) {}

int KeepTiffError(TIFF *, void *user, const char *, const char *fmt, va_list ap) {
    auto *src = static_cast<TiffSource *>(user);
    if (src->message.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, fmt, ap);
        src->message = text;
    }
    return 1; // handled: libtiff's global handler stays quiet
}

int IgnoreTiffWarning(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}

class TiffCloser {
  public:
    explicit TiffCloser(TIFF *tif) : tif_(tif) {}
    ~TiffCloser() {
        if (tif_)
            TIFFClose(tif_);
    }
    TiffCloser(const TiffCloser &) = delete;
    TiffCloser &operator=(const TiffCloser &) = delete;

  private:
    TIFF *tif_;
};

bool Fail(std::string &error, const TiffSource &src, const char *why) {
    error = src.message.empty() ? why : src.message;
    return false;
}

} // namespace

bool DecodeTiff(const uint8_t *data, size_t size, NyDecodedImage &out, std::string &error) {
    TiffSource src{data, static_cast<toff_t>(size), 0, {}};
    TIFFOpenOptions *options = TIFFOpenOptionsAlloc();
    if (!options)
        return Fail(error, src, "not enough memory");
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTiffSingleAlloc);
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepTiffError, &src);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreTiffWarning, &src);
    // "m": no memory mapping, the data is already in memory.
    TIFF *tif = TIFFClientOpenExt("picture", "rm", &src, ReadTiff, WriteTiff, SeekTiff, CloseTiff, SizeTiff,
                                  MapTiff, UnmapTiff, options);
    TIFFOpenOptionsFree(options);
    if (!tif)
        return Fail(error, src, "broken TIFF header");
    TiffCloser closer(tif);
    src.message.clear(); // what libtiff complained of but got past while opening does not count

    uint32_t w = 0, h = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h))
        return Fail(error, src, "picture size missing");
    if (!IsAcceptedImageSize(w, h))
        return Fail(error, src, "picture too large");
    char why[1024] = "";
    if (!TIFFRGBAImageOK(tif, why)) {
        error = why[0] ? why : "unsupported TIFF layout";
        return false;
    }
    NyImageBuffer &px = out.pixels;
    if (!px.Allocate(static_cast<int>(w), static_cast<int>(h)))
        return Fail(error, src, "not enough memory for the picture");
    if (!TIFFReadRGBAImageOriented(tif, w, h, px.Row(0), ORIENTATION_TOPLEFT, 1))
        return Fail(error, src, "picture data is broken or cut short");
    if (!src.message.empty())
        return Fail(error, src, "picture data is broken");

    // libtiff's words hold R in the low byte (A B G R from the top): swap R and B.
    bool alpha = false;
    for (int y = 0; y < px.height; ++y) {
        uint32_t *row = px.Row(y);
        for (int x = 0; x < px.width; ++x) {
            const uint32_t v = row[x];
            alpha |= (v >> 24) != 255;
            row[x] = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
        }
    }
    SetFullSize(out, alpha);
    return true;
}

} // namespace nyimage_detail
