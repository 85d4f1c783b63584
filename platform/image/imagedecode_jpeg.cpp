// JPEG through libjpeg-turbo. libjpeg ends the process on any error unless told otherwise, so
// errors jump back here (setjmp/longjmp) and become a failed load. A premature end of the data,
// which libjpeg only warns about and pads with grey, is a failed load too; other warnings (stray
// bytes between markers and the like) are tolerated, as every viewer does. Scaled decoding (1/8,
// 1/4, 1/2, 5/8, 6/8) happens inside the IDCT, so a reduced picture costs a fraction of a full one.
#include <atomic>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/image/imagedecode_formats.h"

namespace nyimage_detail {

namespace {

// Progressive files with thousands of scans take minutes to decode; real photos have about ten.
constexpr int kMaxJpegScans = 500;
// Work of a multi-scan file: each scan may visit every block of the picture, so scans x blocks
// bounds the time of entropy decoding. A 100-megapixel progressive photo with ten scans is about
// 25 million.
std::atomic<int64_t> jpegWorkLimit{kDefaultJpegWorkLimit};
constexpr size_t kJpegCoefBytesPerBlock = 64 * sizeof(JCOEF);
// libjpeg's own working memory (coefficient buffers of progressive files).
constexpr long kMaxJpegWorkMemory = 1L << 30;
// Rows decoded before a turned picture's strip is placed.
constexpr int kStripRows = 32;

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void FailJpeg(j_common_ptr cinfo) {
    auto *err = reinterpret_cast<JpegErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void EmitJpegMessage(j_common_ptr cinfo, int level) {
    if (level >= 0)
        return; // trace messages
    if (cinfo->err->msg_code == JWRN_JPEG_EOF)
        FailJpeg(cinfo);
    cinfo->err->num_warnings++;
}

struct JpegProgress {
    jpeg_progress_mgr pub; // first, so libjpeg's pointer is also ours
    int64_t blocks = 0;    // DCT blocks of all components, known after the header
};

[[noreturn]] void FailJpegWith(j_common_ptr cinfo, const char *why) {
    auto *err = reinterpret_cast<JpegErrorManager *>(cinfo->err);
    std::snprintf(err->message, sizeof err->message, "%s", why);
    longjmp(err->jump, 1);
}

// libjpeg calls this for every row group it reads from the file (also while a multi-scan file's
// scans are taken in, before the first output row) and for every output row.
void WatchJpegScans(j_common_ptr cinfo) {
    if (ShouldGiveWay())
        FailJpegWith(cinfo, kDecodeGaveWayError);
    auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    const auto *progress = reinterpret_cast<const JpegProgress *>(cinfo->progress);
    if (d->input_scan_number > kMaxJpegScans)
        FailJpegWith(cinfo, "too many scans");
    if (progress->blocks > 0 && int64_t{d->input_scan_number} * progress->blocks > jpegWorkLimit.load())
        FailJpegWith(cinfo, "too much decoding work for the picture's size");
}

int64_t CountJpegBlocks(const jpeg_decompress_struct &cinfo) {
    int64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c)
        blocks += int64_t{cinfo.comp_info[c].width_in_blocks} * cinfo.comp_info[c].height_in_blocks;
    return blocks;
}

// Everything the decoding touches lives here, outside the frame that calls setjmp, so a jump
// back leaves no local in an undefined state and skips no destructor.
struct JpegDecode {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    JpegProgress progress;
    size_t coefReserved = 0; // budget taken for a multi-scan file's coefficients
    const uint8_t *data = nullptr;
    size_t size = 0;
    const NyNeededSizeFn *needed = nullptr;
    NyImageBuffer *pixels = nullptr; // the upright picture
    JSAMPLE *cmykRow = nullptr;
    JSAMPARRAY strip = nullptr;
    int orientation = 1;
    int fullWidth = 0; // after the orientation
    int fullHeight = 0;
    int eighths = 8; // decoded at eighths / 8 of the full size
    std::string *error = nullptr;
};

int FindOrientation(j_decompress_ptr cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo->marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1) {
            const int o = ExifOrientationFromApp1(m->data, m->data_length);
            if (o != 1)
                return o;
        }
    }
    return 1;
}

// Adobe's CMYK files store the inks inverted; others store them plain.
void CmykRowToArgb(const JSAMPLE *cmyk, uint32_t *out, int width, bool inverted) {
    for (int x = 0; x < width; ++x, cmyk += 4) {
        uint32_t c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[x] = PackOpaque(c * k / 255, m * k / 255, y * k / 255);
    }
}

