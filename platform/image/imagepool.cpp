// Worker threads that take jobs in the order they were asked for. A job first looks in the
// cache: with the picture's full size known from an earlier decode of the same file version,
// the JPEG reduction is chosen without touching the file.
#include "platform/image/imagepool.h"

#include <algorithm>

#include <malloc.h>

#include <unistd.h>

#include "platform/processending.h"

namespace {

constexpr int kMmapThresholdBytes = 1 << 20;
// The bytes of the picture files held whole while they decode at one moment (a 24-megapixel photo is
// about 9 MB; a PNG is read as it decodes and holds none): typing fast starts screen after screen,
// and every core decoding a photo of its own would take far more than the program's memory goal.
// One file is always let through, whatever its size.
constexpr size_t kFileBytesInFlight = size_t{40} << 20;

// The size the picture will be shown at; {0, 0} for its full size.
NyPictureSize NeededSize(int fullWidth, int fullHeight, const NyNeededSizeFn &needed) {
    return needed ? needed(fullWidth, fullHeight) : NyPictureSize{};
}

} // namespace

NyDecodeJob::NyDecodeJob(std::string path, NyNeededSizeFn needed)
    : path_(std::move(path)), needed_(std::move(needed)) {}

std::shared_ptr<const NyDecodedImage> NyDecodeJob::Wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return finished_; });
    return image_;
}

std::shared_ptr<const NyDecodedImage> NyDecodeJob::WaitFor(std::chrono::milliseconds limit) {
    // In slices, so that a program told to end stops waiting at once (the flag is set from a signal
    // handler, which cannot wake a condition variable).
    constexpr std::chrono::milliseconds kSlice{20};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(mutex_);
    while (!finished_) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || IsProcessEnding())
            return nullptr;
        done_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(kSlice, deadline - now));
    }
    return image_;
}

bool NyDecodeJob::IsDone() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

std::string NyDecodeJob::Error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void NyDecodeJob::Finish(std::shared_ptr<const NyDecodedImage> image, std::string error) {
    {
        std::lock_guard lock(mutex_);
        image_ = std::move(image);
        error_ = std::move(error);
        finished_ = true;
    }
    done_.notify_all();
}

NyDecodePool::NyDecodePool(int threads, size_t cacheBytes, size_t decodeBytesInFlight)
    : cache_(cacheBytes), decodeBytesInFlight_(decodeBytesInFlight) {
    // Picture files and pixels are megabytes each, freed on other threads than the one that took
    // them. With glibc's sliding threshold they soon come from the worker threads' heaps, which keep
    // freed memory: the program grew by 150 MB over 40 screens of 24-megapixel photos. A fixed
    // threshold maps every large buffer on its own and gives it back when it is freed.
    mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
    if (threads <= 0)
        threads = std::max(static_cast<int>(std::thread::hardware_concurrency()), 2);
    for (int i = 0; i < threads; ++i)
        workers_.emplace_back([this] { WorkerLoop(); });
}

NyDecodePool::~NyDecodePool() {
    std::deque<std::weak_ptr<NyDecodeJob>> left;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        left.swap(queue_);
    }
    wake_.notify_all();
    fileBytesFree_.notify_all();
    decodeBytesFree_.notify_all();
    for (std::thread &t : workers_)
        t.join();
    for (const auto &weak : left) {
        if (const auto job = weak.lock())
            job->Finish(nullptr, "decoding stopped");
    }
}

std::shared_ptr<NyDecodeJob> NyDecodePool::RequestDecode(const std::string &path, int neededWidth,
                                                         int neededHeight) {
    return RequestDecode(path, [neededWidth, neededHeight](int, int) {
        return NyPictureSize{neededWidth, neededHeight};
    });
}

std::shared_ptr<NyDecodeJob> NyDecodePool::RequestDecode(const std::string &path, NyNeededSizeFn needed) {
    auto job = std::make_shared<NyDecodeJob>(path, std::move(needed));
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            job->Finish(nullptr, "decoding stopped");
            return job;
        }
        queue_.push_back(job);
    }
    wake_.notify_one();
    return job;
}

void NyDecodePool::WorkerLoop() {
    for (;;) {
        std::shared_ptr<NyDecodeJob> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            job = queue_.front().lock();
            queue_.pop_front();
        }
        if (job) {
            // The copy maker keeps off the memory and the disk while this runs.
            const auto copies = ReducedCopies();
            if (copies)
                copies->NoteDecoding();
            Run(*job);
            if (copies)
                copies->NoteDecodingDone();
        }
    }
}

