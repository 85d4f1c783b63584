// The quote books; see nybookmanager.h.
#include "catalogue/nybookmanager.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "foundation/nyrandom.h"
#include "foundation/nyutils_mini.h"
#include "foundation/nyutils_win.h"

ConfigEntryBook::ConfigEntryBook() {
    CreateImageManager();
}

ConfigEntryBook::ConfigEntryBook(const std::string &path) : ConfigEntry(path) {
    CreateImageManager();
    store.LoadBookFile(path, BookRead::HeaderScan);
    if (store.GetName().empty())
        store.SetName(GetName());
}

ConfigEntryBook::~ConfigEntryBook() {
    DeleteImageManager();
}

void ConfigEntryBook::CreateImageManager() {
    images = std::make_unique<NyConfigManager<ConfigEntry>>();
    images->SetCheckDuplicates(false);
}

void ConfigEntryBook::DeleteImageManager() {
    CancelImageWalk();
    ClearBook();
    images.reset();
}

void ConfigEntryBook::ClearImages() {
    CancelImageWalk();
    if (images)
        images->DeleteAllEntries();
}

void ConfigEntryBook::CancelImageWalk() {
    if (imageWalk)
        imageWalk->cancelled = true;
    imageWalk.reset();
}

int ConfigEntryBook::ScanBookImages() {
    CancelImageWalk();
    if (!images)
        return 0;
    images->SetFolders(GetFolder());
    images->SetScanOptions(kBookPictureMasks, false, true);
    images->Rescan();
    return images->GetCount();
}

void ConfigEntryBook::ScanBookImagesOn(NyPictureWalker &walker, const NyWalkGuard &guard) {
    CancelImageWalk();
    if (!images)
        return;
    images->SetFolders(GetFolder());
    images->SetScanOptions(kBookPictureMasks, false, true);
    images->SetWalkGuard(guard);
    images->DeleteAllEntries();
    imageWalk = std::make_shared<NyPictureWalk>();
    imageWalk->found = std::make_unique<NyConfigManager<ConfigEntry>>(images->GetProduct());
    imageWalk->found->CopySettingsFrom(*images);
    walker.Add(imageWalk);
}

void ConfigEntryBook::TakeWalkedImages() {
    if (!imageWalk)
        return;
    std::unique_ptr<NyConfigManager<ConfigEntry>> found;
    {
        std::lock_guard<std::mutex> lock(imageWalk->mutex);
        if (!imageWalk->done)
            return;
        found = std::move(imageWalk->found);
    }
    imageWalk.reset();
    // Into the same list: a screen being composed may hold it.
    if (images && found)
        images->TakeEntriesFrom(*found);
}

int ConfigEntryBook::GetImageCount() {
    TakeWalkedImages();
    return images ? images->GetCount() : 0;
}

NyConfigManager<ConfigEntry> *ConfigEntryBook::GetImageCatalogue() {
    TakeWalkedImages();
    return images.get();
}

std::string ConfigEntryBook::GetImageFolder() const {
    return images ? images->GetFolders() : std::string();
}

void ConfigEntryBook::SetImageFolder(const std::string &text) {
    if (images)
        images->SetFolder(text);
}

// ---------------------------------------------------------------------------------------------------------

NyPictureWalker::~NyPictureWalker() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        quitting = true;
    }
    changed.notify_all();
    if (thread.joinable())
        thread.join();
}

void NyPictureWalker::Add(std::shared_ptr<NyPictureWalk> walk) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(walk));
        if (!thread.joinable()) {
            try {
                thread = std::thread([this] { Run(); });
            } catch (const std::system_error &) {
                // No thread to be had: walked here and now, as before there was one.
                std::shared_ptr<NyPictureWalk> now = std::move(queue.back());
                queue.pop_back();
                now->found->Rescan();
                std::lock_guard<std::mutex> done(now->mutex);
                now->done = true;
                return;
            }
        }
    }
    changed.notify_all();
}

void NyPictureWalker::WaitUntilIdle() {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return queue.empty() && !busy; });
}

