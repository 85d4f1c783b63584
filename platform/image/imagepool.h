// Decoding off the GUI thread. A request starts at once on a pool of worker threads (one a core) and
// returns a job; the GUI thread waits only for the job of the panel it is about to reveal, while
// the others go on decoding, as far as their memory together allows (kDecodeBytesInFlight).
// Repeats are served from a cache of decoded pictures, and large photos from their reduced copies on
// disk when they have one (platform/image/imagereduced.h).
//
// A job that nobody holds any more is skipped if it has not started: a screen that is abandoned
// costs no decoding. Keep the job for as long as its picture is wanted.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/image/imagecache.h"
#include "platform/image/imagedecode.h"
#include "platform/image/imagereduced.h"

// The memory the decodes running at one moment may hold together, besides the files' bytes: a
// 4096 x 4096 progressive JPEG holds 50 MB of coefficients whatever the reduction. With the
// program's own 90 MB, the decoded-picture cache and the JPEG files' bytes, this keeps the program
// under its 200 MB goal, while the pictures of one screen, a few megabytes each for a cell, still
// decode side by side (a bound of 48 MB made a letter's screen of such photos 10 % slower).
constexpr size_t kDecodeBytesInFlight = size_t{64} << 20;

class NyDecodeJob {
  public:
    NyDecodeJob(std::string path, NyNeededSizeFn needed);

    // Blocks until the job is done. The picture, or null when the file is missing or broken.
    std::shared_ptr<const NyDecodedImage> Wait();
    // The same, but gives up after `limit`, or at once when the program is ending: null when the
    // picture is not ready by then (the decode goes on, and its result still reaches the cache).
    std::shared_ptr<const NyDecodedImage> WaitFor(std::chrono::milliseconds limit);
    bool IsDone() const;
    // Why the load failed (after Wait); empty on success.
    std::string Error() const;
    const std::string &Path() const { return path_; }

  private:
    friend class NyDecodePool;
    void Finish(std::shared_ptr<const NyDecodedImage> image, std::string error);

    const std::string path_;
    const NyNeededSizeFn needed_;
    mutable std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::shared_ptr<const NyDecodedImage> image_;
    std::string error_;
};

class NyDecodePool {
  public:
    // threads 0: one per core of the machine, at least two. decodeBytesInFlight: the memory the
    // decodes running at one moment may hold together (their pixels and a progressive JPEG's
    // coefficients, besides the files' bytes); one decode always runs, whatever it needs.
    explicit NyDecodePool(int threads = 0, size_t cacheBytes = kDefaultImageCacheBytes,
                          size_t decodeBytesInFlight = kDecodeBytesInFlight);
    // Finishes the decodes in progress; jobs not yet started end as failed loads.
    ~NyDecodePool();
    NyDecodePool(const NyDecodePool &) = delete;
    NyDecodePool &operator=(const NyDecodePool &) = delete;

    // neededWidth x neededHeight: the size at which the whole picture will be shown, in screen
    // pixels; 0 or less for the full size. JPEG and PNG files are decoded reduced.
    std::shared_ptr<NyDecodeJob> RequestDecode(const std::string &path, int neededWidth, int neededHeight);
    // The needed size worked out from the picture's full size, once that is known (on a worker
    // thread: the function must not touch GUI state or draw random numbers).
    std::shared_ptr<NyDecodeJob> RequestDecode(const std::string &path, NyNeededSizeFn needed);

    NyImageCache &Cache() { return cache_; }
    // Decodes waiting until the memory of those running is given back, and the most memory the
    // running decodes held together so far.
    int DecodesWaitingForMemory() const;
    size_t DecodeBytesInFlightPeak() const;
    // Tests: runs on a worker thread once a decode may take its memory, before it does.
    void SetAdmittedHook(std::function<void(const std::string &path)> hook);
    // Large pictures are read from their reduced copies when one is fresh and large enough, and get
    // one after they were decoded from the original. Null switches the copies off.
    void SetReducedCopies(std::shared_ptr<NyReducedCopies> copies);
    std::shared_ptr<NyReducedCopies> ReducedCopies() const;

  private:
    void WorkerLoop();
    void Run(NyDecodeJob &job);
    // Files are held whole while they decode: reading waits while others hold the file budget.
    void AcquireFileBytes(size_t bytes);
    void ReleaseFileBytes(size_t bytes);
    // A decode that knows what it will hold waits while others hold the decode memory in flight.
    void EnterDecodeMemory(size_t bytes);
    void LeaveDecodeMemory(size_t bytes);

    NyImageCache cache_;
    std::shared_ptr<NyReducedCopies> copies_; // under mutex_
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::weak_ptr<NyDecodeJob>> queue_;
    bool stopping_ = false;
    std::condition_variable fileBytesFree_;
    size_t fileBytesInUse_ = 0; // under mutex_
    const size_t decodeBytesInFlight_;
    std::condition_variable decodeBytesFree_;
    size_t decodeBytesInUse_ = 0; // under mutex_, as the three below
    size_t decodeBytesPeak_ = 0;
    int decodesAdmitted_ = 0;
    int decodesWaiting_ = 0;
    std::function<void(const std::string &)> admittedHook_;
    std::vector<std::thread> workers_;
};

// False for a picture that cannot be shown: missing, unreadable, or a version of the file that
// already failed to decode in this run. A word whose pictures are all unusable is no word to show.
bool IsPictureUsable(const std::string &path);

// The program's pool, made on first use.
NyDecodePool &SharedDecodePool();
std::shared_ptr<NyDecodeJob> RequestDecode(const std::string &path, int neededWidth, int neededHeight);
std::shared_ptr<NyDecodeJob> RequestDecode(const std::string &path, NyNeededSizeFn needed);
