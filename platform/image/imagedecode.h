// Picture decoding without Qt: JPEG (libjpeg-turbo, with scaled decoding and EXIF orientation),
// PNG (libpng), the first frame of a GIF (giflib), TIFF (libtiff) and uncompressed or RLE BMP.
// A broken, truncated or absurdly large file is a failed load, never the end of the process: the
// libraries' error exits are caught, and every size is checked before memory is taken for it.
// The functions are thread-safe and meant for worker threads (see imagepool.h); a 12-megapixel
// photo takes about a tenth of a second at full size and half of that at 1/8 (bench/README.md).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Largest picture that is decoded at all; anything larger is treated as broken.
constexpr int kMaxImageSide = 30000;
constexpr int64_t kMaxImagePixels = int64_t{256} * 1024 * 1024;
// Larger files are no picture the program could show.
constexpr size_t kMaxImageFileBytes = size_t{1} << 30;

// Decoding takes its memory from one budget shared by every thread: the pixel buffers of the
// pictures being decoded at one moment, with the libraries' own large buffers, stay under it. A tiny
// file can claim a canvas of gigabytes, and the pool decodes several files at once; a decode that
// would pass the budget waits a few seconds for others to finish, then fails, and one that could
// never fit fails at once. A finished picture no longer counts (the cache has its own bound).
constexpr size_t kDefaultDecodeBudgetBytes = size_t{512} << 20;
void SetDecodeBudgetBytes(size_t bytes);
// How long a decode waits for the budget before it gives up as busy.
constexpr std::chrono::milliseconds kDefaultDecodeBudgetWait{3000};
void SetDecodeBudgetWait(std::chrono::milliseconds wait);
// The error of a decode that failed only because others held the budget: worth trying again.
inline constexpr const char *kDecodeBusyError = "not enough memory free while other pictures are decoded";
size_t DecodeBudgetBytes();
// Bytes reserved now, and the most ever reserved at one moment since the last reset.
size_t DecodeBytesInUse();
size_t DecodeBytesPeak();
void ResetDecodeBytesPeak();

// Work that must give way to other work (the reduced-copy maker, to a screen's decodes) decodes
// inside a scope like this one: a JPEG or PNG decode on the same thread asks `giveUp` every few rows
// and, once it answers true, stops, frees what it took and fails with kDecodeGaveWayError. Other
// formats decode to the end. Scopes nest; the innermost one counts.
inline constexpr const char *kDecodeGaveWayError = "decoding gave way to other work";
class NyDecodeGiveWayScope {
  public:
    explicit NyDecodeGiveWayScope(std::function<bool()> giveUp);
    ~NyDecodeGiveWayScope();
    NyDecodeGiveWayScope(const NyDecodeGiveWayScope &) = delete;
    NyDecodeGiveWayScope &operator=(const NyDecodeGiveWayScope &) = delete;

  private:
    std::function<bool()> giveUp_;
    const std::function<bool()> *outer_;
};

// A JPEG or PNG decode on this thread, once it knows what it will hold (its pixels at the
// reduction chosen, a progressive JPEG's coefficients) and before it takes any of it, tells `admit`,
// which may wait until that much memory may be taken. The decoding pool runs a screen's decodes side
// by side only while their memory together stays within its bound. Scopes nest; the innermost counts.
class NyDecodeAdmissionScope {
  public:
    explicit NyDecodeAdmissionScope(std::function<void(size_t bytes)> admit);
    ~NyDecodeAdmissionScope();
    NyDecodeAdmissionScope(const NyDecodeAdmissionScope &) = delete;
    NyDecodeAdmissionScope &operator=(const NyDecodeAdmissionScope &) = delete;

  private:
    std::function<void(size_t)> admit_;
    const std::function<void(size_t)> *outer_;
};

// The most entropy-decoding work one JPEG may ask for, counted as scans x DCT blocks: a progressive
// file of a few hundred kilobytes can hold hundreds of scans over a huge picture, and reduced
// decoding does not shorten them. The default is about a second of work, far above any photo.
constexpr int64_t kDefaultJpegWorkLimit = int64_t{200} * 1000 * 1000;
void SetJpegWorkLimit(int64_t scanBlocks);
int64_t JpegWorkLimit();

enum class NyImageFormat { Unknown, Jpeg, Png, Gif, Tiff, Bmp };

// Pixels as 32-bit words 0xAARRGGBB with premultiplied alpha (the layout of
// QImage::Format_ARGB32_Premultiplied), rows top to bottom, `stride` bytes apart.
struct NyImageBuffer {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::unique_ptr<uint8_t[]> pixels;

