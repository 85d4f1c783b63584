// Reduced copies: a JPEG per picture named by a hash of its path, with a comment segment saying
// which original it was made from. The background thread runs at idle CPU and disk priority, so
// making copies never competes with the screens being shown.
#include "platform/image/imagereduced.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <jpeglib.h>

#include "foundation/nyfiles.h"
#include "foundation/nyhash.h"

namespace {

constexpr const char *kCopyTag = "nyreduced 1\n";
constexpr int kCopyQuality = 88;
// The index pass does not open files smaller than this: a photo worth a copy is larger.
constexpr int64_t kIndexMinFileBytes = int64_t{1} << 20;
constexpr double kMaxCopyScale = 0.7;
constexpr std::chrono::milliseconds kQuietBeforeCopies{200};
// No copy is larger than a view of this side squared, whatever the monitors say.
constexpr int kMaxCopySide = 16384;

std::string StampText(const std::string &path, const NyFileStamp &stamp) {
    return std::to_string(stamp.size) + " " + std::to_string(stamp.mtimeSec) + " " +
           std::to_string(stamp.mtimeNsec) + "\n" + path;
}

// What a copy says about itself, read from its segments without decoding it.
struct CopyHeader {
    int width = 0;
    int height = 0;
    int format = 0;
    int fullWidth = 0;
    int fullHeight = 0;
    std::string stampText; // size, time and path of the original
};

bool ReadCopyHeader(const std::string &bytes, CopyHeader &header) {
    const auto *d = reinterpret_cast<const uint8_t *>(bytes.data());
    const size_t n = bytes.size();
    // A copy cut short by a crash or a full disk lacks its end marker.
    if (n < 4 || d[0] != 0xFF || d[1] != 0xD8 || d[n - 2] != 0xFF || d[n - 1] != 0xD9)
        return false;
    bool tagged = false;
    size_t i = 2;
    while (i + 4 <= n) {
        if (d[i] != 0xFF)
            return false;
        const uint8_t marker = d[i + 1];
        const size_t len = (size_t(d[i + 2]) << 8) | d[i + 3];
        if (len < 2 || i + 2 + len > n)
            return false;
        const uint8_t *seg = d + i + 4;
        const size_t segLen = len - 2;
        if (marker == 0xFE && !tagged) {
            const std::string text(reinterpret_cast<const char *>(seg), segLen);
            const size_t tagLen = std::strlen(kCopyTag);
            if (text.compare(0, tagLen, kCopyTag) != 0)
                return false;
            const size_t eol = text.find('\n', tagLen);
            if (eol == std::string::npos)
                return false;
            if (std::sscanf(text.substr(tagLen, eol - tagLen).c_str(), "%d %d %d", &header.format,
                            &header.fullWidth, &header.fullHeight) != 3)
                return false;
            header.stampText = text.substr(eol + 1);
            tagged = true;
        } else if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            if (segLen < 5)
                return false;
            header.height = (seg[1] << 8) | seg[2];
            header.width = (seg[3] << 8) | seg[4];
        } else if (marker == 0xDA) {
            break;
        }
        i += 2 + len;
    }
    return tagged && header.width > 0 && header.height > 0 && header.fullWidth > 0 && header.fullHeight > 0 &&
           header.format > static_cast<int>(NyImageFormat::Unknown) &&
           header.format <= static_cast<int>(NyImageFormat::Bmp);
}

struct EncodeError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void FailEncode(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<EncodeError *>(cinfo->err)->jump, 1);
}

