// The quote books; see nybookmanager.h.
#include "catalogue/nybookmanager.h"

#include <algorithm>
#include <string_view>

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
    ClearBook();
    images.reset();
}

void ConfigEntryBook::ClearImages() {
    if (images)
        images->DeleteAllEntries();
}

int ConfigEntryBook::ScanBookImages(std::function<bool(const std::string &)> keepWalking) {
    if (!images)
        return 0;
    images->SetFolders(GetFolder());
    images->SetScanOptions(kBookPictureMasks, false, true);
    images->SetWalkGuard(std::move(keepWalking));
    images->Rescan();
    images->SetWalkGuard({});
    return images->GetCount();
}

int ConfigEntryBook::GetImageCount() const {
    return images ? images->GetCount() : 0;
}

std::string ConfigEntryBook::GetImageFolder() const {
    return images ? images->GetFolders() : std::string();
}

void ConfigEntryBook::SetImageFolder(const std::string &text) {
    if (images)
        images->SetFolder(text);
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

int NyBookManager::ScanAllBookImages() {
    // Compared as normalised folders: the walk and the folder text may differ by a trailing '/'.
    std::string booksFolder = GetFolders();
    NormalizeFolderPath(booksFolder);
    int found = 0;
    for (int i = 0; i < GetCount(); ++i) {
        ConfigEntryBook *book = GetEntry(i);
        if (!book->GetBookStore()->IsEnabled() || book->GetFolder() == booksFolder)
            book->ClearImages();
        else
            found += book->ScanBookImages();
    }
    return found;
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
