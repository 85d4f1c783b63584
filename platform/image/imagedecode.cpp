// Format dispatch, the pixel buffer, the JPEG scale choice and the EXIF orientation. The format
// comes from the file's first bytes, not its name: pictures saved under the wrong extension are
// common in downloaded collections.
#include "platform/image/imagedecode.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/image/imagedecode_formats.h"

namespace {

using nyimage_detail::ReadU16;
using nyimage_detail::ReadU32;

bool StartsWith(const uint8_t *data, size_t size, const char *magic, size_t magicSize) {
    return size >= magicSize && std::memcmp(data, magic, magicSize) == 0;
}

// How each EXIF orientation stores the upright picture: the stored axes may be swapped (a
// diagonal mirror), then the upright x and y may run backwards.
struct Turn {
    bool swap, backX, backY;
};
constexpr Turn kTurns[9] = {{false, false, false}, {false, false, false}, {false, true, false},
                            {false, true, true},   {false, false, true},  {true, false, false},
                            {true, true, false},   {true, true, true},    {true, false, true}};

// Where the stored pixel (sx, sy) of a w x h picture goes in the upright picture.
void DestOf(int orientation, int sx, int sy, int w, int h, int &dx, int &dy) {
    const Turn t = kTurns[orientation >= 1 && orientation <= 8 ? orientation : 1];
    const int u = t.swap ? sy : sx, v = t.swap ? sx : sy;
    const int uw = t.swap ? h : w, vh = t.swap ? w : h;
    dx = t.backX ? uw - 1 - u : u;
    dy = t.backY ? vh - 1 - v : v;
}

// Set when a reservation on this thread gave up waiting: the decode failed for want of memory at
// that moment, not because of the file.
thread_local bool tBudgetWasBusy = false;

class DecodeBudget {
  public:
    bool Reserve(size_t bytes) {
        std::unique_lock lock(mutex_);
        if (bytes > capacity_)
            return false;
        if (!freed_.wait_for(lock, wait_, [&] { return inUse_ + bytes <= capacity_; })) {
            tBudgetWasBusy = true;
            return false;
        }
        inUse_ += bytes;
        peak_ = std::max(peak_, inUse_);
        return true;
    }
    void Release(size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            inUse_ -= std::min(bytes, inUse_);
        }
        freed_.notify_all();
    }
    void SetWait(std::chrono::milliseconds wait) {
        std::lock_guard lock(mutex_);
        wait_ = wait;
    }
    void SetCapacity(size_t bytes) {
        {
            std::lock_guard lock(mutex_);
            capacity_ = bytes;
        }
        freed_.notify_all();
    }
    size_t Capacity() {
        std::lock_guard lock(mutex_);
        return capacity_;
    }
    size_t InUse() {
        std::lock_guard lock(mutex_);
        return inUse_;
    }
    size_t Peak() {
        std::lock_guard lock(mutex_);
        return peak_;
    }
    void ResetPeak() {
        std::lock_guard lock(mutex_);
        peak_ = inUse_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable freed_;
    size_t capacity_ = kDefaultDecodeBudgetBytes;
    // How long a decode waits for others to give memory back before it gives up.
    std::chrono::milliseconds wait_ = kDefaultDecodeBudgetWait;
    size_t inUse_ = 0;
    size_t peak_ = 0;
};

DecodeBudget &Budget() {
    static DecodeBudget budget;
    return budget;
}

// The pixel buffers of the decode running on this thread: they count against the budget until the
// decode returns, whatever becomes of them.
thread_local size_t *tDecodeHeld = nullptr;

class DecodeScope {
  public:
    DecodeScope() : outer_(tDecodeHeld) { tDecodeHeld = &held_; }
    ~DecodeScope() {
        Budget().Release(held_);
        tDecodeHeld = outer_;
    }
    DecodeScope(const DecodeScope &) = delete;
    DecodeScope &operator=(const DecodeScope &) = delete;

