// Decoded pictures kept for repeats: the same picture comes back often within a session (a word
// with few pictures, the default pictures). Keyed by path, modification time, file size and JPEG
// reduction, so a file replaced on disk is decoded afresh; bounded by the bytes of the pixels,
// the least recently used picture going first. Thread-safe (one mutex).
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include "platform/imagedecode.h"

constexpr size_t kDefaultImageCacheBytes = size_t{256} << 20;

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

    // The full size and format of this file version when any reduction of it is cached.
    bool FindInfo(const std::string &path, const NyFileStamp &stamp, int &fullWidth, int &fullHeight,
                  NyImageFormat &format);

    // Keeps the picture (replacing one under the same key) and drops least recently used pictures
    // until the bound holds. A picture larger than the whole bound is not kept.
    void Insert(const std::string &path, const NyFileStamp &stamp,
                std::shared_ptr<const NyDecodedImage> image);

    void SetMaxBytes(size_t maxBytes);
    void Clear();
    size_t TotalBytes() const;

  private:
    struct Key {
        std::string path;
        NyFileStamp stamp;
        int denom = 1;
        bool operator<(const Key &o) const {
            return std::tie(path, stamp.mtimeSec, stamp.mtimeNsec, stamp.size, denom) <
                   std::tie(o.path, o.stamp.mtimeSec, o.stamp.mtimeNsec, o.stamp.size, o.denom);
        }
    };
    struct Entry {
        Key key;
        std::shared_ptr<const NyDecodedImage> image;
        size_t bytes = 0;
    };
    using Lru = std::list<Entry>; // most recently used first

    void EvictLocked();

    mutable std::mutex mutex_;
    size_t maxBytes_;
    size_t totalBytes_ = 0;
    Lru lru_;
    std::map<Key, Lru::iterator> index_;
};