// Everything the encoder touches lives here, outside the frame that calls setjmp.
struct EncodeState {
    jpeg_compress_struct cinfo{};
    EncodeError err{};
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    ~EncodeState() {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
};

bool EncodeCopy(const NyImageBuffer &pixels, const std::string &comment, std::string &out) {
    EncodeState s;
    s.cinfo.err = jpeg_std_error(&s.err.pub);
    s.err.pub.error_exit = FailEncode;
    if (setjmp(s.err.jump))
        return false;
    jpeg_create_compress(&s.cinfo);
    jpeg_mem_dest(&s.cinfo, &s.buffer, &s.size);
    s.cinfo.image_width = JDIMENSION(pixels.width);
    s.cinfo.image_height = JDIMENSION(pixels.height);
    s.cinfo.input_components = 4;
    // 0xAARRGGBB words in memory order on a little-endian machine.
    s.cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, kCopyQuality, TRUE);
    jpeg_start_compress(&s.cinfo, TRUE);
    jpeg_write_marker(&s.cinfo, JPEG_COM, reinterpret_cast<const JOCTET *>(comment.data()),
                      unsigned(comment.size()));
    while (s.cinfo.next_scanline < s.cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE *>(
            pixels.Row(static_cast<int>(s.cinfo.next_scanline))));
        jpeg_write_scanlines(&s.cinfo, &row, 1);
    }
    jpeg_finish_compress(&s.cinfo);
    out.assign(reinterpret_cast<const char *>(s.buffer), s.size);
    return true;
}

// Idle or normal CPU and disk priority for one thread (Linux applies both per thread).
void SetThreadPriority(pid_t tid, bool idle) {
    sched_param param{};
    ::sched_setscheduler(tid, idle ? SCHED_IDLE : SCHED_OTHER, &param);
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), idle ? 19 : 0);
#ifdef SYS_ioprio_set
    constexpr int kIoprioWhoProcess = 1, kIoprioClassBestEffort = 2, kIoprioClassIdle = 3, kIoprioClassShift = 13;
    ::syscall(SYS_ioprio_set, kIoprioWhoProcess, tid,
              (idle ? kIoprioClassIdle : kIoprioClassBestEffort) << kIoprioClassShift);
#endif
}

int DenomCovered(const NyDecodedImage &image) {
    for (int d : {8, 4, 2}) {
        if (image.pixels.width >= (image.fullWidth + d - 1) / d &&
            image.pixels.height >= (image.fullHeight + d - 1) / d)
            return d;
    }
    return 1;
}

} // namespace

NyPictureSize ReducedCopySize(int fullWidth, int fullHeight, int viewWidth, int viewHeight) {
    if (fullWidth < 1 || fullHeight < 1 || viewWidth < 1 || viewHeight < 1)
        return {};
    viewWidth = std::min(viewWidth, kMaxCopySide);
    viewHeight = std::min(viewHeight, kMaxCopySide);
    const double scale = std::max(double(viewWidth) / fullWidth, double(viewHeight) / fullHeight);
    // Decoding costs about as much as the pixels: a copy of less than half of them is worth it.
    if (scale > kMaxCopyScale)
        return {};
    const int w = std::max(1, static_cast<int>(fullWidth * scale + 0.999));
    const int h = std::max(1, static_cast<int>(fullHeight * scale + 0.999));
    return {std::min(w, fullWidth), std::min(h, fullHeight)};
}

bool ShrinkPicture(const NyImageBuffer &source, int width, int height, NyImageBuffer &target) {
    if (source.IsNull() || width < 1 || height < 1 || width > source.width || height > source.height)
        return false;
    if (!target.Allocate(width, height))
        return false;
    // Source columns of every target column, worked out once.
    std::vector<int> x0(size_t(width) + 1);
    for (int x = 0; x <= width; ++x)
        x0[size_t(x)] = static_cast<int>(int64_t(x) * source.width / width);
    std::vector<uint32_t> sum(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        const int sy0 = static_cast<int>(int64_t(y) * source.height / height);
        const int sy1 = static_cast<int>(int64_t(y + 1) * source.height / height);
        std::fill(sum.begin(), sum.end(), 0u);
        for (int sy = sy0; sy < sy1; ++sy) {
            const uint32_t *row = source.Row(sy);
            for (int x = 0; x < width; ++x) {
                uint32_t r = 0, g = 0, b = 0;
                for (int sx = x0[size_t(x)]; sx < x0[size_t(x) + 1]; ++sx) {
                    const uint32_t p = row[sx];
                    r += (p >> 16) & 0xFF;
                    g += (p >> 8) & 0xFF;
                    b += p & 0xFF;
                }
                sum[size_t(x) * 3] += r;
                sum[size_t(x) * 3 + 1] += g;
                sum[size_t(x) * 3 + 2] += b;
            }
        }
        uint32_t *out = target.Row(y);
        for (int x = 0; x < width; ++x) {
            const uint32_t count = uint32_t(sy1 - sy0) * uint32_t(x0[size_t(x) + 1] - x0[size_t(x)]);
            const uint32_t half = count / 2;
            out[x] = 0xFF000000u | (((sum[size_t(x) * 3] + half) / count) << 16) |
                     (((sum[size_t(x) * 3 + 1] + half) / count) << 8) | ((sum[size_t(x) * 3 + 2] + half) / count);
        }
    }
    return true;
}

