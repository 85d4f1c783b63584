// Folder catalogues: the entries for the files found under one or more folders whose names match a list
// of masks. The picture lists, the quote books, the credit files, the "runimages.dat" scripts and the
// word index's media scan are all catalogues.
//
// The walk goes mask by mask over the whole tree (all matches of the first mask, then all of the second,
// ...), because the word index depends on that order: every directive file of a tree is read before its
// first picture. Within one folder names come in case-folded order, so a scan gives the same result on
// every machine. A folder is listed once per Rescan and its listing reused for the later masks: a
// parent's picture folder can hold many thousands of files and the scan runs on the GUI thread.
// Hidden names (a leading '.') are left out, sub-folders named Junk, Old or Disabled (in the spellings
// listed in the .cpp) are never entered, and a symbolic link back into the tree is not followed.
//
// A folder text, a setting or a quote may point a walk anywhere ("/", "/proc", a link in a book's
// folder back to "/"), so every walk is bounded by its NyWalkGuard: each folder is entered once (by
// device and inode), a folder that holds the folder the walk started from is never entered (a link to
// a parent or to "/" leads nowhere), at most so many folders are entered, and the walk stops after its
// time or at once when the program is ending, keeping what it found.
//
// One catalogue is used by one thread at a time; no locking. A recursive Rescan reads folder listings
// on a few helper threads of its own and joins them before it returns; the hooks are always called on
// the calling thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "catalogue/nyproduct.h"

// The entry name of a path: with an empty root, the file name up to its first '.'; with a root, the
// part of the path after the root's length (one leading '/' skipped) up to the first '.'.
// "/pics/cat_3.jpg" gives "cat_3"; with the root "/pics", "/pics/zoo/lion.old.jpg" gives "zoo/lion".
std::string EntryNameFromPath(const std::string &path, const std::string &root);

class ConfigEntry {
  public:
    ConfigEntry() = default;
    explicit ConfigEntry(const std::string &path);
    ConfigEntry(const std::string &path, const std::string &root);
    virtual ~ConfigEntry() = default;

    const std::string &GetName() const { return name; }
    const std::string &GetPath() const { return path; }
    // The name is not remade.
    void SetPath(const std::string &newPath) { path = newPath; }
    void SetDuplicateName(bool value) { duplicateName = value; }
    bool GetDuplicateName() const { return duplicateName; }
    // The path up to its last '/', without it; "/" for a file in the root folder, empty without '/'.
    std::string GetFolder() const;

  private:
    // Private so that a name never changes once the entry is in a catalogue (the duplicate check keeps
    // the names it has seen).
    std::string name;
    std::string path;
    bool duplicateName = false;
};

// The bounds of a catalogue's walks; see the top of this file.
struct NyWalkGuard {
    static constexpr size_t kMaxFolders = 20000;
    static constexpr int kMaxMs = 1000;
    // Distinct sub-folders a walk enters; the folders of the folder text are always entered.
    size_t maxFolders = kMaxFolders;
    // From the start of the Rescan.
    int maxMs = kMaxMs;
    // Milliseconds of a steady clock; a test gives its own. Empty: std::chrono::steady_clock.
    std::function<int64_t()> clockMs;
    // Asked at every folder, beside the program's end: true ends the walk there.
    std::function<bool()> stop;
};

// What the last Rescan's walk did.
struct NyWalkReport {
    size_t folders = 0;      // distinct sub-folders entered
    bool cut = false;        // a bound of the guard ended it early
    size_t listingsRead = 0; // folders read, by the walk and the readers ahead of it
};

// What the walk knew about a found name; none when an item of the folder text names a file directly.
// Valid during the CreateEntry call only.
struct NyFoundItem {
    std::string_view name;
    bool isFolder = false;
};

// The settings and the walk, shared by every entry type.
class NyConfigManagerBase {
  public:
    explicit NyConfigManagerBase(NyProduct product);
    virtual ~NyConfigManagerBase();
    NyConfigManagerBase(const NyConfigManagerBase &) = delete;
    NyConfigManagerBase &operator=(const NyConfigManagerBase &) = delete;

    // Tindrel: ClearFolders + AddFolders. Solvane: the whole text, normalised, '|' items kept as given.
    void SetFolders(const std::string &list);
    void ClearFolders();
    // Appends the '|' items that are not in the folder text yet (same folder on disk, or same text).
    void AddFolders(const std::string &list);
    // Stores the text unchanged.
    void SetFolder(const std::string &text) { folders = text; }
    std::string GetFolders() const { return folders; }

    void SetScanOptions(const std::string &maskList, bool asEntries, bool recurseFolders);
    void SetIgnorePatterns(const std::string &list) { ignorePatterns = list; }
    void SetCheckDuplicates(bool value) { checkDuplicates = value; }
    bool GetCheckDuplicates() const { return checkDuplicates; }
    bool GetFoldersAsEntries() const { return foldersAsEntries; }
    bool GetRecurse() const { return recurse; }
    NyProduct GetProduct() const { return product; }

