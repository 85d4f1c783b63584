// One quote book: a quote file ("*.txt") or a WikiQuotes collection ("*.xwqs"), with its header (name,
// description, web address), its quotes while loaded, and its quote count.
//
// Quote files are read whole with one read and split in place: in the one-quote-a-line layout a quote
// is a slice of the decoded file, so a full read costs little more than reading the bytes. A file that
// is valid UTF-8 is taken as UTF-8, any other as Windows-1252 (books written on Windows); exports are
// written back in the encoding the book was read in. Quote texts keep their escapes ("\n", "\t", two
// backslashes) as written; UnescapeQuoteText (quotetext.h) turns them into characters when shown.
//
// A header scan leaves the count unknown (-1), so the true count is read on demand. It reads a small book
// whole and keeps the bytes for the full read that usually follows at start-up (used only while the
// file's size, time and inode are unchanged); of a long book it reads only the first few kilobytes.
// GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Bytes read from a file: not zero-filled before the read, which would cost as much as the read.
struct FileBytes {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    std::string_view View() const { return {data.get(), size}; }
    void Reset() {
        data.reset();
        size = 0;
    }
};

// Size, modification time and inode of a file: a kept read-ahead is used only while they match.
struct FileStamp {
    int64_t size = -1;
    int64_t mtimeNs = 0;
    uint64_t inode = 0;
    bool operator==(const FileStamp &) const = default;
};

class BookStore {
  public:
    enum class Encoding { Utf8, Windows1252 };

    BookStore();
    ~BookStore();
    BookStore(const BookStore &) = delete;
    BookStore &operator=(const BookStore &) = delete;

    // Header scan (false, false), full read (true, true), count read (false, true). A path whose text
    // after its last '.' is "xwqs" in any letter case is read as a WikiQuotes collection.
    bool LoadBookFile(const std::string &path, bool keepQuotes, bool countQuotes);
    bool LoadWikiQuotesFile(const std::string &path, bool keepQuotes, bool countQuotes);

    void ResetHeader(const std::string &path);
    // keyword | name | description | link text | web address; always true.
    bool ParseBookHeader(const std::string &line);
    void Clear();
    void UnloadQuotes();
    void SetLoaded(bool on);
    bool IsLoaded() const { return loaded; }

    std::string GetQuote(int i);
    int GetQuoteCount();
    // The count as it stands, without reading: -1 when not counted yet.
    int KnownQuoteCount() const { return count; }
    bool ExportToFile(const std::string &path, bool multiLine, const std::string &separator);

    std::string GetName() const { return name; }
    void SetName(const std::string &text) { name = text; }
    std::string GetPath() const { return path; }
    std::string GetWebAddress() const { return webAddress; }
    std::string GetLinkText() const { return linkText; }
    std::string GetDescription() const { return description; }
    bool IsEnabled() const { return enabled; }
    void SetEnabled(bool on) { enabled = on; }
    Encoding GetEncoding() const { return encoding; }
    // Drops the file bytes a header scan kept for the next read (a book that stays disabled).
    void ReleaseReadAhead() {
        readAhead.Reset();
        readAheadPath.clear();
    }

  private:
    struct Reader;
    // A whole regular file (never a folder or a FIFO); false when it cannot be read.
    static bool ReadRegularFileBytes(const std::string &path, FileBytes &bytes);
    bool LoadTextFile(const std::string &path, bool keepQuotes, bool countQuotes);
    // Reads the lines of the decoded text; false when a header scan stopped early.
    bool ReadLines(std::string_view text, bool keepQuotes, bool countQuotes, bool headerScan);
    void KeepOwnQuote(const std::string &quote);
    void FailRead(const std::string &why);

    // The quotes are slices: of the file as read (fileBytes from fileOffset, one quote a line in a UTF-8
    // file), or of `text` (joined blocks, a converted Windows-1252 file, texts of our own). Offsets, not
    // views, so the text may grow while it is filled.
    const char *QuoteBase() const { return fileBytes.data ? fileBytes.data.get() + fileOffset : text.data(); }
    FileBytes fileBytes;
    size_t fileOffset = 0;
    std::string text;
    std::vector<std::pair<size_t, size_t>> quotes;

    FileBytes readAhead;
    std::string readAheadPath;
    FileStamp readAheadStamp;

    std::string path;
    std::string name;
    std::string webAddress;
    std::string linkText;
    std::string description;
    bool loaded = false;
    int count = -1;
    bool enabled = true;
    Encoding encoding = Encoding::Utf8;
};
