// Cache of decoded pictures: a list in order of use and a map into it.
#include "platform/image/imagecache.h"

#include <algorithm>
#include <climits>

#include <sys/stat.h>

bool StampImageFile(const std::string &path, NyFileStamp &stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp.mtimeSec = st.st_mtim.tv_sec;
    stamp.mtimeNsec = st.st_mtim.tv_nsec;
    stamp.size = st.st_size;
    return true;
}

template <typename Fn>
void NyImageCache::ForEachVersionLocked(const std::string &path, const NyFileStamp &stamp, Fn fn) {
    for (auto it = index_.lower_bound(Key{path, stamp, INT_MIN, INT_MIN});
         it != index_.end() && it->first.path == path && it->first.stamp == stamp; ++it)
        fn(it->second);
}

std::shared_ptr<const NyDecodedImage> NyImageCache::Find(const std::string &path, const NyFileStamp &stamp,
                                                         int maxDenom) {
    std::lock_guard lock(mutex_);
    Lru::iterator best = lru_.end();
    ForEachVersionLocked(path, stamp, [&](Lru::iterator e) {
        const int denom = e->image->scaleDenom;
        if (denom <= maxDenom && (best == lru_.end() || denom > best->image->scaleDenom))
            best = e;
    });
    if (best == lru_.end())
        return nullptr;
    lru_.splice(lru_.begin(), lru_, best);
    return best->image;
}

std::shared_ptr<const NyDecodedImage> NyImageCache::FindCovering(const std::string &path,
                                                                 const NyFileStamp &stamp, int neededWidth,
                                                                 int neededHeight) {
    std::lock_guard lock(mutex_);
    Lru::iterator best = lru_.end();
    ForEachVersionLocked(path, stamp, [&](Lru::iterator e) {
        const NyDecodedImage &image = *e->image;
        const bool full = image.scaleDenom == 1 && image.pixels.width >= image.fullWidth;
        const bool covers = full || (neededWidth > 0 && neededHeight > 0 &&
                                     image.pixels.width >= std::min(neededWidth, image.fullWidth) &&
                                     image.pixels.height >= std::min(neededHeight, image.fullHeight));
        if (covers && (best == lru_.end() || e->bytes < best->bytes))
            best = e;
    });
    if (best == lru_.end())
        return nullptr;
    lru_.splice(lru_.begin(), lru_, best);
    return best->image;
}

bool NyImageCache::FindInfo(const std::string &path, const NyFileStamp &stamp, int &fullWidth,
                            int &fullHeight, NyImageFormat &format) {
    std::lock_guard lock(mutex_);
    bool found = false;
    ForEachVersionLocked(path, stamp, [&](Lru::iterator e) {
        fullWidth = e->image->fullWidth;
        fullHeight = e->image->fullHeight;
        format = e->image->format;
        found = true;
    });
    return found;
}

void NyImageCache::Insert(const std::string &path, const NyFileStamp &stamp,
                          std::shared_ptr<const NyDecodedImage> image) {
    if (!image)
        return;
    const size_t bytes = image->pixels.ByteCount();
    std::lock_guard lock(mutex_);
    Key key{path, stamp, image->pixels.width, image->pixels.height};
    if (const auto it = index_.find(key); it != index_.end()) {
        totalBytes_ -= it->second->bytes;
        lru_.erase(it->second);
        index_.erase(it);
    }
    if (bytes > maxBytes_)
        return;
    lru_.push_front(Entry{key, std::move(image), bytes});
    index_.emplace(std::move(key), lru_.begin());
    totalBytes_ += bytes;
    EvictLocked();
}

void NyImageCache::SetMaxBytes(size_t maxBytes) {
    std::lock_guard lock(mutex_);
    maxBytes_ = maxBytes;
    EvictLocked();
}

void NyImageCache::MarkBroken(const std::string &path, const NyFileStamp &stamp, const std::string &error) {
    constexpr size_t kMaxBrokenFiles = 4096;
    std::lock_guard lock(mutex_);
    if (broken_.size() >= kMaxBrokenFiles && broken_.find(path) == broken_.end())
        broken_.clear(); // rare: a folder of thousands of broken files is only decoded again
    broken_[path] = {stamp, error};
}

bool NyImageCache::FindBroken(const std::string &path, const NyFileStamp &stamp, std::string &error) const {
    std::lock_guard lock(mutex_);
    const auto it = broken_.find(path);
    if (it == broken_.end() || !(it->second.first == stamp))
        return false;
    error = it->second.second;
    return true;
}

void NyImageCache::Clear() {
    std::lock_guard lock(mutex_);
    broken_.clear();
    index_.clear();
    lru_.clear();
    totalBytes_ = 0;
}

size_t NyImageCache::TotalBytes() const {
    std::lock_guard lock(mutex_);
    return totalBytes_;
}

void NyImageCache::EvictLocked() {
    while (totalBytes_ > maxBytes_ && !lru_.empty()) {
        const Entry &last = lru_.back();
        totalBytes_ -= last.bytes;
        index_.erase(last.key);
        lru_.pop_back();
    }
}