    bool IsNull() const { return !pixels; }
    size_t ByteCount() const { return static_cast<size_t>(stride) * static_cast<size_t>(height); }
    uint32_t *Row(int y) {
        return reinterpret_cast<uint32_t *>(pixels.get() + static_cast<size_t>(y) * stride);
    }
    const uint32_t *Row(int y) const {
        return reinterpret_cast<const uint32_t *>(pixels.get() + static_cast<size_t>(y) * stride);
    }
    uint32_t Pixel(int x, int y) const { return Row(y)[x]; }

    // Takes memory for width x height pixels (contents undefined). False, and the buffer left
    // empty, for a size outside the limits above or memory that cannot be had. Inside a decode the
    // bytes are taken from the decode budget until the decode ends.
    bool Allocate(int w, int h);
};

// A decoded picture. `fullWidth` x `fullHeight` is the picture's own size after the EXIF
// orientation is applied; `pixels` may be smaller when only a reduced picture was needed, and are
// then at least the full size divided by `scaleDenom` (1, 2, 4 or 8), rounded up (exactly that for a
// reduction by 2, 4 or 8; a JPEG may also be decoded at 5/8 or 6/8 of its size, scaleDenom 1).
struct NyDecodedImage {
    NyImageBuffer pixels;
    int fullWidth = 0;
    int fullHeight = 0;
    int scaleDenom = 1;
    NyImageFormat format = NyImageFormat::Unknown;
    bool hasAlpha = false; // some pixel is not fully opaque
};

// Size at which the whole picture will be shown, for a picture of the given full size (after
// orientation). Either side 0 or less asks for the full size.
struct NyPictureSize {
    int width = 0;
    int height = 0;
};
using NyNeededSizeFn = std::function<NyPictureSize(int fullWidth, int fullHeight)>;

// The format named by the first bytes of a file; Unknown when none matches.
NyImageFormat SniffImageFormat(const uint8_t *data, size_t size);

// The largest JPEG reduction (8, 4, 2, else 1) whose result, the full size divided by it and
// rounded up, is still at least the needed size on both axes.
int PickJpegScaleDenom(int fullWidth, int fullHeight, int neededWidth, int neededHeight);
// The scale n/8 a JPEG is decoded at (libjpeg's scaled inverse DCT: the full size times n/8, rounded
// up): the reduction PickJpegScaleDenom picks, and where that is the full size, 5/8 or 6/8 when that
// is still at least the needed size on both axes. A portrait photo stretched over a wide cell needs
// 5/8 of its width: 40 % of the pixels of the whole photo. 8 for the full size.
int PickJpegScaleEighths(int fullWidth, int fullHeight, int neededWidth, int neededHeight);
// The smallest of 1, 2 and 4 such that pixels of width x height are at least the full size divided
// by it, rounded up, on both axes; else 8: the scaleDenom of a JPEG decoded at n/8.
int CoveredScaleDenom(int fullWidth, int fullHeight, int width, int height);

// Decodes a picture held in memory. `needed` (may be empty) is asked once the full size is known;
// JPEG and PNG make use of it, at the scale PickJpegScaleEighths picks (a PNG is reduced by
// averaging as its rows are read: a photo saved as a PNG is tens of megabytes of pixels at full
// size; an interlaced PNG is decoded whole), every other format is decoded at full size. On failure returns
// false, leaves `out` empty and, when `error` is given, says why in a short English text.
bool DecodeImage(const uint8_t *data, size_t size, const NyNeededSizeFn &needed, NyDecodedImage &out,
                 std::string *error = nullptr);

// The same for a file (files above kMaxImageFileBytes are refused). A PNG is read as it decodes,
// never held whole: a photo saved as a PNG is tens of megabytes of file; other formats are read whole.
bool DecodeImageFile(const std::string &path, const NyNeededSizeFn &needed, NyDecodedImage &out,
                     std::string *error = nullptr);

// The format named by the first bytes of a regular file; Unknown when none matches or it cannot be read.
NyImageFormat SniffImageFile(const std::string &path);

// Reads a whole regular file; false when it cannot be read or is larger than maxBytes.
bool ReadImageFileBytes(const std::string &path, std::string &bytes, size_t maxBytes);

// EXIF orientation (1 to 8) found in the payload of a JPEG APP1 segment, the "Exif\0\0" header
// included; 1 when there is none or the block is malformed.
int ExifOrientationFromApp1(const uint8_t *data, size_t size);
