// The folder walk of the catalogues. See nyconfigmanager.h for the order it guarantees.
//
// Costs: each folder is read once per Rescan with getdents64 (file kinds from d_type; a stat only for
// symbolic links and file systems that give no type), matched against every mask and sorted once, and
// its listing reused by every mask's pass. During a recursive walk up to seven reader threads read (and
// match and sort) the tree's listings ahead of the walk; they are joined before Rescan returns, and the
// walk and every hook run on the calling thread.
// A pass of one mask keeps the device and inode of every folder it entered, so a symbolic link back
// into the tree is not followed a second time; the folders above the starting folder count as entered,
// so a link to one of them (or to "/") is not followed at all.
//
// The guard is checked at every sub-folder: once its time is up, the program is ending or its stop
// answers true, nothing more is entered, and the readers take on no more folders; they never read
// more folders than the walk may enter.
#include "catalogue/nyconfigmanager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fnmatch.h>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/nychars.h"
#include "foundation/nyutils_mini.h"
#include "foundation/nyutils_win.h"
#include "platform/processending.h"

template class NyConfigManager<ConfigEntry>;

std::string EntryNameFromPath(const std::string &path, const std::string &root) {
    size_t begin = 0;
    if (root.empty()) {
        const size_t slash = path.rfind('/');
        begin = slash == std::string::npos ? 0 : slash + 1;
    } else {
        // The root's length is cut off whether or not the path begins with the root.
        begin = path.size() >= root.size() ? root.size() : 0;
        if (begin < path.size() && path[begin] == '/')
            ++begin;
    }
    const size_t dot = path.find('.', begin);
    const size_t end = dot == std::string::npos ? path.size() : dot;
    return path.substr(begin, end - begin);
}

ConfigEntry::ConfigEntry(const std::string &entryPath) : ConfigEntry(entryPath, std::string()) {}

ConfigEntry::ConfigEntry(const std::string &entryPath, const std::string &root) {
    SetPath(entryPath);
    name = EntryNameFromPath(entryPath, root);
}

