// The first frame of a GIF through giflib, drawn on the logical screen; uncovered and
// transparent pixels stay transparent. Later frames of an animation are not read. giflib reports
// errors by its results, so no jumps are needed here.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gif_lib.h>

#include "platform/image/imagedecode_formats.h"

namespace nyimage_detail {

namespace {

struct GifSource {
    const uint8_t *data;
    size_t size;
    size_t pos;
};

int ReadGifBytes(GifFileType *gif, GifByteType *out, int length) {
    auto *src = static_cast<GifSource *>(gif->UserData);
    if (length <= 0)
        return 0;
    const size_t n = std::min(static_cast<size_t>(length), src->size - src->pos);
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
    return static_cast<int>(n);
}

class GifCloser {
  public:
    explicit GifCloser(GifFileType *gif) : gif_(gif) {}
    ~GifCloser() {
        int ignored = 0;
        if (gif_)
            DGifCloseFile(gif_, &ignored);
    }
    GifCloser(const GifCloser &) = delete;
    GifCloser &operator=(const GifCloser &) = delete;

  private:
    GifFileType *gif_;
};

// A byte vector whose capacity counts against the decode budget while it lives.
class BudgetedBytes {
  public:
    BudgetedBytes() = default;
    ~BudgetedBytes() { ReleaseDecodeBytes(reserved_); }
    BudgetedBytes(const BudgetedBytes &) = delete;
    BudgetedBytes &operator=(const BudgetedBytes &) = delete;

    bool Grow(size_t size) {
        if (size > reserved_) {
            // Doubling, but in steps of at most 64 MB so the last step does not overshoot the budget.
            const size_t want = std::max(size, reserved_ + std::min(reserved_, size_t{64} << 20));
            if (!ReserveDecodeBytes(want - reserved_))
                return false;
            reserved_ = want;
            bytes_.reserve(want);
        }
        bytes_.resize(size);
        return true;
    }
    size_t size() const { return bytes_.size(); }
    GifPixelType *data() { return bytes_.data(); }

  private:
    std::vector<GifPixelType> bytes_;
    size_t reserved_ = 0;
};

bool Fail(std::string &error, const char *why) {
    error = why;
    return false;
}

// Skips the sub-blocks of an extension; reads the transparent colour of a graphic control block.
bool ReadExtension(GifFileType *gif, int &transparent) {
    int code = 0;
    GifByteType *block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK)
            transparent = gcb.TransparentColor;
    }
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    }
    return true;
}

bool ReadFrame(GifFileType *gif, int transparent, NyDecodedImage &out, std::string &error) {
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return Fail(error, "broken frame header");
    const GifImageDesc &desc = gif->Image;
    if (desc.Width < 1 || desc.Height < 1 || desc.Left < 0 || desc.Top < 0)
        return Fail(error, "broken frame size");
    const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || map->ColorCount < 1)
        return Fail(error, "no colour table");
    // The frame normally lies inside the logical screen; a larger frame widens the picture.
    const int64_t canvasW = std::max<int64_t>(gif->SWidth, int64_t{desc.Left} + desc.Width);
    const int64_t canvasH = std::max<int64_t>(gif->SHeight, int64_t{desc.Top} + desc.Height);
    if (!IsAcceptedImageSize(canvasW, canvasH) || !IsAcceptedImageSize(desc.Width, desc.Height))
        return Fail(error, "picture too large");

    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
        if (i == transparent)
            palette[i] = 0;
        else if (i < map->ColorCount)
            palette[i] = PackOpaque(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
        else
            palette[i] = PackOpaque(0, 0, 0); // index past the table: black, as decoders commonly do
    }

    // The frame's colour indexes are read first, into memory that grows only as the file really
    // delivers rows: a header alone can claim a frame of hundreds of megapixels, and the canvas is
    // taken only once its data is known to be there.
    const size_t frameW = static_cast<size_t>(desc.Width);
    BudgetedBytes indexes;
    for (int row = 0; row < desc.Height; ++row) {
        const size_t at = indexes.size();
        if (!indexes.Grow(at + frameW))
            return Fail(error, "not enough memory for the picture");
        if (DGifGetLine(gif, indexes.data() + at, desc.Width) == GIF_ERROR)
            return Fail(error, "picture data is broken or cut short");
    }

    NyImageBuffer &px = out.pixels;
    if (!px.Allocate(static_cast<int>(canvasW), static_cast<int>(canvasH)))
        return Fail(error, "not enough memory for the picture");
    for (int y = 0; y < px.height; ++y)
        std::fill_n(px.Row(y), px.width, 0u);

    // Interlaced frames send rows in four passes: every 8th from 0, every 8th from 4, every 4th
    // from 2, every 2nd from 1.
    static const int kStart[] = {0, 4, 2, 1};
    static const int kStep[] = {8, 8, 4, 2};
    const int passes = desc.Interlace ? 4 : 1;
    bool alpha = canvasW > desc.Width || canvasH > desc.Height;
    const GifPixelType *line = indexes.data();
    for (int pass = 0; pass < passes; ++pass) {
        const int start = desc.Interlace ? kStart[pass] : 0;
        const int step = desc.Interlace ? kStep[pass] : 1;
        for (int row = start; row < desc.Height; row += step, line += frameW) {
            uint32_t *dst = px.Row(desc.Top + row) + desc.Left;
            for (int x = 0; x < desc.Width; ++x) {
                dst[x] = palette[line[x]];
                alpha |= line[x] == transparent;
            }
        }
    }
    out.hasAlpha = alpha;
    return true;
}

} // namespace

bool DecodeGif(const uint8_t *data, size_t size, NyDecodedImage &out, std::string &error) {
    GifSource src{data, size, 0};
    int err = 0;
    GifFileType *gif = DGifOpen(&src, ReadGifBytes, &err);
    if (!gif)
        return Fail(error, "broken GIF header");
    GifCloser closer(gif);
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return Fail(error, "file is broken or cut short");
        if (type == EXTENSION_RECORD_TYPE) {
            if (!ReadExtension(gif, transparent))
                return Fail(error, "broken extension block");
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            break;
        } else {
            return Fail(error, "no picture in the file");
        }
    }
    if (!ReadFrame(gif, transparent, out, error))
        return false;
    // A complete file goes on with another block or the trailer; nothing at all means it was cut.
    GifRecordType next = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &next) == GIF_ERROR)
        return Fail(error, "file is cut short");
    SetFullSize(out, out.hasAlpha);
    return true;
}

} // namespace nyimage_detail