void NyPictureWalker::Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        changed.wait(lock, [&] { return quitting || !queue.empty(); });
        if (quitting)
            return;
        std::shared_ptr<NyPictureWalk> walk = std::move(queue.front());
        queue.pop_front();
        if (walk->cancelled) {
            changed.notify_all(); // the queue may be empty now
            continue;
        }
        busy = true;
        lock.unlock();
        NyConfigManager<ConfigEntry> &list = *walk->found;
        NyWalkGuard guard = list.GetWalkGuard();
        // Not the shared pointer: the list would hold its own walk alive.
        guard.stop = [this, cancelled = &walk->cancelled, stop = std::move(guard.stop)] {
            return quitting || *cancelled || (stop && stop());
        };
        list.SetWalkGuard(std::move(guard));
        try {
            list.Rescan();
        } catch (const std::bad_alloc &) {
            list.DeleteAllEntries(); // as a folder that could not be read
        }
        {
            std::lock_guard<std::mutex> done(walk->mutex);
            walk->done = true;
        }
        lock.lock();
        busy = false;
        changed.notify_all();
    }
}

// ---------------------------------------------------------------------------------------------------------

std::string ShownQuote(std::string quote) {
    if (!CutUtf8Text(quote, kMaxShownQuoteBytes))
        quote += "...";
    return quote;
}

NyBookManager::NyBookManager(NyProduct product)
    : NyConfigManager<ConfigEntryBook>(product), random(RandomInRange) {}

void NyBookManager::SetRandomSource(std::function<int(int lo, int hi)> source) {
    random = source ? std::move(source) : std::function<int(int, int)>(RandomInRange);
}

void NyBookManager::RescanBooks() {
    SetScanOptions(kBookFileMasks, false, true);
    ResolveBookFolder();
    DeleteAllEntries();
    walkedFolders.clear();
    Rescan();
    AddEntriesThatAreNoFiles();
    walkedFolders.clear();
    RefreshBooks();
}

void NyBookManager::HandleFoundFolder(const std::string &path) {
    // Entered once per mask: the folders are few, so a look back is cheap.
    if (std::find(walkedFolders.begin(), walkedFolders.end(), path) == walkedFolders.end())
        walkedFolders.push_back(path);
}

