// Decoded pictures kept for repeats: the same picture comes back often within a session (a word
// with few pictures, the default pictures). Keyed by path, modification time, file size and the
// decoded picture's size (a JPEG or PNG reduction, or a reduced copy), so a file replaced on disk is
// decoded afresh; bounded by the bytes of the pixels, the least recently used picture going first.
// Thread-safe (one mutex).
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/image/imagedecode.h"

// The whole program is meant to stay under this on the default layout with 24-megapixel photos.
constexpr size_t kProgramMemoryGoalBytes = size_t{200} << 20;
// An eighth of the goal. The rest holds the program itself (about 90 MB with its fonts and the speech
// recogniser's models), the pictures of the screen shown (most of them also in the cache) and the
// decodes of the next screen in flight, each a file's bytes and its pixels (about 65 MB for three
// new 24-megapixel photos). With reduced copies a photo on a cell of the default layout is 2 to
// 10 MB of pixels, so the pictures of one word still come back from memory (a 24-megapixel photo
// decoded from its original for a half-monitor cell is 24 MB).
constexpr size_t kDefaultImageCacheBytes = kProgramMemoryGoalBytes / 8;

// What identifies one version of a file on disk.
struct NyFileStamp {
    int64_t mtimeSec = 0;
    int64_t mtimeNsec = 0;
    int64_t size = 0;

    auto Tie() const { return std::tie(mtimeSec, mtimeNsec, size); }
    bool operator==(const NyFileStamp &o) const { return Tie() == o.Tie(); }
};

// The stamp of a regular file; false when it cannot be stat'ed or is not a regular file.
bool StampImageFile(const std::string &path, NyFileStamp &stamp);

class NyImageCache {
  public:
    explicit NyImageCache(size_t maxBytes = kDefaultImageCacheBytes) : maxBytes_(maxBytes) {}

    // The cached picture of this file version with the largest reduction not above maxDenom (a
    // finer picture serves a coarser need), or null. Marks it most recently used.
    std::shared_ptr<const NyDecodedImage> Find(const std::string &path, const NyFileStamp &stamp,
                                               int maxDenom);

    // The smallest cached picture of this file version whose pixels cover the needed size on both
    // axes (a need beyond the full size asks for the full size), or null. Marks it most recently used.
    std::shared_ptr<const NyDecodedImage> FindCovering(const std::string &path, const NyFileStamp &stamp,
                                                       int neededWidth, int neededHeight);

    // The full size and format of this file version when any reduction of it is cached.
    bool FindInfo(const std::string &path, const NyFileStamp &stamp, int &fullWidth, int &fullHeight,
                  NyImageFormat &format);

    // Keeps the picture (replacing one under the same key) and drops least recently used pictures
    // until the bound holds. A picture larger than the whole bound is not kept.
    void Insert(const std::string &path, const NyFileStamp &stamp,
                std::shared_ptr<const NyDecodedImage> image);

    // Files that failed to decode, remembered per file version: a broken or hostile file is not
    // read and decoded again for every screen that picks it. Bounded by a count of files.
    void MarkBroken(const std::string &path, const NyFileStamp &stamp, const std::string &error);
    bool FindBroken(const std::string &path, const NyFileStamp &stamp, std::string &error) const;

    void SetMaxBytes(size_t maxBytes);
    void Clear();
    size_t TotalBytes() const;

  private:
    struct Key {
        std::string path;
        NyFileStamp stamp;
        // The picture's own size: a reduction by the decoder and one read from a reduced copy
        // are different pictures.
        int width = 0;
        int height = 0;
        bool operator<(const Key &o) const {
            return std::tie(path, stamp.mtimeSec, stamp.mtimeNsec, stamp.size, width, height) <
                   std::tie(o.path, o.stamp.mtimeSec, o.stamp.mtimeNsec, o.stamp.size, o.width, o.height);
        }
    };
    struct Entry {
        Key key;
        std::shared_ptr<const NyDecodedImage> image;
        size_t bytes = 0;
    };
    using Lru = std::list<Entry>; // most recently used first

    void EvictLocked();
    // The entries of one file version, in the map's order.
    template <typename Fn> void ForEachVersionLocked(const std::string &path, const NyFileStamp &stamp, Fn fn);

    mutable std::mutex mutex_;
    size_t maxBytes_;
    size_t totalBytes_ = 0;
    Lru lru_;
    std::map<Key, Lru::iterator> index_;
    std::map<std::string, std::pair<NyFileStamp, std::string>> broken_; // path -> version, error
};
