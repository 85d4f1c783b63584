// Reduced copies of large photos on disk. Decoding a 12- or 24-megapixel JPEG costs 50 to 100 ms
// even at 1/4 or 1/8 (the Huffman data is read whole), while a screen cell needs at most the
// monitor's pixels; a copy at the size of the largest screen decodes in a few milliseconds. The
// copies live in the user's cache folder, one JPEG per picture, named after the picture's path and
// carrying the version of the original they were made from (path, size, modification time), so a
// stale, foreign, truncated or broken copy is never shown: it is deleted and made again from the
// original. Each picture gets two copies: one that covers the largest view, and one that covers half
// of it each way, which serves the cells of a split monitor in a quarter of the decoding time. Copies
// are written under a temporary name and renamed into place. The folder is bounded
// (least recently used copy first); an unwritable folder only means no copies.
//
// Copies are made on one background thread at the lowest CPU and disk priority, and only once
// decoding for a screen has ended and been quiet for a moment; a copy being made when a screen's
// decoding starts is dropped at once, its memory given back, and made again later. Thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "platform/image/imagecache.h"
#include "platform/image/imagedecode.h"

constexpr size_t kDefaultReducedCopiesBytes = size_t{1} << 30;
// The screen a copy is made for when the monitors are not known.
constexpr int kDefaultReducedViewWidth = 1920;
constexpr int kDefaultReducedViewHeight = 1080;

// The size of the copy of a picture of fullWidth x fullHeight for views up to viewWidth x viewHeight:
// the smallest reduction that still covers the view on both axes (a picture zoomed to fill the view,
// or stretched over it, needs no more). {0, 0} when the copy would keep more than about half of the
// picture's pixels (0.7 of each side): such a picture decodes nearly as fast as its copy would, and
// is used itself.
NyPictureSize ReducedCopySize(int fullWidth, int fullHeight, int viewWidth, int viewHeight);

// Shrinks an opaque picture by averaging the source pixels under each target pixel. The target
// must not be larger than the source on either axis. False when memory cannot be had.
bool ShrinkPicture(const NyImageBuffer &source, int width, int height, NyImageBuffer &target);

class NyReducedCopies {
  public:
    // folder: where the copies are kept (made when the first copy is written).
    explicit NyReducedCopies(std::string folder, size_t maxBytes = kDefaultReducedCopiesBytes);
    // Stops the background thread after the copy it is making; queued pictures are dropped.
    ~NyReducedCopies();
    NyReducedCopies(const NyReducedCopies &) = delete;
    NyReducedCopies &operator=(const NyReducedCopies &) = delete;

    // The largest view of the current monitors (their largest cell); copies made later follow it.
    void SetLargestView(int width, int height);

    // Decodes the picture from its copy when a fresh copy exists and is large enough for the size
    // `needed` asks for; the result describes the original (its full size and format). False
    // otherwise; a stale or broken copy is deleted on the way.
    bool DecodeFromCopy(const std::string &path, const NyFileStamp &stamp, const NyNeededSizeFn &needed,
                        NyDecodedImage &out);

    // A picture that was just decoded from its original: a copy is made in the background when it
    // is large, before the pictures of the index.
    void QueueDecoded(const std::string &path, int fullWidth, int fullHeight);
    // The pictures of a word index: copies are made for the large ones, in the background, while
    // the folder has room (these never push out copies already made).
    void QueueIndex(std::vector<std::string> paths);
    // A picture is being decoded for a screen (from NoteDecoding to NoteDecodingDone): copies wait
    // until no picture is being decoded and has not been for a moment, so that they take neither
    // memory nor disk while a screen is being made, and a copy being made now gives way (it is made
    // again later).
    void NoteDecoding();
    void NoteDecodingDone();
    // How many copies gave way to a screen's decoding so far.
    int GaveWayCount();
    // Tests: runs on the copy thread once a copy has begun decoding its original.
    void SetCopyDecodingHook(std::function<void(const std::string &path)> hook);
    // Blocks until nothing is queued or being made (tests, benchmarks).
    void WaitIdle();

    // Makes the copy now on the calling thread, unless a fresh one exists. `evict`: older copies
    // make room; otherwise nothing is written when the folder is full. True when a fresh copy
    // exists afterwards.
    bool MakeCopy(const std::string &path, bool evict = true);

    // Where the copy of a picture is kept; `small`: the second copy, for views of half the size.
    std::string CopyPath(const std::string &path, bool small = false) const;
    const std::string &Folder() const { return folder_; }
    // The bytes of the copies in the folder (read from the folder, and trimmed to the bound, on first
    // use).
    size_t DiskBytes();

  private:
    struct Task {
        std::string path;
        bool evict = false;
    };
    enum class CopyResult { Made, NotMade, GaveWay };

    // MakeCopy that stops, freeing what it took, as soon as `giveWay` answers true.
    CopyResult Copy(const std::string &path, bool evict, const std::function<bool()> &giveWay);

    bool DecodeCopyFile(const std::string &copyPath, const std::string &path, const NyFileStamp &stamp,
                        const NyNeededSizeFn &needed, NyDecodedImage &out);
    void StartThreadLocked();
    bool HasWorkLocked() const;
    void ThreadLoop();
    // Sums the folder (once), removes temporary files a killed program left behind, and trims a
    // folder found over the bound (a smaller bound than before, or another instance's copies).
    void ScanFolderLocked();
    // Deletes least recently used copies until `incoming` more bytes fit; never `keep`.
    void EvictLocked(size_t incoming, const std::string &keep);
    bool WriteCopy(const std::string &copyPath, const std::string &bytes, bool evict);

    const std::string folder_;
    const size_t maxBytes_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Task> queue_;
    std::set<std::string> queued_;
    std::deque<std::vector<std::string>> indexBatches_;
    size_t indexPos_ = 0; // in the first batch
    bool indexFull_ = false;
    // Picture versions found not worth a copy, or failing to decode: not looked at again.
    std::set<std::string> skipped_;
    int viewWidth_ = kDefaultReducedViewWidth;
    int viewHeight_ = kDefaultReducedViewHeight;
    std::chrono::steady_clock::time_point lastDecoding_{};
    int decodesRunning_ = 0;
    // Counts the screen decodes started (and the end): a copy that sees it change gives way.
    std::atomic<uint64_t> decodeGeneration_{0};
    int gaveWay_ = 0;
    std::function<void(const std::string &)> copyDecodingHook_;
    bool busy_ = false;
    bool stopping_ = false;
    bool scanned_ = false;
    bool unwritable_ = false;
    size_t diskBytes_ = 0;
    std::atomic<pid_t> makerTid_{0};
    std::thread thread_;
};