std::string ConfigEntry::GetFolder() const {
    // Not quote-aware and not trimmed: on Linux a folder name may hold '"' or end in a blank.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

namespace {

// Sub-folders that are never entered, in exactly these spellings ("oLD" and "disabled" are entered).
bool IsSkippedFolderName(std::string_view name) {
    static const char *const kSkipped[] = {"Junk", "JUNK", "junk", "Old", "OLD", "old", "Disabled"};
    return std::any_of(std::begin(kSkipped), std::end(kSkipped), [&](const char *s) { return name == s; });
}

std::string JoinPath(const std::string &folder, std::string_view name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + std::string(name);
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    path += '/';
    path += name;
    return path;
}

void RemoveOneTrailingSlash(std::string &path) {
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
}

// Folder identity on a case-sensitive file system: the resolved path when the folder exists, else the
// normalised text.
std::string CanonicalFolder(std::string text) {
    NormalizeFolderPath(text);
    if (char *resolved = realpath(text.c_str(), nullptr)) {
        std::string canonical(resolved);
        free(resolved);
        return canonical;
    }
    return text;
}

bool FolderTextHolds(const std::string &folderText, const std::string &folder) {
    const std::string wanted = CanonicalFolder(folder);
    std::string rest = folderText;
    std::string item;
    while (SplitOffToken(rest, item, '|')) {
        if (!item.empty() && CanonicalFolder(item) == wanted)
            return true;
    }
    return false;
}

} // namespace

namespace {

// Case-folded order, ties by raw bytes: the same order on every machine and file system. Equal bytes
// fold equally, so only the first differing bytes need folding.
bool FoldedLess(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        const auto fa = static_cast<unsigned char>(LowerAsciiChar(a[i]));
        const auto fb = static_cast<unsigned char>(LowerAsciiChar(b[i]));
        if (fa != fb)
            return fa < fb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// The first eight folded bytes, most significant first: comparing two of these orders two names as
// FoldedLess does, up to names that share them. A 50,000-picture folder is sorted mostly on these.
uint64_t FoldedPrefixKey(std::string_view name) {
    uint64_t key = 0;
    const size_t n = std::min<size_t>(name.size(), 8);
    for (size_t i = 0; i < 8; ++i)
        key = (key << 8) | (i < n ? static_cast<unsigned char>(LowerAsciiChar(name[i])) : 0u);
    return key;
}

} // namespace

struct NyConfigManagerBase::Mask {
    std::string lowerText;
    // "*.jpg" and the like: a plain suffix test, which is most masks and most of the walk's work.
    bool suffixOnly = false;
    std::string lowerSuffix;

    explicit Mask(const std::string &text) : lowerText(LowerAscii(text)) {
        if (lowerText.size() > 1 && lowerText[0] == '*' &&
            lowerText.find_first_of("*?[\\", 1) == std::string::npos) {
            suffixOnly = true;
            lowerSuffix = lowerText.substr(1);
        }
    }

    // Letters A-Z match without regard to case, as file masks always have in this program.
    bool Matches(std::string_view name) const {
        if (suffixOnly)
            return name.size() >= lowerSuffix.size() &&
                   std::equal(lowerSuffix.rbegin(), lowerSuffix.rend(), name.rbegin(),
                              [](char m, char c) { return m == LowerAsciiChar(c); });
        thread_local std::string lowerName; // reused: no allocation per name
        lowerName.assign(name);
        for (char &c : lowerName)
            c = LowerAsciiChar(c);
        return fnmatch(lowerText.c_str(), lowerName.c_str(), FNM_NOESCAPE) == 0;
    }
};

struct NyConfigManagerBase::Listing {
    // The masks a listing can record matches for: one bit each.
    static constexpr size_t kMaskBits = 32;
    // Small: a folder of 50,000 pictures has as many items, and fresh memory costs.
    struct Item {
        uint32_t offset;   // into names
        uint32_t maskBits; // bit m: the name matches mask m (the first kMaskBits masks)
        uint16_t length;   // a file name has at most 255 bytes
        bool isFolder;
    };
    bool readable = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<Item> items; // files and folders only, hidden names left out, sorted
    std::string names;       // all names of the folder, one after the other: few allocations per folder

    std::string_view Name(const Item &item) const {
        return std::string_view(names).substr(item.offset, item.length);
    }

    // True when the item matches mask number maskIndex of the walk's list.
    bool Matches(const Item &item, const Mask &mask, size_t maskIndex) const {
        if (maskIndex < kMaskBits)
            return (item.maskBits >> maskIndex) & 1u;
        return mask.Matches(Name(item));
    }

    Listing() = default;
    // Reads the folder with getdents64 into one buffer (no per-folder allocation of a directory
    // stream), takes file kinds from d_type, and matches every name against the masks here: listings
    // are read on the reader threads, so the matching runs in parallel and each pass of the walk only
    // tests a bit.
    Listing(const std::string &folder, const std::vector<Mask> &masks) {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat st {};
        if (fstat(fd, &st) != 0) {
            close(fd);
            return;
        }
        readable = true;
        device = st.st_dev;
        inode = st.st_ino;
        alignas(struct dirent64) char buffer[32768];
        for (;;) {
            const ssize_t got = getdents64(fd, buffer, sizeof buffer);
            if (got <= 0) // the end, or an error part-way: keep what was read
                break;
            for (ssize_t at = 0; at < got;) {
                const auto *de = reinterpret_cast<const struct dirent64 *>(buffer + at);
                at += de->d_reclen;
                Add(fd, de->d_name, de->d_type);
            }
        }
        close(fd);
        const size_t maskCount = std::min(masks.size(), kMaskBits);
        // Sorted through (prefix key, index) pairs, kept per thread: most comparisons are of keys.
        thread_local std::vector<std::pair<uint64_t, uint32_t>> order;
        order.clear();
        order.reserve(items.size());
        for (uint32_t i = 0; i < items.size(); ++i) {
            Item &item = items[i];
            const std::string_view name = Name(item);
            order.emplace_back(FoldedPrefixKey(name), i);
            for (size_t m = 0; m < maskCount; ++m) {
                if (masks[m].Matches(name))
                    item.maskBits |= uint32_t{1} << m;
            }
        }
        std::sort(order.begin(), order.end(), [this](const auto &a, const auto &b) {
            if (a.first != b.first)
                return a.first < b.first;
            return FoldedLess(Name(items[a.second]), Name(items[b.second]));
        });
        std::vector<Item> sorted;
        sorted.reserve(items.size());
        for (const auto &entry : order)
            sorted.push_back(items[entry.second]);
        items.swap(sorted);
    }

  private:
    void Add(int fd, const char *rawName, unsigned char type) {
        if (rawName[0] == '.') // hidden names, "." and ".."
            return;
        bool isFile = type == DT_REG;
        bool isFolder = type == DT_DIR;
        if (type == DT_LNK || type == DT_UNKNOWN) {
            struct stat target {};
            if (fstatat(fd, rawName, &target, 0) == 0) {
                isFile = S_ISREG(target.st_mode);
                isFolder = S_ISDIR(target.st_mode);
            }
        }
        if (!isFile && !isFolder)
            return;
        const std::string_view name(rawName);
        items.push_back(
            {static_cast<uint32_t>(names.size()), 0, static_cast<uint16_t>(name.size()), isFolder});
        names += name;
    }
};

// A sub-folder the walk may enter, with its listing once a pass has looked it up.
struct NyConfigManagerBase::Subfolder {
    std::string path;
    const Listing *listing = nullptr;
};

// The state of one ScanFolders call. Listings are shared with a few reader threads that read the
// tree ahead of the walk: reading folders is most of a scan's time, and the kernel serves parallel
// reads well. The walk never waits for a folder nobody reads yet: it reads it itself. The walk and
// every hook stay on the calling thread; the readers are joined before ScanFolders returns.
struct NyConfigManagerBase::WalkState {
    using FolderId = std::pair<dev_t, ino_t>;

    std::vector<std::string> ignore;
    bool recurse = false;
    bool asEntries = false;
    std::vector<Mask> masks;
    std::set<FolderId> visited;   // folders entered in the current mask's pass
    std::set<FolderId> ancestors; // the folders that hold the current folder item
    std::set<FolderId> counted;   // the sub-folders entered by any pass, against the guard's bound
    bool cut = false;
    std::unordered_map<const Listing *, std::vector<Subfolder>> subfoldersOf; // the walk's thread only

    explicit WalkState(const NyWalkGuard &walkGuard) : guard(walkGuard), deadline(Now() + walkGuard.maxMs) {}
    WalkState(const WalkState &) = delete;
    WalkState &operator=(const WalkState &) = delete;
    ~WalkState() { StopReaders(); }

    // The number of listings read, once no reader reads any more.
    size_t StopReaders() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        for (std::thread &t : readers)
            t.join();
        readers.clear();
        return reads;
    }

    bool IsIgnored(const std::string &path) const {
        return std::any_of(ignore.begin(), ignore.end(),
                           [&](const std::string &p) { return path.find(p) != std::string::npos; });
    }

    // The sub-folders of a listed folder, worked out by the first pass that needs them: every mask's
    // pass enters the same folders, and building their paths and looking up their listings under the
    // lock again for each of the eight masks was about 5 % of a large load.
    std::vector<Subfolder> &SubfoldersOf(const std::string &folder, const Listing &listing) {
        auto [it, isNew] = subfoldersOf.try_emplace(&listing);
        if (isNew) {
            for (const Listing::Item &item : listing.items) {
                if (item.isFolder && !IsSkippedFolderName(listing.Name(item)))
                    it->second.push_back({JoinPath(folder, listing.Name(item)), nullptr});
            }
        }
        return it->second;
    }

    int64_t Now() const {
        if (guard.clockMs)
            return guard.clockMs();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // False once the program is ending or the guard's stop says so: from then on the walk enters
    // nothing more. Once the time is up, only folders an earlier pass entered are entered again, so
    // that every mask's pass covers the same folders (the first pass, which reads the listings, takes
    // most of the time: without that a walk cut short would keep only the first mask's files).
    bool KeepWalking() {
        if (halted.load(std::memory_order_relaxed))
            return false;
        if (IsProcessEnding() || (guard.stop && guard.stop())) {
            Halt(halted);
            return false;
        }
        if (!timeUp.load(std::memory_order_relaxed) && Now() >= deadline)
            Halt(timeUp);
        return true;
    }
    bool Halted() const { return halted.load(std::memory_order_relaxed); }
    bool TimeUp() const { return timeUp.load(std::memory_order_relaxed); }

    // False when the pass entered this folder already or it holds the folder item. A sub-folder
    // (`counts`) counts against the guard's bound.
    bool Enter(const Listing &listing, bool counts) {
        if (!listing.readable)
            return true;
        const FolderId id(listing.device, listing.inode);
        if (ancestors.count(id) != 0 || !visited.insert(id).second)
            return false;
        if (counts)
            counted.insert(id);
        return true;
    }

    // Whether a sub-folder no pass has looked at yet may still be entered.
    bool MayEnterAnother() {
        if (counted.size() < guard.maxFolders && !timeUp.load(std::memory_order_relaxed))
            return true;
        cut = true;
        return false;
    }

    // The folders above a folder item, up to "/": a link back to one of them would walk the item again
    // and everything beside it. The readers do not take them on either.
    void SetAncestorsOf(const std::string &folder) {
        ancestors.clear();
        char *resolved = realpath(folder.c_str(), nullptr);
        if (!resolved)
            return;
        std::string above(resolved);
        free(resolved);
        while (above.size() > 1) {
            const size_t slash = above.rfind('/');
            above.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
            struct stat st {};
            if (stat(above.c_str(), &st) == 0)
                ancestors.emplace(st.st_dev, st.st_ino);
        }
        std::lock_guard<std::mutex> lock(mutex);
        expanded.insert(ancestors.begin(), ancestors.end());
    }

    // The listing of a folder, read once per scan by whichever thread gets to it first.
    const Listing &ListingOf(const std::string &folder) {
        std::unique_lock<std::mutex> lock(mutex);
        Slot &slot = slots.try_emplace(folder).first->second;
        if (slot.state == State::Ready)
            return *slot.listing;
        if (slot.state == State::Reading) {
            changed.wait(lock, [&] { return slot.state == State::Ready; });
            return *slot.listing;
        }
        slot.state = State::Reading; // unknown or only queued: read it here and now
        lock.unlock();
        Read(folder, slot);
        return *slot.listing;
    }

  private:
    enum class State { Queued, Reading, Ready };
    struct Slot {
        State state = State::Queued;
        std::optional<Listing> listing;
    };

    // Reads a folder claimed by this thread (state Reading) and publishes it with the sub-folders the
    // walk may enter, which the readers then take on.
    void Read(const std::string &folder, Slot &slot) {
        std::optional<Listing> listing;
        std::vector<std::string> subfolders;
        try {
            listing.emplace(folder, masks);
            if (recurse)
                subfolders = EnterableSubfolders(folder, *listing);
        } catch (const std::bad_alloc &) {
            listing.emplace(); // as an unreadable folder
            subfolders.clear();
        }
        bool queued = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++reads;
            // Each folder's sub-folders once, so that a symbolic link loop ends here too.
            if (listing->readable && expanded.emplace(listing->device, listing->inode).second) {
                for (std::string &sub : subfolders) {
                    if (slots.try_emplace(sub).second) {
                        queue.push_back(std::move(sub));
                        queued = true;
                    }
                }
            }
            slot.listing = std::move(listing);
            slot.state = State::Ready;
        }
        changed.notify_all();
        if (queued)
            StartReaders();
    }

    std::vector<std::string> EnterableSubfolders(const std::string &folder, const Listing &listing) const {
        std::vector<std::string> subfolders;
        for (const Listing::Item &item : listing.items) {
            if (!item.isFolder || IsSkippedFolderName(listing.Name(item)))
                continue;
            std::string sub = JoinPath(folder, listing.Name(item));
            if (!IsIgnored(sub))
                subfolders.push_back(std::move(sub));
        }
        return subfolders;
    }

    void StartReaders() {
        if (readersStarted)
            return;
        readersStarted = true;
        const unsigned count = std::clamp(std::thread::hardware_concurrency(), 2u, 8u) - 1;
        try {
            for (unsigned i = 0; i < count; ++i)
                readers.emplace_back([this] { ReaderLoop(); });
        } catch (const std::system_error &) {
            // Fewer readers (or none): the walk reads what they do not.
        }
    }

    void ReaderLoop() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || Halted() || timeUp || !queue.empty(); });
            // What is left queued the walk reads itself, if it still gets there.
            if (stopping || Halted() || timeUp || reads >= guard.maxFolders || IsProcessEnding())
                return;
            const std::string folder = std::move(queue.front());
            queue.pop_front();
            Slot &slot = slots[folder];
            if (slot.state != State::Queued) // the walk got there first
                continue;
            slot.state = State::Reading;
            lock.unlock();
            Read(folder, slot);
            lock.lock();
        }
    }

    const NyWalkGuard &guard;
    const int64_t deadline;
    std::atomic<bool> halted{false};
    std::atomic<bool> timeUp{false};

    // Sets a flag the readers wait on.
    void Halt(std::atomic<bool> &flag) {
        {
            std::lock_guard<std::mutex> lock(mutex); // no reader misses the news between test and wait
            flag = true;
        }
        changed.notify_all();
    }

    std::mutex mutex; // guards everything below
    std::condition_variable changed;
    size_t reads = 0;                            // listings read, by the walk and the readers
    std::unordered_map<std::string, Slot> slots; // node-based: a slot stays where it is
    std::deque<std::string> queue;
    std::set<std::pair<dev_t, ino_t>> expanded;
    bool stopping = false;
    bool readersStarted = false;
    std::vector<std::thread> readers;
};