void NyBookManager::AddEntriesThatAreNoFiles() {
    std::vector<std::string> suffixes; // ".txt", ".xwqs"
    std::string rest = kBookFileMasks;
    std::string mask;
    while (SplitOffToken(rest, mask, '|')) {
        if (mask.starts_with('*'))
            suffixes.push_back(mask.substr(1));
    }
    for (const std::string &folder : walkedFolders) {
        DIR *dir = ::opendir(folder.c_str());
        if (!dir)
            continue;
        std::vector<std::string> names;
        while (const dirent *de = ::readdir(dir)) {
            const std::string_view name = de->d_name;
            // Hidden names are left out, as the walk leaves them out.
            if (name.starts_with('.') || de->d_type == DT_REG ||
                std::none_of(suffixes.begin(), suffixes.end(),
                             [&](const std::string &s) { return EndsWithNoCase(name, s); }))
                continue;
            // A symbolic link to a regular file, or an entry of a file system that gives no type, was
            // the walk's; only what does not lead to a regular file is added here. Looked at, never
            // opened.
            struct stat target {};
            if ((de->d_type == DT_LNK || de->d_type == DT_UNKNOWN) &&
                ::fstatat(::dirfd(dir), de->d_name, &target, 0) == 0 && S_ISREG(target.st_mode))
                continue;
            names.emplace_back(name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string &name : names)
            CreateEntry(folder.ends_with('/') ? folder + name : folder + '/' + name);
    }
}

std::string NyBookManager::ResolveBookFolder() {
    std::string text = GetFolders();
    // A relative text is tried below the base folder, never against the current folder: a program
    // started from a terminal would otherwise adopt whatever "Books" folder lies where it was started.
    const bool absolute = text.starts_with('/');
    if (absolute && FolderExists(text))
        return text;
    std::string candidate = baseFolder + text;
    if (!FolderExists(candidate)) {
        // The join must not double the separator ("/media/SolMedia" + "/Books").
        candidate = baseFolder;
        if (!candidate.empty() && !candidate.ends_with('/') && !text.starts_with('/'))
            candidate += '/';
        candidate += text;
    }
    if (FolderExists(candidate)) {
        NormalizeFolderPath(candidate);
        SetFolders(candidate);
        return GetFolders();
    }
    return text;
}

void NyBookManager::RefreshBooks() {
    UpdateEnabledBooks();
    LoadEnabledBooks(true);
    CountQuotes();
    ScanAllBookImages();
}

void NyBookManager::RefreshBooksIfNeeded() {
    if (needsRefresh)
        RefreshBooks();
}

std::string NyBookManager::DisplayName(const ConfigEntryBook &book) {
    std::string name = book.GetBookStore()->GetName();
    return name.empty() ? book.GetName() : name;
}

void NyBookManager::UpdateEnabledBooks() {
    for (int i = 0; i < GetCount(); ++i) {
        ConfigEntryBook *book = GetEntry(i);
        book->GetBookStore()->SetEnabled(!IsBookDisabled(DisplayName(*book)));
    }
}

bool NyBookManager::IsBookDisabled(const std::string &name) const {
    return std::find(disabledBooks.begin(), disabledBooks.end(), name) != disabledBooks.end();
}

void NyBookManager::AddDisabledBook(const std::string &name) {
    if (!IsBookDisabled(name))
        disabledBooks.push_back(name);
}

void NyBookManager::LoadEnabledBooks(bool reloadAll) {
    for (int i = 0; i < GetCount(); ++i) {
        BookStore *store = GetEntry(i)->GetBookStore();
        if (store->IsEnabled()) {
            if (reloadAll)
                store->SetLoaded(false);
            store->SetLoaded(true);
        } else {
            store->SetLoaded(false);
            store->ReleaseReadAhead();
        }
    }
    needsRefresh = false;
}

void NyBookManager::CountQuotes() {
    totalQuotes = 0;
    for (int i = 0; i < GetCount(); ++i) {
        BookStore *store = GetEntry(i)->GetBookStore();
        if (store->IsEnabled())
            totalQuotes += std::max(0, store->GetQuoteCount());
    }
}

void NyBookManager::ScanAllBookImages() {
    // Compared as normalised folders: the walk and the folder text may differ by a trailing '/'.
    std::string booksFolder = GetFolders();
    NormalizeFolderPath(booksFolder);
    for (int i = 0; i < GetCount(); ++i) {
        ConfigEntryBook *book = GetEntry(i);
        if (!book->GetBookStore()->IsEnabled() || book->GetFolder() == booksFolder)
            book->ClearImages();
        else
            book->ScanBookImagesOn(pictureWalker, pictureGuard);
    }
}

std::string NyBookManager::GetQuoteByIndex(int i, BookStore *&store, ConfigEntryBook *&entry) {
    store = nullptr;
    entry = nullptr;
    if (i < 0)
        return {};
    for (int b = 0; b < GetCount(); ++b) {
        ConfigEntryBook *book = GetEntry(b);
        BookStore *bookStore = book->GetBookStore();
        if (!bookStore->IsEnabled())
            continue;
        const int n = bookStore->GetQuoteCount();
        if (i < n) {
            store = bookStore;
            entry = book;
            return ShownQuote(bookStore->GetQuote(i));
        }
        i -= std::max(0, n);
    }
    return {};
}

std::string NyBookManager::PickRandomQuote(BookStore *&store, ConfigEntryBook *&entry) {
    // No draw without quotes: a range of 0..-1 has no value to give.
    int i = totalQuotes > 0 ? random(0, totalQuotes - 1) : -1;
    if (i >= totalQuotes)
        i = totalQuotes - 1;
    if (i < 0) {
        store = nullptr;
        entry = nullptr;
        return "No quotes found.";
    }
    return GetQuoteByIndex(i, store, entry);
}

BookStore *NyBookManager::GetBookStoreAt(int i) const {
    if (i < 0 || i >= GetCount())
        return nullptr;
    return GetEntry(i)->GetBookStore();
}