  private:
    size_t held_ = 0;
    size_t *outer_;
};

// The give-way question of the innermost NyDecodeGiveWayScope on this thread.
thread_local const std::function<bool()> *tGiveUp = nullptr;
// The admission of the innermost NyDecodeAdmissionScope on this thread.
thread_local const std::function<void(size_t)> *tAdmit = nullptr;

} // namespace

NyDecodeGiveWayScope::NyDecodeGiveWayScope(std::function<bool()> giveUp)
    : giveUp_(std::move(giveUp)), outer_(tGiveUp) {
    tGiveUp = &giveUp_;
}

NyDecodeGiveWayScope::~NyDecodeGiveWayScope() {
    tGiveUp = outer_;
}

NyDecodeAdmissionScope::NyDecodeAdmissionScope(std::function<void(size_t bytes)> admit)
    : admit_(std::move(admit)), outer_(tAdmit) {
    tAdmit = &admit_;
}

NyDecodeAdmissionScope::~NyDecodeAdmissionScope() {
    tAdmit = outer_;
}

void SetDecodeBudgetBytes(size_t bytes) {
    Budget().SetCapacity(bytes);
}

void SetDecodeBudgetWait(std::chrono::milliseconds wait) {
    Budget().SetWait(wait);
}

size_t DecodeBudgetBytes() {
    return Budget().Capacity();
}

size_t DecodeBytesInUse() {
    return Budget().InUse();
}

size_t DecodeBytesPeak() {
    return Budget().Peak();
}

void ResetDecodeBytesPeak() {
    Budget().ResetPeak();
}

namespace nyimage_detail {

bool ReserveDecodeBytes(size_t bytes) {
    return Budget().Reserve(bytes);
}

void ReleaseDecodeBytes(size_t bytes) {
    Budget().Release(bytes);
}

bool ShouldGiveWay() {
    return tGiveUp && *tGiveUp && (*tGiveUp)();
}

void AdmitDecode(size_t bytes) {
    if (tAdmit && *tAdmit)
        (*tAdmit)(bytes);
}

bool IsAcceptedImageSize(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

void PlaceStoredRows(const uint8_t *const *rows, int firstRow, int count, int storedW, int storedH,
                     int orientation, NyImageBuffer &upright) {
    // The mapping is affine: a fixed step in the upright picture per stored pixel and per row.
    const ptrdiff_t rowPixels = upright.stride / 4;
    auto index = [&](int sx, int sy) {
        int dx, dy;
        DestOf(orientation, sx, sy, storedW, storedH, dx, dy);
        return static_cast<ptrdiff_t>(dy) * rowPixels + dx;
    };
    const ptrdiff_t origin = index(0, firstRow);
    const ptrdiff_t perX = index(1, firstRow) - origin;
    const ptrdiff_t perY = index(0, firstRow + 1) - origin;
    uint32_t *out = upright.Row(0);
    if (orientation < 5) { // stored rows stay rows
        for (int r = 0; r < count; ++r) {
            const auto *src = reinterpret_cast<const uint32_t *>(rows[r]);
            ptrdiff_t at = origin + perY * r;
            for (int sx = 0; sx < storedW; ++sx, at += perX)
                out[at] = src[sx];
        }
        return;
    }
    // Stored columns become upright rows: each column of the strip is written as one run, and the
    // strip is small enough to stay in the cache while its columns are read.
    for (int sx = 0; sx < storedW; ++sx) {
        ptrdiff_t at = origin + perX * sx;
        for (int r = 0; r < count; ++r, at += perY)
            out[at] = reinterpret_cast<const uint32_t *>(rows[r])[sx];
    }
}

} // namespace nyimage_detail

bool NyImageBuffer::Allocate(int w, int h) {
    pixels.reset();
    width = height = stride = 0;
    if (!nyimage_detail::IsAcceptedImageSize(w, h))
        return false;
    const size_t rowBytes = static_cast<size_t>(w) * 4;
    if (rowBytes > SIZE_MAX / static_cast<size_t>(h))
        return false;
    const size_t bytes = rowBytes * static_cast<size_t>(h);
    if (tDecodeHeld) {
        if (!Budget().Reserve(bytes))
            return false;
        *tDecodeHeld += bytes;
    }
    pixels.reset(new (std::nothrow) uint8_t[bytes]);
    if (!pixels)
        return false;
    width = w;
    height = h;
    stride = static_cast<int>(rowBytes);
    return true;
}

NyImageFormat SniffImageFormat(const uint8_t *data, size_t size) {
    if (StartsWith(data, size, "\xFF\xD8\xFF", 3))
        return NyImageFormat::Jpeg;
    if (StartsWith(data, size, "\x89PNG\r\n\x1A\n", 8))
        return NyImageFormat::Png;
    if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6))
        return NyImageFormat::Gif;
    if (StartsWith(data, size, "II*\0", 4) || StartsWith(data, size, "MM\0*", 4))
        return NyImageFormat::Tiff;
    if (StartsWith(data, size, "BM", 2))
        return NyImageFormat::Bmp;
    return NyImageFormat::Unknown;
}