NyConfigManagerBase::NyConfigManagerBase(NyProduct productKind) : product(productKind) {}

NyConfigManagerBase::~NyConfigManagerBase() = default;

void NyConfigManagerBase::SetFolders(const std::string &list) {
    if (product == NyProduct::Solvane) {
        folders = list;
        NormalizeFolderPath(folders);
        return;
    }
    ClearFolders();
    AddFolders(list);
}

void NyConfigManagerBase::ClearFolders() {
    folders.clear();
}

void NyConfigManagerBase::AddFolders(const std::string &list) {
    std::string rest = list;
    std::string item;
    while (SplitOffToken(rest, item, '|')) {
        if (item.empty())
            continue;
        NormalizeFolderPath(item);
        if (FolderTextHolds(folders, item))
            continue;
        if (!folders.empty())
            folders += '|';
        folders += item;
    }
}

void NyConfigManagerBase::SetScanOptions(const std::string &maskList, bool asEntries, bool recurseFolders) {
    masks = maskList;
    foldersAsEntries = asEntries;
    recurse = recurseFolders;
}

void NyConfigManagerBase::CopySettings(const NyConfigManagerBase &source) {
    masks = source.masks;
    folders = source.folders;
    ignorePatterns = source.ignorePatterns;
    foldersAsEntries = source.foldersAsEntries;
    recurse = source.recurse;
    checkDuplicates = source.checkDuplicates;
    walkGuard = source.walkGuard;
}