NyReducedCopies::NyReducedCopies(std::string folder, size_t maxBytes)
    : folder_(std::move(folder)), maxBytes_(maxBytes) {}

NyReducedCopies::~NyReducedCopies() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
        indexBatches_.clear();
        ++decodeGeneration_; // the copy being made stops
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        // At idle priority on a busy machine the copy being made could hold up the program's end.
        if (const pid_t tid = makerTid_; tid > 0)
            SetThreadPriority(tid, false);
        thread_.join();
    }
}

void NyReducedCopies::SetLargestView(int width, int height) {
    if (width < 1 || height < 1)
        return;
    std::lock_guard lock(mutex_);
    viewWidth_ = width;
    viewHeight_ = height;
}

std::string NyReducedCopies::CopyPath(const std::string &path, bool small) const {
    char name[32];
    std::snprintf(name, sizeof name, small ? "%016llx-s.jpg" : "%016llx.jpg",
                  static_cast<unsigned long long>(NyHash(path)));
    return folder_ + "/" + name;
}

bool NyReducedCopies::DecodeFromCopy(const std::string &path, const NyFileStamp &stamp,
                                     const NyNeededSizeFn &needed, NyDecodedImage &out) {
    // The small copy first: most cells are a fraction of the monitor.
    return DecodeCopyFile(CopyPath(path, true), path, stamp, needed, out) ||
           DecodeCopyFile(CopyPath(path, false), path, stamp, needed, out);
}

bool NyReducedCopies::DecodeCopyFile(const std::string &copyPath, const std::string &path,
                                     const NyFileStamp &stamp, const NyNeededSizeFn &needed,
                                     NyDecodedImage &out) {
    std::string bytes;
    // A copy is at most a few megabytes; anything larger is not one of ours.
    if (!ReadImageFileBytes(copyPath, bytes, size_t{64} << 20))
        return false;
    CopyHeader header;
    const bool whole = ReadCopyHeader(bytes, header);
    if (whole && header.stampText.substr(header.stampText.find('\n') + 1) != path)
        return false; // another picture's copy under the same name: it stays until ours replaces it
    if (!whole || header.stampText != StampText(path, stamp)) {
        ::unlink(copyPath.c_str()); // broken or stale: made again from the original
        return false;
    }
    NyPictureSize want = needed ? needed(header.fullWidth, header.fullHeight) : NyPictureSize{};
    if (want.width < 1 || want.height < 1)
        return false; // the full size was asked for
    want.width = std::min(want.width, header.fullWidth);
    want.height = std::min(want.height, header.fullHeight);
    if (want.width > header.width || want.height > header.height)
        return false; // shown larger than the copy holds
    NyDecodedImage image;
    if (!DecodeImage(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(),
                     [want](int, int) { return want; }, image)) {
        ::unlink(copyPath.c_str());
        return false;
    }
    image.fullWidth = header.fullWidth;
    image.fullHeight = header.fullHeight;
    image.format = static_cast<NyImageFormat>(header.format);
    image.hasAlpha = false;
    image.scaleDenom = DenomCovered(image);
    out = std::move(image);
    // Used now: both copies of the picture are last in line to be dropped.
    ::utimensat(AT_FDCWD, CopyPath(path, false).c_str(), nullptr, 0);
    ::utimensat(AT_FDCWD, CopyPath(path, true).c_str(), nullptr, 0);
    return true;
}

void NyReducedCopies::QueueDecoded(const std::string &path, int fullWidth, int fullHeight) {
    std::lock_guard lock(mutex_);
    if (stopping_ || unwritable_ ||
        ReducedCopySize(fullWidth, fullHeight, viewWidth_, viewHeight_).width == 0 || !queued_.insert(path).second)
        return;
    queue_.push_front(Task{path, true});
    StartThreadLocked();
    wake_.notify_one();
}

