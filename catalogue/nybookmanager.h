// The quote books: a catalogue of the book files ("*.txt" quote files and "*.xwqs" WikiQuotes
// collections) under the books folder, each entry coupling the book's quotes with the pictures that lie
// beside it. The manager decides from a list of disabled book names which books take part, loads the
// enabled ones, counts their quotes, scans their pictures and draws a quote at random across them;
// the scene builder then may take that book's pictures for the screen.
//
// Every entry of the books folder named like a book is listed, also one that is no file to read (a
// folder, a named pipe, a device, a broken or looping symbolic link) or a file too large to read: its
// store says why in its description, and it has no quote to show.
//
// A rescan costs one header scan per book (the first few kilobytes of each) and a second listing of
// each folder walked; a refresh reads every enabled book in full and keeps its quotes in memory. The
// books' picture folders are walked on a thread of the manager's own, one after the other, so neither
// the start nor a rescan waits for a book's folder, however large it is or wherever its links lead: a
// book's pictures are there from the first screen after its walk has ended. A random quote walks the
// book list once. GUI thread only, apart from the picture walks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/bookstore.h"
#include "catalogue/nyconfigmanager.h"

// One walk of a book's picture folder on the walker's thread. `found` is the walker's alone until
// `done`; then the book takes its entries over on the GUI thread.
struct NyPictureWalk {
    std::atomic<bool> cancelled{false}; // the book no longer wants it
    std::mutex mutex;
    bool done = false;
    std::unique_ptr<NyConfigManager<ConfigEntry>> found;
};

// The thread that walks the books' picture folders, in the order asked, each within its catalogue's
// walk guard. It ends its walk at once when it is destroyed or the program is ending.
class NyPictureWalker {
  public:
    NyPictureWalker() = default;
    ~NyPictureWalker();
    NyPictureWalker(const NyPictureWalker &) = delete;
    NyPictureWalker &operator=(const NyPictureWalker &) = delete;

    void Add(std::shared_ptr<NyPictureWalk> walk);
    // Waits until every walk asked for has ended (tests and benchmarks; never the GUI thread).
    void WaitUntilIdle();

  private:
    void Run();

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<NyPictureWalk>> queue;
    bool busy = false;
    std::atomic<bool> quitting{false};
    std::thread thread;
};

class ConfigEntryBook : public ConfigEntry {
  public:
    // A stand-alone entry: no path, no name, no quotes, an empty picture list.
    ConfigEntryBook();
    // The entry for a found book file, named by its file alone (not relative to the books folder).
    // Reads the book's header.
    explicit ConfigEntryBook(const std::string &path);
    ~ConfigEntryBook() override;
    ConfigEntryBook(const ConfigEntryBook &) = delete;
    ConfigEntryBook &operator=(const ConfigEntryBook &) = delete;

    void ClearBook() { store.Clear(); }
    void CreateImageManager();
    void DeleteImageManager();
    void ClearImages();
    // Fills the picture list from the book's folder and its sub-folders, here and now, within the list's
    // walk guard; the number of pictures.
    int ScanBookImages();
    // The same walk on the walker's thread, within `guard`: the list is empty until the walk has ended,
    // and is filled at the first GetImageCount or GetImageCatalogue after that.
    void ScanBookImagesOn(NyPictureWalker &walker, const NyWalkGuard &guard);
    // The pictures that belong to the book; 0 when there is no picture list.
    int GetImageCount();
    std::string GetImageFolder() const;
    // Stored unchanged as the picture list's folder text.
    void SetImageFolder(const std::string &text);
    NyConfigManager<ConfigEntry> *GetImageCatalogue();
    BookStore *GetBookStore() { return &store; }
    const BookStore *GetBookStore() const { return &store; }

  private:
    void TakeWalkedImages();
    void CancelImageWalk();

    BookStore store;
    // Duplicate names are not marked: pictures of different folders may share a name.
    std::unique_ptr<NyConfigManager<ConfigEntry>> images;
    std::shared_ptr<NyPictureWalk> imageWalk; // under way on the walker's thread
};

// The picture masks of a book's own pictures.
inline constexpr const char *kBookPictureMasks = "*.bmp|*.png|*.jpg2000|*.tif|*.tiff|*.gif|*.jpg";
// No screen waits for a book's picture walk, so it may take longer than a walk on the GUI thread: a large
// picture folder on a disk not yet read may take seconds.
inline constexpr int kBookPictureWalkMs = 10000;
inline constexpr const char *kBookFileMasks = "*.txt|*.xwqs";

// A quote as the screens get it: a "quote" of many kilobytes (a file of one endless line) would keep the
// text fitting busy for seconds, so it is cut, at a character boundary, and ends in "...". Exports
// write the whole text.
inline constexpr size_t kMaxShownQuoteBytes = 4096;
std::string ShownQuote(std::string quote);

class NyBookManager : public NyConfigManager<ConfigEntryBook> {
  public:
    explicit NyBookManager(NyProduct product = NyProduct::Tindrel);

    // The draw of PickRandomQuote (lo..hi, both ends at half weight); RandomInRange unless replaced.
    void SetRandomSource(std::function<int(int lo, int hi)> source);

    void SetBaseFolder(const std::string &folder) { baseFolder = folder; }
    const std::string &GetBaseFolder() const { return baseFolder; }

    void RescanBooks();
    // Makes a relative books folder absolute below the base folder; the folder text it settles on.
    std::string ResolveBookFolder();
    void RefreshBooks();
    void RefreshBooksIfNeeded();
    void SetNeedsRefresh(bool on) { needsRefresh = on; }
    bool GetNeedsRefresh() const { return needsRefresh; }

    void UpdateEnabledBooks();
    bool IsBookDisabled(const std::string &name) const;
    void AddDisabledBook(const std::string &name);
    void ClearDisabledBooks() { disabledBooks.clear(); }
    const std::vector<std::string> &GetDisabledBooks() const { return disabledBooks; }

    void LoadEnabledBooks(bool reloadAll);
    void CountQuotes();
    int GetTotalQuotes() const { return totalQuotes; }
    // Starts the walks of the enabled books' picture folders; their pictures come when each has ended.
    void ScanAllBookImages();
    // The bounds of those walks.
    void SetPictureWalkGuard(NyWalkGuard guard) { pictureGuard = std::move(guard); }
    // Waits for the picture walks (tests and benchmarks; never the GUI thread).
    void WaitForBookImages() { pictureWalker.WaitUntilIdle(); }

    // The store's name, or the entry name when the book names itself nothing.
    static std::string DisplayName(const ConfigEntryBook &book);
    std::string GetQuoteByIndex(int i, BookStore *&store, ConfigEntryBook *&entry);
    // A quote drawn at random across the enabled books, with its store and entry; "No quotes found."
    // with both none when the enabled books hold no quote.
    std::string PickRandomQuote(BookStore *&store, ConfigEntryBook *&entry);
    BookStore *GetBookStoreAt(int i) const;

    void HandleFoundFolder(const std::string &path) override;

  private:
    // The walk makes entries of regular files only: the other entries named like books, of the folders
    // it entered, are added after them.
    void AddEntriesThatAreNoFiles();

    std::vector<std::string> walkedFolders; // in walk order, each once
    std::string baseFolder;
    int totalQuotes = 0;
    std::vector<std::string> disabledBooks;
    bool needsRefresh = true;
    std::function<int(int, int)> random;
    NyWalkGuard pictureGuard{NyWalkGuard::kMaxFolders, kBookPictureWalkMs, {}, {}};
    // Declared last: its walks end before the books are destroyed.
    NyPictureWalker pictureWalker;
};