void NyConfigManagerBase::HandleFoundFile(const std::string &) {}

void NyConfigManagerBase::HandleFoundFolder(const std::string &) {}

bool NyConfigManagerBase::AcceptSubfolder(const std::string &) {
    return true;
}

void NyConfigManagerBase::Rescan() {
    DeleteAllEntries();
    std::vector<std::string> ignoreList;
    std::string rest = ignorePatterns;
    std::string pattern;
    while (SplitOffToken(rest, pattern, '|')) {
        if (pattern.empty())
            continue;
        // Patterns may be typed with Windows separators ("Distribution\Distribution").
        std::replace(pattern.begin(), pattern.end(), '\\', '/');
        ignoreList.push_back(pattern);
    }
    ScanFolders(folders, masks, recurse, foldersAsEntries, ignoreList);
}

int NyConfigManagerBase::ScanFolders(const std::string &folderText, const std::string &maskText,
                                     bool recurseFolders, bool asEntries,
                                     const std::vector<std::string> &ignoreList) {
    WalkState walk(walkGuard);
    std::string rest = maskText;
    std::string token;
    while (SplitOffToken(rest, token, '|')) {
        if (!token.empty())
            walk.masks.emplace_back(token);
    }
    walk.ignore = ignoreList;
    walk.recurse = recurseFolders;
    walk.asEntries = asEntries;

    int count = 0;
    rest = folderText;
    while (SplitOffToken(rest, token, '|') && walk.KeepWalking()) {
        if (token.empty() || walk.IsIgnored(token))
            continue;
        RemoveOneTrailingSlash(token);
        if (FileExistsOrUnc(token)) {
            AddFoundEntry(token, nullptr);
            ++count;
            continue;
        }
        count += ScanFolderItem(walk, token);
    }
    lastWalk.folders = walk.counted.size();
    lastWalk.cut = walk.cut || walk.Halted() || walk.TimeUp();
    lastWalk.listingsRead = walk.StopReaders();
    return count;
}