void NyDecodePool::Run(NyDecodeJob &job) {
    try {
        NyFileStamp stamp;
        if (!StampImageFile(job.path_, stamp)) {
            job.Finish(nullptr, "cannot read the file");
            return;
        }
        std::string knownError;
        if (cache_.FindBroken(job.path_, stamp, knownError)) {
            job.Finish(nullptr, knownError);
            return;
        }
        int fullWidth = 0, fullHeight = 0;
        NyImageFormat format = NyImageFormat::Unknown;
        if (cache_.FindInfo(job.path_, stamp, fullWidth, fullHeight, format)) {
            const NyPictureSize want = NeededSize(fullWidth, fullHeight, job.needed_);
            if (auto hit = cache_.FindCovering(job.path_, stamp, want.width, want.height)) {
                job.Finish(std::move(hit), {});
                return;
            }
        }
        const std::shared_ptr<NyReducedCopies> copies = ReducedCopies();
        if (copies) {
            auto fromCopy = std::make_shared<NyDecodedImage>();
            if (copies->DecodeFromCopy(job.path_, stamp, job.needed_, *fromCopy)) {
                cache_.Insert(job.path_, stamp, fromCopy);
                job.Finish(std::move(fromCopy), {});
                return;
            }
        }
        // A PNG is read as it decodes; a photo saved as one is tens of megabytes of file.
        const bool streamed = SniffImageFile(job.path_) == NyImageFormat::Png;
        const size_t fileBytes = streamed ? 0 : static_cast<size_t>(std::max<int64_t>(stamp.size, 0));
        AcquireFileBytes(fileBytes);
        struct Release {
            NyDecodePool *pool;
            size_t bytes;
            ~Release() { pool->ReleaseFileBytes(bytes); }
        } release{this, fileBytes};
        std::string bytes;
        if (!streamed && !ReadImageFileBytes(job.path_, bytes, kMaxImageFileBytes)) {
            job.Finish(nullptr, "cannot read the file");
            return;
        }
        auto image = std::make_shared<NyDecodedImage>();
        std::string error;
        size_t admitted = 0;
        struct Leave {
            NyDecodePool *pool;
            const size_t &bytes;
            bool entered = false;
            ~Leave() {
                if (entered)
                    pool->LeaveDecodeMemory(bytes);
            }
        } leave{this, admitted};
        bool decoded = false;
        {
            const NyDecodeAdmissionScope admission([&](size_t decodeBytes) {
                EnterDecodeMemory(decodeBytes);
                admitted = decodeBytes;
                leave.entered = true;
                std::function<void(const std::string &)> hook;
                {
                    std::lock_guard lock(mutex_);
                    hook = admittedHook_;
                }
                if (hook)
                    hook(job.path_);
            });
            decoded = streamed ? DecodeImageFile(job.path_, job.needed_, *image, &error)
                               : DecodeImage(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(),
                                             job.needed_, *image, &error);
        }
        // A file rewritten while it was read is shown but not kept under the older stamp.
        NyFileStamp after;
        const bool steady = StampImageFile(job.path_, after) && after == stamp;
        if (!decoded) {
            if (steady && error != kDecodeBusyError)
                cache_.MarkBroken(job.path_, stamp, error);
            job.Finish(nullptr, error);
            return;
        }
        bytes = std::string(); // free the file's bytes before the picture is handed on
        if (steady)
            cache_.Insert(job.path_, stamp, image);
        if (copies && steady && !image->hasAlpha)
            copies->QueueDecoded(job.path_, image->fullWidth, image->fullHeight);
        job.Finish(std::move(image), {});
    } catch (const std::exception &e) {
        job.Finish(nullptr, e.what());
    }
}

bool IsPictureUsable(const std::string &path) {
    NyFileStamp stamp;
    std::string error;
    return StampImageFile(path, stamp) && access(path.c_str(), R_OK) == 0 &&
           !SharedDecodePool().Cache().FindBroken(path, stamp, error);
}

void NyDecodePool::AcquireFileBytes(size_t bytes) {
    std::unique_lock lock(mutex_);
    fileBytesFree_.wait(lock, [&] {
        return stopping_ || fileBytesInUse_ == 0 || fileBytesInUse_ + bytes <= kFileBytesInFlight;
    });
    fileBytesInUse_ += bytes;
}

void NyDecodePool::ReleaseFileBytes(size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        fileBytesInUse_ -= std::min(fileBytesInUse_, bytes);
    }
    fileBytesFree_.notify_all();
}

void NyDecodePool::EnterDecodeMemory(size_t bytes) {
    std::unique_lock lock(mutex_);
    ++decodesWaiting_;
    decodeBytesFree_.wait(lock, [&] {
        return stopping_ || decodesAdmitted_ == 0 || decodeBytesInUse_ + bytes <= decodeBytesInFlight_;
    });
    --decodesWaiting_;
    ++decodesAdmitted_;
    decodeBytesInUse_ += bytes;
    decodeBytesPeak_ = std::max(decodeBytesPeak_, decodeBytesInUse_);
}

void NyDecodePool::LeaveDecodeMemory(size_t bytes) {
    {
        std::lock_guard lock(mutex_);
        --decodesAdmitted_;
        decodeBytesInUse_ -= std::min(decodeBytesInUse_, bytes);
    }
    decodeBytesFree_.notify_all();
}

int NyDecodePool::DecodesWaitingForMemory() const {
    std::lock_guard lock(mutex_);
    return decodesWaiting_;
}

size_t NyDecodePool::DecodeBytesInFlightPeak() const {
    std::lock_guard lock(mutex_);
    return decodeBytesPeak_;
}

void NyDecodePool::SetAdmittedHook(std::function<void(const std::string &path)> hook) {
    std::lock_guard lock(mutex_);
    admittedHook_ = std::move(hook);
}

void NyDecodePool::SetReducedCopies(std::shared_ptr<NyReducedCopies> copies) {
    std::lock_guard lock(mutex_);
    copies_ = std::move(copies);
}

std::shared_ptr<NyReducedCopies> NyDecodePool::ReducedCopies() const {
    std::lock_guard lock(mutex_);
    return copies_;
}

NyDecodePool &SharedDecodePool() {
    static NyDecodePool pool;
    return pool;
}

std::shared_ptr<NyDecodeJob> RequestDecode(const std::string &path, int neededWidth, int neededHeight) {
    return SharedDecodePool().RequestDecode(path, neededWidth, neededHeight);
}

std::shared_ptr<NyDecodeJob> RequestDecode(const std::string &path, NyNeededSizeFn needed) {
    return SharedDecodePool().RequestDecode(path, std::move(needed));
}