void NyReducedCopies::QueueIndex(std::vector<std::string> paths) {
    std::lock_guard lock(mutex_);
    if (stopping_ || unwritable_ || paths.empty())
        return;
    // Taken as a whole: an index of 100,000 pictures costs the caller no more than a move.
    indexBatches_.push_back(std::move(paths));
    indexFull_ = false;
    StartThreadLocked();
    wake_.notify_one();
}

bool NyReducedCopies::HasWorkLocked() const {
    return !queue_.empty() || !indexBatches_.empty();
}

void NyReducedCopies::NoteDecoding() {
    std::lock_guard lock(mutex_);
    ++decodesRunning_;
    lastDecoding_ = std::chrono::steady_clock::now();
    ++decodeGeneration_;
}

void NyReducedCopies::NoteDecodingDone() {
    {
        std::lock_guard lock(mutex_);
        decodesRunning_ = std::max(0, decodesRunning_ - 1);
        lastDecoding_ = std::chrono::steady_clock::now();
    }
    wake_.notify_all();
}

int NyReducedCopies::GaveWayCount() {
    std::lock_guard lock(mutex_);
    return gaveWay_;
}

void NyReducedCopies::SetCopyDecodingHook(std::function<void(const std::string &path)> hook) {
    std::lock_guard lock(mutex_);
    copyDecodingHook_ = std::move(hook);
}

void NyReducedCopies::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return stopping_ || (!HasWorkLocked() && !busy_); });
}

void NyReducedCopies::StartThreadLocked() {
    if (!thread_.joinable() && HasWorkLocked())
        thread_ = std::thread([this] { ThreadLoop(); });
}

void NyReducedCopies::ThreadLoop() {
    makerTid_ = static_cast<pid_t>(::syscall(SYS_gettid));
    SetThreadPriority(makerTid_, true);
    for (;;) {
        Task task;
        uint64_t generation = 0;
        {
            std::unique_lock lock(mutex_);
            busy_ = false;
            // The folder filled up during an index pass: its other pictures wait for their first showing.
            if (indexFull_)
                indexBatches_.clear();
            if (!HasWorkLocked())
                idle_.notify_all();
            wake_.wait(lock, [this] { return stopping_ || HasWorkLocked(); });
            if (stopping_) {
                idle_.notify_all();
                return;
            }
            // Not while a screen's pictures are being decoded, nor right after: the next screen's
            // decoding often follows.
            while (!stopping_ && (decodesRunning_ > 0 ||
                                  std::chrono::steady_clock::now() - lastDecoding_ < kQuietBeforeCopies)) {
                if (decodesRunning_ > 0)
                    wake_.wait(lock);
                else
                    wake_.wait_until(lock, lastDecoding_ + kQuietBeforeCopies);
            }
            if (stopping_) {
                idle_.notify_all();
                return;
            }
            if (!queue_.empty()) {
                task = std::move(queue_.front());
                queue_.pop_front();
                queued_.erase(task.path);
            } else {
                std::vector<std::string> &batch = indexBatches_.front();
                task = Task{std::move(batch[indexPos_]), false};
                if (++indexPos_ == batch.size()) {
                    indexBatches_.pop_front();
                    indexPos_ = 0;
                }
            }
            // The folder is brought within its bound before the first copy, even when every picture
            // already has one.
            ScanFolderLocked();
            busy_ = true;
            generation = decodeGeneration_;
        }
        CopyResult result = CopyResult::NotMade;
        try {
            result =
                Copy(task.path, task.evict, [this, generation] { return decodeGeneration_ != generation; });
        } catch (...) {
            // Out of memory for one copy: the picture is shown from its original.
        }
        if (result == CopyResult::GaveWay) {
            std::lock_guard lock(mutex_);
            ++gaveWay_;
            // First in line once decoding is quiet again.
            if (!stopping_ && queued_.insert(task.path).second)
                queue_.push_front(std::move(task));
        }
    }
}

void NyReducedCopies::ScanFolderLocked() {
    if (scanned_)
        return;
    scanned_ = true;
    diskBytes_ = 0;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder_, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".tmp") != std::string::npos) {
            std::filesystem::remove(entry.path(), ec);
            continue;
        }
        std::error_code sizeEc;
        const auto size = entry.file_size(sizeEc);
        if (!sizeEc)
            diskBytes_ += size;
    }
    EvictLocked(0, {});
}