int PickJpegScaleEighths(int fullWidth, int fullHeight, int neededWidth, int neededHeight) {
    const int denom = PickJpegScaleDenom(fullWidth, fullHeight, neededWidth, neededHeight);
    if (denom > 1 || neededWidth <= 0 || neededHeight <= 0)
        return 8 / denom;
    for (int eighths : {5, 6}) {
        const int64_t w = (int64_t{fullWidth} * eighths + 7) / 8;
        const int64_t h = (int64_t{fullHeight} * eighths + 7) / 8;
        if (w >= neededWidth && h >= neededHeight)
            return eighths;
    }
    return 8;
}

int CoveredScaleDenom(int fullWidth, int fullHeight, int width, int height) {
    for (int d : {1, 2, 4}) {
        if (width >= (fullWidth + d - 1) / d && height >= (fullHeight + d - 1) / d)
            return d;
    }
    return 8;
}

int PickJpegScaleDenom(int fullWidth, int fullHeight, int neededWidth, int neededHeight) {
    if (neededWidth <= 0 || neededHeight <= 0 || fullWidth <= 0 || fullHeight <= 0)
        return 1;
    for (int denom : {8, 4, 2}) {
        const int w = (fullWidth + denom - 1) / denom;
        const int h = (fullHeight + denom - 1) / denom;
        if (w >= neededWidth && h >= neededHeight)
            return denom;
    }
    return 1;
}

namespace {

// One decode under the shared budget: what it takes counts until it returns, and a failure says why.
template <typename Decode>
bool GuardedDecode(NyImageFormat format, size_t size, NyDecodedImage &out, std::string *error,
                   Decode decode) {
    out = NyDecodedImage();
    std::string why;
    bool ok = false;
    const DecodeScope scope;
    tBudgetWasBusy = false;
    try {
        if (format == NyImageFormat::Unknown)
            why = size == 0 ? "empty file" : "not a picture format known here";
        else
            ok = decode(why);
    } catch (const std::exception &e) { // out of memory in a container, or a throwing size callback
        ok = false;
        why = e.what();
    }
    if (!ok) {
        out = NyDecodedImage();
        if (tBudgetWasBusy)
            why = kDecodeBusyError;
        else if (why.empty())
            why = "broken picture";
    } else {
        out.format = format;
    }
    if (error)
        *error = ok ? std::string() : why;
    return ok;
}

// A regular file opened for reading without waiting (a FIFO put where a picture was never holds the
// thread; a regular file reads the same either way); -1 for anything else or one over maxBytes.
int OpenImageFile(const std::string &path, size_t maxBytes, size_t &size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return -1;
    }
    size = static_cast<size_t>(st.st_size);
    return fd;
}

} // namespace