bool RunJpegDecode(JpegDecode &s) {
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = FailJpeg;
    s.err.pub.emit_message = EmitJpegMessage;
    s.err.message[0] = '\0';
    if (setjmp(s.err.jump)) {
        jpeg_destroy_decompress(&s.cinfo);
        *s.error = s.err.message;
        return false;
    }
    jpeg_create_decompress(&s.cinfo);
    s.cinfo.mem->max_memory_to_use = kMaxJpegWorkMemory;
    s.progress.pub.progress_monitor = WatchJpegScans;
    s.cinfo.progress = &s.progress.pub;
    jpeg_mem_src(&s.cinfo, s.data, static_cast<unsigned long>(s.size));
    jpeg_save_markers(&s.cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&s.cinfo, TRUE);

    const int storedW = static_cast<int>(s.cinfo.image_width);
    const int storedH = static_cast<int>(s.cinfo.image_height);
    if (!IsAcceptedImageSize(s.cinfo.image_width, s.cinfo.image_height)) {
        jpeg_destroy_decompress(&s.cinfo);
        *s.error = "picture too large";
        return false;
    }
    s.progress.blocks = CountJpegBlocks(s.cinfo);
    // A multi-scan file keeps every coefficient of the picture until its last scan.
    if (jpeg_has_multiple_scans(&s.cinfo)) {
        const size_t coef = static_cast<size_t>(s.progress.blocks) * kJpegCoefBytesPerBlock;
        if (!ReserveDecodeBytes(coef)) {
            jpeg_destroy_decompress(&s.cinfo);
            *s.error = "not enough memory for the picture";
            return false;
        }
        s.coefReserved = coef;
    }
    s.orientation = FindOrientation(&s.cinfo);
    const bool swaps = s.orientation >= 5;
    s.fullWidth = swaps ? storedH : storedW;
    s.fullHeight = swaps ? storedW : storedH;
    if (*s.needed) {
        NyPictureSize want;
        try {
            want = (*s.needed)(s.fullWidth, s.fullHeight);
        } catch (...) {
            jpeg_destroy_decompress(&s.cinfo);
            throw;
        }
        s.eighths = PickJpegScaleEighths(s.fullWidth, s.fullHeight, want.width, want.height);
    }

    const bool cmyk = s.cinfo.jpeg_color_space == JCS_CMYK || s.cinfo.jpeg_color_space == JCS_YCCK;
    if (cmyk)
        s.cinfo.out_color_space = JCS_CMYK;
    else
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        s.cinfo.out_color_space = JCS_EXT_BGRA; // bytes B G R A = the word 0xAARRGGBB
#else
        s.cinfo.out_color_space = JCS_EXT_ARGB;
#endif
    s.cinfo.scale_num = static_cast<unsigned>(s.eighths);
    s.cinfo.scale_denom = 8;
    s.cinfo.dct_method = JDCT_ISLOW;
    // A multi-scan file's coefficients are taken by jpeg_start_decompress, the pixels just after.
    jpeg_calc_output_dimensions(&s.cinfo);
    AdmitDecode(s.coefReserved + size_t{s.cinfo.output_width} * s.cinfo.output_height * 4);
    jpeg_start_decompress(&s.cinfo);

    const int outW = static_cast<int>(s.cinfo.output_width);
    const int outH = static_cast<int>(s.cinfo.output_height);
    const bool upright = s.orientation == 1;
    if (!s.pixels->Allocate(swaps ? outH : outW, swaps ? outW : outH)) {
        jpeg_destroy_decompress(&s.cinfo);
        *s.error = "not enough memory for the picture";
        return false;
    }
    const auto common = reinterpret_cast<j_common_ptr>(&s.cinfo);
    if (cmyk)
        s.cmykRow =
            static_cast<JSAMPLE *>((*s.cinfo.mem->alloc_large)(common, JPOOL_IMAGE, size_t(outW) * 4));
    // A turned picture goes through a strip of rows that is placed turned once full; libjpeg's
    // pool frees it with the decompressor, also after a jump.
    if (!upright)
        s.strip = (*s.cinfo.mem->alloc_sarray)(common, JPOOL_IMAGE, JDIMENSION(outW) * 4, kStripRows);
    int stripFirst = 0, stripCount = 0;
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        const int y = static_cast<int>(s.cinfo.output_scanline);
        JSAMPROW target = upright ? reinterpret_cast<JSAMPROW>(s.pixels->Row(y)) : s.strip[stripCount];
        JSAMPROW row = cmyk ? s.cmykRow : target;
        if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1)
            FailJpeg(common);
        if (cmyk)
            CmykRowToArgb(s.cmykRow, reinterpret_cast<uint32_t *>(target), outW, s.cinfo.saw_Adobe_marker);
        if (!upright && (++stripCount == kStripRows || y + 1 == outH)) {
            PlaceStoredRows(s.strip, stripFirst, stripCount, outW, outH, s.orientation, *s.pixels);
            stripFirst += stripCount;
            stripCount = 0;
        }
    }
    jpeg_finish_decompress(&s.cinfo); // reads to the end marker: a cut file fails here
    jpeg_destroy_decompress(&s.cinfo);
    return true;
}

} // namespace

bool DecodeJpeg(const uint8_t *data, size_t size, const NyNeededSizeFn &needed, NyDecodedImage &out,
                std::string &error) {
    JpegDecode s;
    s.data = data;
    s.size = size;
    s.needed = &needed;
    s.pixels = &out.pixels;
    s.error = &error;
    struct GiveBackCoefficients {
        const JpegDecode &s;
        ~GiveBackCoefficients() { ReleaseDecodeBytes(s.coefReserved); }
    } giveBack{s};
    if (!RunJpegDecode(s))
        return false;
    out.fullWidth = s.fullWidth;
    out.fullHeight = s.fullHeight;
    out.scaleDenom = CoveredScaleDenom(s.fullWidth, s.fullHeight, out.pixels.width, out.pixels.height);
    out.hasAlpha = false;
    return true;
}

} // namespace nyimage_detail

void SetJpegWorkLimit(int64_t scanBlocks) {
    nyimage_detail::jpegWorkLimit = scanBlocks;
}

int64_t JpegWorkLimit() {
    return nyimage_detail::jpegWorkLimit;
}