int NyConfigManagerBase::ScanFolderItem(WalkState &walk, const std::string &folder) {
    HandleFoundFolder(folder);
    walk.SetAncestorsOf(folder);
    const Listing &listing = walk.ListingOf(folder);
    int count = 0;
    for (size_t m = 0; m < walk.masks.size() && !walk.Halted(); ++m) {
        walk.visited.clear();
        if (walk.Enter(listing, false))
            count += ScanListedFolder(walk, folder, listing, m);
    }
    return count;
}

int NyConfigManagerBase::ScanSubfolder(WalkState &walk, Subfolder &sub, size_t maskIndex) {
    if (walk.IsIgnored(sub.path) || !walk.KeepWalking())
        return 0;
    if (!sub.listing) {
        // Not looked at by an earlier pass, so not entered by one: past the bound it is not even read.
        if (!walk.MayEnterAnother())
            return 0;
        sub.listing = &walk.ListingOf(sub.path);
    }
    if (!walk.Enter(*sub.listing, true))
        return 0;
    HandleFoundFolder(sub.path);
    return ScanListedFolder(walk, sub.path, *sub.listing, maskIndex);
}

int NyConfigManagerBase::ScanListedFolder(WalkState &walk, const std::string &folder, const Listing &listing,
                                          size_t maskIndex) {
    const Mask &mask = walk.masks[maskIndex];
    int count = 0;
    std::string path = JoinPath(folder, std::string_view()); // one buffer for every entry of the folder
    const size_t folderLength = path.size();
    // The listing was written by a reader thread on another core: every name read here would be a
    // cache miss if it were not fetched ahead.
    const size_t itemCount = listing.items.size();
    for (size_t i = 0; i < itemCount; ++i) {
        if (i + 8 < itemCount)
            __builtin_prefetch(listing.names.data() + listing.items[i + 8].offset);
        const Listing::Item &item = listing.items[i];
        if (item.isFolder != walk.asEntries || !listing.Matches(item, mask, maskIndex))
            continue;
        const std::string_view name = listing.Name(item);
        path.resize(folderLength);
        path += name;
        const NyFoundItem found{name, item.isFolder};
        AddFoundEntry(path, &found);
        ++count;
    }
    if (!walk.recurse)
        return count;
    for (Subfolder &sub : walk.SubfoldersOf(folder, listing)) {
        if (AcceptSubfolder(sub.path))
            count += ScanSubfolder(walk, sub, maskIndex);
    }
    return count;
}