    // Deletes every entry and walks the folders again, within the walk guard.
    void Rescan();
    void SetWalkGuard(NyWalkGuard guard) { walkGuard = std::move(guard); }
    const NyWalkGuard &GetWalkGuard() const { return walkGuard; }
    const NyWalkReport &GetLastWalk() const { return lastWalk; }
    virtual void DeleteAllEntries() = 0;

    // Hooks for derived catalogues. HandleFoundFile sees every entry about to be made; HandleFoundFolder
    // every folder the walk enters (once per mask for a sub-folder); AcceptSubfolder may refuse a folder.
    virtual void HandleFoundFile(const std::string &path);
    virtual void HandleFoundFolder(const std::string &path);
    virtual bool AcceptSubfolder(const std::string &path);

  protected:
    void CopySettings(const NyConfigManagerBase &source);
    void TakeLastWalk(const NyConfigManagerBase &other) { lastWalk = other.lastWalk; }
    // CreateEntry of the typed catalogue.
    virtual void AddFoundEntry(const std::string &path, const NyFoundItem *found) = 0;
    // Walks the '|' folder text with the '|' masks; returns the number of entries made.
    int ScanFolders(const std::string &folderText, const std::string &maskText, bool recurseFolders,
                    bool asEntries, const std::vector<std::string> &ignoreList);

  private:
    struct Listing;
    struct Mask;
    struct WalkState;
    struct Subfolder;
    int ScanFolderItem(WalkState &walk, const std::string &folder);
    int ScanSubfolder(WalkState &walk, Subfolder &sub, size_t maskIndex);
    int ScanListedFolder(WalkState &walk, const std::string &folder, const Listing &listing,
                         size_t maskIndex);

    NyProduct product;
    std::string masks;
    std::string folders;
    std::string ignorePatterns;
    bool foldersAsEntries = false;
    bool recurse = false;
    bool checkDuplicates = true;
    NyWalkGuard walkGuard;
    NyWalkReport lastWalk;
};

template <typename T> class NyConfigManager : public NyConfigManagerBase {
  public:
    explicit NyConfigManager(NyProduct product = NyProduct::Tindrel) : NyConfigManagerBase(product) {}
    ~NyConfigManager() override = default;

    // Makes the entry for a path and appends it: named relative to the folder text, or by its file
    // alone when the entry type is made from the path only (a book). With the duplicate check on, the
    // entry is marked when an earlier entry has exactly the same name.
    virtual T *CreateEntry(const std::string &path, const NyFoundItem *found = nullptr) {
        (void)found;
        HandleFoundFile(path);
        std::unique_ptr<T> entry;
        if constexpr (std::is_constructible_v<T, const std::string &, const std::string &>)
            entry = std::make_unique<T>(path, GetFolders());
        else
            entry = std::make_unique<T>(path);
        if (GetCheckDuplicates()) {
            if (!namesComplete) {
                // Entries made while the check was off are not in the set yet.
                names.clear();
                for (const auto &e : entries)
                    names.insert(e->GetName());
                namesComplete = true;
            }
            entry->SetDuplicateName(!names.insert(entry->GetName()).second);
        } else {
            namesComplete = false;
        }
        entries.push_back(std::move(entry));
        return entries.back().get();
    }

    void DeleteAllEntries() override {
        entries.clear();
        names.clear();
        namesComplete = true;
    }
    int GetCount() const { return static_cast<int>(entries.size()); }
    // 0 <= i < GetCount(): the caller checks.
    T *GetEntry(int i) const { return entries[static_cast<size_t>(i)].get(); }

    // Ascending byte order of the full paths (letter case counts: "B" before "a").
    void SortEntries() {
        std::sort(entries.begin(), entries.end(),
                  [](const std::unique_ptr<T> &a, const std::unique_ptr<T> &b) {
                      return a->GetPath() < b->GetPath();
                  });
    }

    // Takes the source's settings (its walk guard among them), not its entries; this catalogue's entries
    // are deleted.
    void CopySettingsFrom(const NyConfigManagerBase &source) {
        DeleteAllEntries();
        CopySettings(source);
    }

    // Replaces the entries, and the report of the walk, by those of another catalogue (a walk made on
    // another thread, say); the other is left empty.
    void TakeEntriesFrom(NyConfigManager &other) {
        TakeLastWalk(other);
        entries = std::move(other.entries);
        other.DeleteAllEntries();
        names.clear();
        namesComplete = entries.empty();
    }

  protected:
    void AddFoundEntry(const std::string &path, const NyFoundItem *found) override {
        CreateEntry(path, found);
    }

  private:
    std::vector<std::unique_ptr<T>> entries;
    std::unordered_set<std::string> names;
    bool namesComplete = true;
};

using NyConfigEntryManager = NyConfigManager<ConfigEntry>;
extern template class NyConfigManager<ConfigEntry>;
