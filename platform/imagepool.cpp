// Worker threads that take jobs in the order they were asked for. A job first looks in the
// cache: with the picture's full size known from an earlier decode of the same file version,
// the JPEG reduction is chosen without touching the file.
#include "platform/imagepool.h"

#include <algorithm>

namespace {

int PickDenom(NyImageFormat format, int fullWidth, int fullHeight, const NyNeededSizeFn &needed) {
    if (format != NyImageFormat::Jpeg || !needed)
        return 1;
    const NyPictureSize want = needed(fullWidth, fullHeight);
    return PickJpegScaleDenom(fullWidth, fullHeight, want.width, want.height);
}

} // namespace

NyDecodeJob::NyDecodeJob(std::string path, NyNeededSizeFn needed)
    : path_(std::move(path)), needed_(std::move(needed)) {}

std::shared_ptr<const NyDecodedImage> NyDecodeJob::Wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return finished_; });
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

NyDecodePool::NyDecodePool(int threads, size_t cacheBytes) : cache_(cacheBytes) {
    if (threads <= 0)
        threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 2, 4);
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
        if (job)
            Run(*job);
    }
}

void NyDecodePool::Run(NyDecodeJob &job) {
    try {
        NyFileStamp stamp;
        if (!StampImageFile(job.path_, stamp)) {
            job.Finish(nullptr, "cannot read the file");
            return;
        }
        int fullWidth = 0, fullHeight = 0;
        NyImageFormat format = NyImageFormat::Unknown;
        if (cache_.FindInfo(job.path_, stamp, fullWidth, fullHeight, format)) {
            const int denom = PickDenom(format, fullWidth, fullHeight, job.needed_);
            if (auto hit = cache_.Find(job.path_, stamp, denom)) {
                job.Finish(std::move(hit), {});
                return;
            }
        }
        std::string bytes;
        if (!ReadImageFileBytes(job.path_, bytes, kMaxImageFileBytes)) {
            job.Finish(nullptr, "cannot read the file");
            return;
        }
        // A file rewritten while it was read is shown but not kept under the older stamp.
        NyFileStamp after;
        const bool steady = StampImageFile(job.path_, after) && after == stamp;
        auto image = std::make_shared<NyDecodedImage>();
        std::string error;
        if (!DecodeImage(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), job.needed_, *image,
                         &error)) {
            job.Finish(nullptr, error);
            return;
        }
        bytes = std::string(); // free the file's bytes before the picture is handed on
        if (steady)
            cache_.Insert(job.path_, stamp, image);
        job.Finish(std::move(image), {});
    } catch (const std::exception &e) {
        job.Finish(nullptr, e.what());
    }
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