bool DecodeImage(const uint8_t *data, size_t size, const NyNeededSizeFn &needed, NyDecodedImage &out,
                 std::string *error) {
    const NyImageFormat format = data ? SniffImageFormat(data, size) : NyImageFormat::Unknown;
    return GuardedDecode(format, size, out, error, [&](std::string &why) {
        switch (format) {
        case NyImageFormat::Jpeg:
            return nyimage_detail::DecodeJpeg(data, size, needed, out, why);
        case NyImageFormat::Png:
            return nyimage_detail::DecodePng(data, size, needed, out, why);
        case NyImageFormat::Gif:
            return nyimage_detail::DecodeGif(data, size, out, why);
        case NyImageFormat::Tiff:
            return nyimage_detail::DecodeTiff(data, size, out, why);
        case NyImageFormat::Bmp:
            return nyimage_detail::DecodeBmp(data, size, out, why);
        case NyImageFormat::Unknown:
            break;
        }
        return false;
    });
}

NyImageFormat SniffImageFile(const std::string &path) {
    size_t size = 0;
    const int fd = OpenImageFile(path, kMaxImageFileBytes, size);
    if (fd < 0)
        return NyImageFormat::Unknown;
    uint8_t head[8];
    const ssize_t n = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    return n > 0 ? SniffImageFormat(head, static_cast<size_t>(n)) : NyImageFormat::Unknown;
}

bool ReadImageFileBytes(const std::string &path, std::string &bytes, size_t maxBytes) {
    bytes.clear();
    size_t size = 0;
    const int fd = OpenImageFile(path, maxBytes, size);
    if (fd < 0)
        return false;
    bytes.resize(size);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the file shrank while it was read: decode what there is
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    ::close(fd);
    return true;
}

bool DecodeImageFile(const std::string &path, const NyNeededSizeFn &needed, NyDecodedImage &out,
                     std::string *error) {
    if (SniffImageFile(path) == NyImageFormat::Png) {
        size_t size = 0;
        const int fd = OpenImageFile(path, kMaxImageFileBytes, size);
        if (fd >= 0) {
            const bool ok = GuardedDecode(NyImageFormat::Png, size, out, error, [&](std::string &why) {
                return nyimage_detail::DecodePngFile(fd, needed, out, why);
            });
            ::close(fd);
            return ok;
        }
    }
    std::string bytes;
    if (!ReadImageFileBytes(path, bytes, kMaxImageFileBytes)) {
        out = NyDecodedImage();
        if (error)
            *error = "cannot read the file";
        return false;
    }
    return DecodeImage(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), needed, out, error);
}

int ExifOrientationFromApp1(const uint8_t *data, size_t size) {
    // "Exif\0\0", then a TIFF header: byte order, 42, offset of the first directory (IFD0).
    if (!StartsWith(data, size, "Exif\0\0", 6))
        return 1;
    const uint8_t *tiff = data + 6;
    const size_t tiffSize = size - 6;
    if (tiffSize < 8)
        return 1;
    bool bigEndian;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        bigEndian = false;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else
        return 1;
    if (ReadU16(tiff + 2, bigEndian) != 42)
        return 1;
    const uint32_t ifd = ReadU32(tiff + 4, bigEndian);
    if (ifd < 8 || ifd > tiffSize - 2)
        return 1;
    const uint16_t count = ReadU16(tiff + ifd, bigEndian);
    const size_t entries = ifd + 2;
    for (uint16_t i = 0; i < count; ++i) {
        const size_t at = entries + size_t{i} * 12;
        if (at + 12 > tiffSize)
            return 1;
        if (ReadU16(tiff + at, bigEndian) != 0x0112)
            continue;
        const uint16_t type = ReadU16(tiff + at + 2, bigEndian);
        const uint32_t n = ReadU32(tiff + at + 4, bigEndian);
        if (n < 1)
            return 1;
        uint32_t value;
        if (type == 3) // SHORT, held in the first two bytes of the value field
            value = ReadU16(tiff + at + 8, bigEndian);
        else if (type == 4) // LONG, written by a few tools
            value = ReadU32(tiff + at + 8, bigEndian);
        else
            return 1;
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}