size_t NyReducedCopies::DiskBytes() {
    std::lock_guard lock(mutex_);
    ScanFolderLocked();
    return diskBytes_;
}

void NyReducedCopies::EvictLocked(size_t incoming, const std::string &keep) {
    if (diskBytes_ + incoming <= maxBytes_)
        return;
    struct Copy {
        struct timespec used;
        size_t size;
        std::string path;
    };
    std::vector<Copy> copies;
    size_t total = 0;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder_, ec)) {
        struct stat st {};
        const std::string p = entry.path().string();
        // A copy being written (ours, or another instance's) is not counted until it is in place.
        if (p.find(".tmp") != std::string::npos || ::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        total += size_t(st.st_size);
        if (p != keep)
            copies.push_back(Copy{st.st_mtim, size_t(st.st_size), p});
    }
    std::sort(copies.begin(), copies.end(), [](const Copy &a, const Copy &b) {
        return std::tie(a.used.tv_sec, a.used.tv_nsec) < std::tie(b.used.tv_sec, b.used.tv_nsec);
    });
    for (const Copy &c : copies) {
        if (total + incoming <= maxBytes_)
            break;
        if (::unlink(c.path.c_str()) == 0)
            total -= c.size;
    }
    diskBytes_ = total;
}

bool NyReducedCopies::WriteCopy(const std::string &copyPath, const std::string &bytes, bool evict) {
    {
        std::lock_guard lock(mutex_);
        if (unwritable_)
            return false;
        ScanFolderLocked();
        if (!evict && diskBytes_ + bytes.size() > maxBytes_) {
            indexFull_ = true;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    // Its temporary name holds ".tmp", which the folder scan knows.
    NyAtomicFile file(copyPath);
    if (!file.Open()) {
        const int error = errno;
        std::lock_guard lock(mutex_);
        // A folder that cannot be made or written to: no copies this session, and the pictures
        // queued for one are dropped rather than each decoded for nothing. A full disk or too many
        // open files may clear up.
        if (error != ENOSPC && error != EDQUOT && error != EMFILE && error != ENFILE && error != EINTR) {
            unwritable_ = true;
            queue_.clear();
            queued_.clear();
            indexBatches_.clear();
            indexPos_ = 0;
        }
        return false;
    }
    if (!file.Write(bytes) || !file.Finish())
        return false;
    {
        std::lock_guard lock(mutex_);
        struct stat old {};
        const size_t replaced = ::stat(copyPath.c_str(), &old) == 0 ? size_t(old.st_size) : 0;
        diskBytes_ -= std::min(diskBytes_, replaced);
        if (evict)
            EvictLocked(bytes.size(), copyPath);
        if (!file.PutInPlace())
            return false;
        diskBytes_ += bytes.size();
    }
    // Outside the lock: the flush may wait on the disk, and the GUI thread takes the lock.
    file.FlushFolder();
    return true;
}

bool NyReducedCopies::MakeCopy(const std::string &path, bool evict) {
    return Copy(path, evict, {}) == CopyResult::Made;
}

NyReducedCopies::CopyResult NyReducedCopies::Copy(const std::string &path, bool evict,
                                                  const std::function<bool()> &giveWay) {
    const auto givesWay = [&giveWay] { return giveWay && giveWay(); };
    constexpr CopyResult kNotMade = CopyResult::NotMade;
    NyFileStamp stamp;
    if (!StampImageFile(path, stamp))
        return kNotMade;
    const std::string copyPath = CopyPath(path, false);
    const std::string smallPath = CopyPath(path, true);
    const std::string stampText = StampText(path, stamp);
    int viewW = 0, viewH = 0;
    {
        std::lock_guard lock(mutex_);
        if (skipped_.count(stampText) || (!evict && stamp.size < kIndexMinFileBytes))
            return kNotMade;
        viewW = viewWidth_;
        viewH = viewHeight_;
    }
    // Fresh, and large enough for the monitors as they are now.
    const auto fresh = [&](const std::string &file, int w, int h) {
        std::string bytes;
        CopyHeader header;
        if (!ReadImageFileBytes(file, bytes, size_t{64} << 20) || !ReadCopyHeader(bytes, header) ||
            header.stampText != stampText)
            return false;
        const NyPictureSize size = ReducedCopySize(header.fullWidth, header.fullHeight, w, h);
        return header.width >= size.width && header.height >= size.height;
    };
    if (fresh(copyPath, viewW, viewH) && fresh(smallPath, viewW / 2, viewH / 2))
        return CopyResult::Made;
    std::function<void(const std::string &)> decodingHook;
    {
        // Decoding a photo for a copy that cannot be written is a photo's worth of memory for nothing.
        std::lock_guard lock(mutex_);
        if (unwritable_)
            return kNotMade;
        decodingHook = copyDecodingHook_;
    }
    const auto skip = [&] {
        std::lock_guard lock(mutex_);
        skipped_.insert(stampText);
        return kNotMade;
    };
    // A screen's decoding started: the memory and the disk are its own. Asked again between the steps
    // of the copy and every few rows of its decoding.
    if (givesWay())
        return CopyResult::GaveWay;
    // A PNG is read as it decodes, never held whole: a photo saved as one is tens of megabytes.
    const bool streamed = SniffImageFile(path) == NyImageFormat::Png;
    std::string original;
    if (!streamed && !ReadImageFileBytes(path, original, kMaxImageFileBytes))
        return kNotMade;
    NyDecodedImage image;
    const NyNeededSizeFn covering = [&](int w, int h) {
        const NyPictureSize size = ReducedCopySize(w, h, viewW, viewH);
        // Not worth a copy: the smallest decoding tells as much.
        return size.width > 0 ? size : NyPictureSize{1, 1};
    };
    std::string error;
    bool decoded = false;
    {
        const NyDecodeGiveWayScope scope([&] {
            if (decodingHook)
                std::exchange(decodingHook, nullptr)(path);
            return givesWay();
        });
        decoded = streamed ? DecodeImageFile(path, covering, image, &error)
                           : DecodeImage(reinterpret_cast<const uint8_t *>(original.data()), original.size(),
                                         covering, image, &error);
    }
    original = std::string();
    if (!decoded) {
        if (error == kDecodeGaveWayError || givesWay())
            return CopyResult::GaveWay;
        // Gone meanwhile: nothing to remember about it.
        NyFileStamp now;
        return StampImageFile(path, now) ? skip() : kNotMade;
    }
    const NyPictureSize size = ReducedCopySize(image.fullWidth, image.fullHeight, viewW, viewH);
    // A picture with transparency keeps it only in its original.
    if (size.width == 0 || image.hasAlpha)
        return skip();
    if (givesWay())
        return CopyResult::GaveWay;
    NyImageBuffer shrunk;
    if (!ShrinkPicture(image.pixels, size.width, size.height, shrunk))
        return kNotMade;
    image.pixels = NyImageBuffer();
    // The small copy, for cells of up to half the view each way, decodes in a quarter of the time.
    const NyPictureSize smallSize = ReducedCopySize(image.fullWidth, image.fullHeight, viewW / 2, viewH / 2);
    NyImageBuffer small;
    if (smallSize.width > 0 && !ShrinkPicture(shrunk, smallSize.width, smallSize.height, small))
        return kNotMade;
    if (givesWay())
        return CopyResult::GaveWay;
    std::string encoded, encodedSmall;
    const std::string comment = std::string(kCopyTag) + std::to_string(static_cast<int>(image.format)) + " " +
                                std::to_string(image.fullWidth) + " " + std::to_string(image.fullHeight) +
                                "\n" + stampText;
    if (!EncodeCopy(shrunk, comment, encoded) ||
        (!small.IsNull() && !EncodeCopy(small, comment, encodedSmall)))
        return kNotMade;
    // The original changed while it was read: the copy would carry the wrong version.
    NyFileStamp after;
    if (!StampImageFile(path, after) || !(after == stamp))
        return kNotMade;
    return WriteCopy(copyPath, encoded, evict) &&
                   (encodedSmall.empty() || WriteCopy(smallPath, encodedSmall, evict))
               ? CopyResult::Made
               : kNotMade;
}
