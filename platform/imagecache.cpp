// Cache of decoded pictures: a list in order of use and a map into it.
#include "platform/imagecache.h"

#include <sys/stat.h>

namespace {

constexpr int kDenoms[] = {8, 4, 2, 1};

} // namespace

bool StampImageFile(const std::string &path, NyFileStamp &stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    stamp.mtimeSec = st.st_mtim.tv_sec;
    stamp.mtimeNsec = st.st_mtim.tv_nsec;
    stamp.size = st.st_size;
    return true;
}

std::shared_ptr<const NyDecodedImage> NyImageCache::Find(const std::string &path, const NyFileStamp &stamp,
                                                         int maxDenom) {
    std::lock_guard lock(mutex_);
    for (int denom : kDenoms) {
        if (denom > maxDenom)
            continue;
        const auto it = index_.find(Key{path, stamp, denom});
        if (it == index_.end())
            continue;
        lru_.splice(lru_.begin(), lru_, it->second);
        return it->second->image;
    }
    return nullptr;
}

bool NyImageCache::FindInfo(const std::string &path, const NyFileStamp &stamp, int &fullWidth,
                            int &fullHeight, NyImageFormat &format) {
    std::lock_guard lock(mutex_);
    for (int denom : kDenoms) {
        const auto it = index_.find(Key{path, stamp, denom});
        if (it == index_.end())
            continue;
        const NyDecodedImage &image = *it->second->image;
        fullWidth = image.fullWidth;
        fullHeight = image.fullHeight;
        format = image.format;
        return true;
    }
    return false;
}

void NyImageCache::Insert(const std::string &path, const NyFileStamp &stamp,
                          std::shared_ptr<const NyDecodedImage> image) {
    if (!image)
        return;
    const size_t bytes = image->pixels.ByteCount();
    std::lock_guard lock(mutex_);
    Key key{path, stamp, image->scaleDenom};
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

void NyImageCache::Clear() {
    std::lock_guard lock(mutex_);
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
