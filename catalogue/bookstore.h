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
//
// A book file above kMaxBookFileBytes is not read at all, nor is anything that is not a regular file (a
// named pipe or a device is never even opened): the reason, with the size, becomes the description. A
// loaded quote file holds its bytes and 8 bytes per quote; a collection's parse holds the file and
// TinyXML's tree of it for the moment of the read. A collection that failed to parse is not parsed
// again until its file changes (size, time or inode).
// GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TiXmlElement;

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

// Books above this size are listed with the reason but not read. Eight times the largest of the
// common fortune files (about 2 MB); a collection holds more markup than text, but a collection of
// 16 MB already holds a hundred thousand quotes.
inline constexpr int64_t kMaxBookFileBytes = int64_t{16} << 20;

// What a read of a book file does. A header scan is what a rescan of the books folder costs per book; the
// count or the full read follows for the books that take part.
enum class BookRead {
    HeaderScan, // the header only (name, description, web address); the count stays unknown (-1)
    Count,      // the header and the quote count; no quote is kept
    Full,       // the header, the count and the quotes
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

    // A path whose text after its last '.' is "xwqs" in any letter case is read as a WikiQuotes
    // collection. False when the file could not be read as a book: the description says why.
    bool LoadBookFile(const std::string &path, BookRead mode);
    bool LoadWikiQuotesFile(const std::string &path, BookRead mode);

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
    // Why the file is not read as a book (not a regular file, too large), from what stat tells without
    // opening it; empty when it may be read. The stamp is the file's version.
    static std::string CheckBookFile(const std::string &path, FileStamp &stamp);
    // A whole book file and the stamp of what was read, followed by `padding` bytes that belong to the
    // buffer but not to the file; empty when read, else why not.
    static std::string ReadBookBytes(const std::string &path, FileBytes &bytes, FileStamp &stamp,
                                     size_t padding);

    // A quote file is read, decoded (UTF-8 or Windows-1252) and parsed into lines, each a step of its own
    // (the .cpp).
    bool LoadTextFile(const std::string &path, BookRead mode);
    // The read-ahead when it serves this read (a count or full read of the same, unchanged file), else
    // none; it is dropped either way, as it serves only the read that directly follows it.
    FileBytes TakeReadAhead(const std::string &path, BookRead mode, FileStamp &stamp);
    // The header scan of the first part of a long book, its whole lines only; false when the scan did
    // not end within them, so the whole book is to be read.
    bool ScanHeaderInPart(std::string_view part);
    // Parses the lines of the decoded text; false when a header scan stopped early.
    bool ParseLines(std::string_view text, BookRead mode);
    // A quote of the block layout, its lines joined; an empty one is no quote.
    void AddBlockQuote(std::string_view joined, BookRead mode);
    // Ends a header scan: the count is read when it is asked for.
    bool EndHeaderScan();
    // Ends a count or full read once the file's bytes are gone.
    bool EndRead(BookRead mode);

    // A collection's quotes from its parsed document: the selected quotes of the selected pages.
    void TakeCollectionQuotes(const TiXmlElement *root, BookRead mode);

    void KeepOwnQuote(const std::string &quote);
    void FailRead(const std::string &why);

    // The quotes are slices: of the file as read (fileBytes from fileOffset, one quote a line in a UTF-8
    // file), or of `text` (joined blocks, a converted Windows-1252 file, texts of our own). Offsets, not
    // views, so the text may grow while it is filled.
    // 32-bit offsets: a book holds at most kMaxBookFileBytes, and its joined text at most twice that.
    struct QuoteSlice {
        uint32_t offset;
        uint32_t length;
    };
    static_assert(kMaxBookFileBytes * 2 < int64_t{UINT32_MAX});
    const char *QuoteBase() const { return fileBytes.data ? fileBytes.data.get() + fileOffset : text.data(); }
    void AddQuote(size_t offset, size_t length) {
        quotes.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(length)});
    }
    FileBytes fileBytes;
    size_t fileOffset = 0;
    std::string text;
    std::vector<QuoteSlice> quotes;

    FileBytes readAhead;
    std::string readAheadPath;
    FileStamp readAheadStamp;

    // The collection whose parse failed last, the version of its file and the error: a book whose one
    // entry is that error is read again at every pick of it.
    std::string failedParsePath;
    FileStamp failedParseStamp;
    std::string failedParseError;
    std::string failedParseWhy;

    std::string path;
    std::string name;
    std::string webAddress;
    std::string description;
    bool loaded = false;
    int count = -1;
    bool enabled = true;
    Encoding encoding = Encoding::Utf8;
};
