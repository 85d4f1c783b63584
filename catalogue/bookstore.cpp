// Quote files: reading, counting and exporting; see bookstore.h. WikiQuotes collections are read in
// bookstore_wikiquotes.cpp.
#include "catalogue/bookstore.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/nyfiles.h"
#include "foundation/nyutils_mini.h"

namespace {

constexpr std::string_view kHeaderKeywords[] = {"Mirelquote", "HvQuoteFile"};
// A header scan first reads this much: enough for a header and two quotes in nearly every book.
constexpr size_t kHeaderScanBytes = 4 * 1024;
// A book up to this size is read whole by its header scan and kept for the full read that follows.
constexpr size_t kReadAheadBytes = 256 * 1024;
// From this size on, a full read counts the lines first to give the quote slices their room at once.
constexpr size_t kCountLinesFirstBytes = 1024 * 1024;

bool IsHeaderLine(std::string_view line) {
    return std::any_of(std::begin(kHeaderKeywords), std::end(kHeaderKeywords),
                       [line](std::string_view k) { return line.starts_with(k); });
}

bool IsSeparatorLine(std::string_view line) {
    return line == "%" || line == "%%";
}

enum class ReadResult { Ok, Refused, NotText };

constexpr const char *kNotText = "This file is not a text quote file (it holds binary data).";

std::string CouldNotRead(int error) {
    return "This book file could not be read (" + std::string(std::strerror(error ? error : EIO)) + ").";
}

// The size in megabytes with one decimal, rounded up: a file just over the limit never shows as the
// limit itself.
std::string Megabytes(int64_t bytes) {
    constexpr int64_t kMegabyte = int64_t{1} << 20;
    const int64_t tenths = (bytes * 10 + kMegabyte - 1) / kMegabyte;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string TooLarge(int64_t bytes) {
    return "This book file is too large to read (" + Megabytes(bytes) + " MB; books of up to " +
           std::to_string(kMaxBookFileBytes >> 20) + " MB are read).";
}

// The version of a file as stat tells it.
void StampOf(const struct stat &st, FileStamp &stamp) {
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.inode = static_cast<uint64_t>(st.st_ino);
}

// Why an opened or looked-at entry is no book to read; empty for a regular file within the limit.
std::string RefusalOf(const struct stat &st) {
    if (S_ISREG(st.st_mode))
        return st.st_size > kMaxBookFileBytes ? TooLarge(st.st_size) : std::string();
    if (S_ISDIR(st.st_mode))
        return "This is a folder, not a book file.";
    if (S_ISFIFO(st.st_mode))
        return "This is a named pipe (FIFO), not a book file.";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        return "This is a device, not a book file.";
    if (S_ISSOCK(st.st_mode))
        return "This is a socket, not a book file.";
    return "This is not a regular file, so it is no book file.";
}

// Looks at the entry without opening it: opening a named pipe waits for a writer, and opening a device
// may act on it.
std::string CheckFile(const std::string &path, FileStamp &stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int error = errno;
        struct stat link {};
        if (error == ELOOP)
            return "This is a symbolic link that leads round in a loop.";
        if (error == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            return "This is a symbolic link to a file that does not exist.";
        return CouldNotRead(error);
    }
    StampOf(st, stamp);
    return RefusalOf(st);
}

// Up to `limit` bytes, or all with limit 0; a file no longer than kReadAheadBytes is always read whole.
// `whole` tells whether the file ended within the bytes read. `padding` bytes more are allocated after
// them, for the caller's use. On Refused, `why` says why.
ReadResult ReadFileBytes(const std::string &path, size_t limit, size_t padding, FileBytes &bytes, bool &whole,
                         std::string &why, FileStamp &stamp) {
    bytes.Reset();
    whole = false;
    why = CheckFile(path, stamp);
    if (!why.empty())
        return ReadResult::Refused;
    // Non-blocking, and checked again once open: the entry may have been replaced since it was looked at.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = CouldNotRead(errno);
        return ReadResult::Refused;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !(why = RefusalOf(st)).empty()) {
        if (why.empty())
            why = CouldNotRead(errno);
        ::close(fd);
        return ReadResult::Refused;
    }
    StampOf(st, stamp);
    const auto size = static_cast<size_t>(st.st_size);
    const size_t want = limit > 0 && size > kReadAheadBytes ? std::min(limit, size) : size;
    bytes.data = std::make_unique_for_overwrite<char[]>(want + padding);
    size_t got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd, bytes.data.get() + got, want - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = CouldNotRead(errno);
            ::close(fd);
            bytes.Reset();
            return ReadResult::Refused;
        }
        if (n == 0)
            break; // the file shrank meanwhile
        got += static_cast<size_t>(n);
    }
    bytes.size = got;
    ::close(fd);
    whole = got >= size;
    // A NUL byte never occurs in a text file of either encoding: a picture or a program named *.txt.
    if (std::memchr(bytes.data.get(), '\0', bytes.size) != nullptr)
        return ReadResult::NotText;
    return ReadResult::Ok;
}

// The version of a regular file; false for anything else or nothing.
bool StampFile(const std::string &path, FileStamp &stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    StampOf(st, stamp);
    return true;
}

// Most books are plain ASCII: a word-at-a-time look for a high bit spares the full UTF-8 check.
bool IsAscii(std::string_view bytes) {
    const char *p = bytes.data();
    size_t n = bytes.size();
    uint64_t any = 0;
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        any |= word;
    }
    for (; n > 0; ++p, --n)
        any |= static_cast<unsigned char>(*p);
    return (any & 0x8080808080808080ull) == 0;
}

bool IsUtf8Text(std::string_view bytes) {
    return IsAscii(bytes) || IsValidUtf8(bytes);
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// A book's bytes as UTF-8 text, the decode step of a read: the bytes themselves, less a byte-order mark,
// when they are UTF-8, else their conversion from Windows-1252.
struct DecodedBook {
    std::string_view raw;  // the bytes after the byte-order mark
    size_t markBytes = 0;  // the length of the byte-order mark dropped
    std::string converted; // a Windows-1252 book's text
    BookStore::Encoding encoding = BookStore::Encoding::Utf8;

    std::string_view Text() const { return encoding == BookStore::Encoding::Utf8 ? raw : converted; }
};

DecodedBook DecodeBookBytes(std::string_view bytes) {
    DecodedBook book;
    book.markBytes = bytes.starts_with(kUtf8Mark) ? kUtf8Mark.size() : 0;
    book.raw = bytes.substr(book.markBytes);
    if (!IsUtf8Text(book.raw)) {
        book.encoding = BookStore::Encoding::Windows1252;
        book.converted = Windows1252ToUtf8(book.raw);
    }
    return book;
}

// The lines of a quote in the block layout, joined into the quote's text: a blank line or a "\n" line is
// a line break, a line that starts with a blank starts a new line, and any other continues the line
// with one blank between. Line breaks are kept as the two characters "\n", as in the one-line layout.
class BlockQuote {
  public:
    void AddLine(std::string_view line) {
        const std::string_view trimmed = TrimmedRightView(line);
        if (joined_.empty()) {
            if (trimmed.empty())
                return;
            joined_.assign(trimmed);
            afterBreak_ = trimmed == "\\n";
        } else if (trimmed.empty() || trimmed == "\\n") {
            joined_ += "\\n";
            afterBreak_ = true;
        } else if (IsSpaceOrTab(trimmed.front())) {
            joined_ += "\\n";
            joined_ += trimmed;
            afterBreak_ = false;
        } else {
            if (!afterBreak_)
                joined_ += ' ';
            joined_ += trimmed;
            afterBreak_ = false;
        }
    }
    // The quote so far, trimmed.
    std::string_view Joined() const { return TrimmedView(joined_); }
    // The next line starts the next quote.
    void Clear() {
        joined_.clear();
        afterBreak_ = false;
    }

  private:
    std::string joined_;
    bool afterBreak_ = false; // the last line of the quote was empty or a "\n" line
};

} // namespace

// ---------------------------------------------------------------------------------------------------------

BookStore::BookStore() = default;

BookStore::~BookStore() {
    Clear();
}

void BookStore::ResetHeader(const std::string &bookPath) {
    Clear();
    std::string rest = bookPath;
    std::string fileName;
    // Not quote-aware: a file name may hold '"'.
    const size_t slash = rest.rfind('/');
    fileName = slash == std::string::npos ? rest : rest.substr(slash + 1);
    name = fileName;
    description = "No meta info found in this quote file.";
    webAddress.clear();
    encoding = Encoding::Utf8;
}

bool BookStore::ParseBookHeader(const std::string &line) {
    std::string rest = line;
    std::string fields[5];
    for (std::string &field : fields) {
        if (!SplitOffToken(rest, field, '|'))
            field.clear();
        TrimWhitespace(field);
    }
    // fields[3], the web page's caption, is shown nowhere.
    name = fields[1];
    description = fields[2];
    webAddress = fields[4];
    return true;
}

void BookStore::Clear() {
    UnloadQuotes();
    count = 0;
}

void BookStore::UnloadQuotes() {
    quotes.clear();
    quotes.shrink_to_fit();
    text.clear();
    text.shrink_to_fit();
    fileBytes.Reset();
    fileOffset = 0;
    loaded = false;
}

void BookStore::SetLoaded(bool on) {
    if (on && !loaded)
        LoadBookFile(path, BookRead::Full);
    else if (!on && loaded)
        UnloadQuotes();
}

std::string BookStore::GetQuote(int i) {
    SetLoaded(true);
    if (loaded && i >= 0 && i < count && static_cast<size_t>(i) < quotes.size()) {
        const auto &[offset, length] = quotes[static_cast<size_t>(i)];
        return std::string(QuoteBase() + offset, length);
    }
    return "quotes could not be loaded (#" + std::to_string(i) + ").";
}

int BookStore::GetQuoteCount() {
    if (count == -1)
        LoadBookFile(path, BookRead::Count);
    return count;
}

bool BookStore::LoadBookFile(const std::string &bookPath, BookRead mode) {
    // Collections copied from Windows often carry an upper-case extension; the file mask already finds
    // them without regard to case, so they are read as what they are.
    if (GetLowerExtension(bookPath) == "xwqs")
        return LoadWikiQuotesFile(bookPath, mode);
    return LoadTextFile(bookPath, mode);
}

std::string BookStore::CheckBookFile(const std::string &filePath, FileStamp &stamp) {
    return CheckFile(filePath, stamp);
}

std::string BookStore::ReadBookBytes(const std::string &filePath, FileBytes &bytes, FileStamp &stamp,
                                     size_t padding) {
    bool whole = false;
    std::string why;
    // Binary bytes are the parser's to refuse.
    if (ReadFileBytes(filePath, 0, padding, bytes, whole, why, stamp) == ReadResult::Refused)
        return why;
    return {};
}

void BookStore::FailRead(const std::string &why) {
    description = why;
}

// ---------------------------------------------------------------------------------------------------------
// Quote files: read, decode, parse.

bool BookStore::LoadTextFile(const std::string &bookPath, BookRead mode) {
    ResetHeader(bookPath);
    const bool headerScan = mode == BookRead::HeaderScan;

    // Read.
    FileStamp stamp;
    FileBytes bytes = TakeReadAhead(bookPath, mode, stamp);
    bool whole = true;
    std::string why;
    ReadResult result = ReadResult::Ok;
    if (!bytes.data)
        result = ReadFileBytes(bookPath, headerScan ? kHeaderScanBytes : 0, 0, bytes, whole, why, stamp);
    if (result == ReadResult::Refused) {
        // An entry that is there but is no book to read keeps its path, so that every later read
        // (each refresh, each pick) finds the same reason instead of reading an empty path.
        struct stat entry {};
        if (::lstat(bookPath.c_str(), &entry) == 0)
            path = bookPath;
        FailRead(why);
        return false;
    }
    path = bookPath;
    if (result == ReadResult::NotText) {
        FailRead(kNotText);
        return false;
    }
    if (headerScan && !whole) {
        if (ScanHeaderInPart(bytes.View()))
            return EndHeaderScan();
        result = ReadFileBytes(bookPath, 0, 0, bytes, whole, why, stamp);
        if (result != ReadResult::Ok) {
            ResetHeader(bookPath);
            FailRead(result == ReadResult::NotText ? std::string(kNotText) : why);
            return false;
        }
    }

    // Decode.
    DecodedBook decoded = DecodeBookBytes(bytes.View());
    encoding = decoded.encoding;

    // Parse.
    ParseLines(decoded.Text(), mode);
    if (headerScan) {
        // The full read of an enabled book usually follows at once: a small book is not read twice.
        if (bytes.size <= kReadAheadBytes) {
            readAhead = std::move(bytes);
            readAheadPath = bookPath;
            readAheadStamp = stamp;
        }
        return EndHeaderScan();
    }
    // One quote a line keeps slices of the file as read (or as converted); blocks were joined into `text`.
    if (mode == BookRead::Full && text.empty() && !quotes.empty()) {
        if (encoding == Encoding::Utf8) {
            fileBytes = std::move(bytes);
            fileOffset = decoded.markBytes;
        } else {
            text = std::move(decoded.converted);
        }
    }
    bytes.Reset();
    decoded = {};
    return EndRead(mode);
}

FileBytes BookStore::TakeReadAhead(const std::string &bookPath, BookRead mode, FileStamp &stamp) {
    FileBytes ahead = std::move(readAhead);
    const bool samePath = readAheadPath == bookPath;
    ReleaseReadAhead();
    if (mode != BookRead::HeaderScan && ahead.data && samePath && StampFile(bookPath, stamp) &&
        stamp == readAheadStamp)
        return ahead;
    return {};
}

bool BookStore::ScanHeaderInPart(std::string_view part) {
    const size_t lastBreak = part.rfind('\n');
    if (lastBreak == std::string_view::npos)
        return false;
    // The encoding is the whole book's to tell: a part is decoded only for its header.
    return !ParseLines(DecodeBookBytes(part.substr(0, lastBreak + 1)).Text(), BookRead::HeaderScan);
}

bool BookStore::ParseLines(std::string_view file, BookRead mode) {
    const bool keep = mode == BookRead::Full;
    const bool headerScan = mode == BookRead::HeaderScan;
    bool block = false;
    BlockQuote current;
    // One quote a line records slices relative to the file's start; the file then becomes the blob.
    // Blocks append joined texts to the blob instead; a file never mixes the two.
    const char *base = file.data();

    count = 0;
    // One quote at most per line: a large book gets room for them all at once, not grown by doubling
    // (a book of short lines would otherwise take twice the room, and three times while it grows).
    // Counting the lines first costs a pass over the file, which a small book's few slices never repay.
    if (keep && file.size() >= kCountLinesFirstBytes)
        quotes.reserve(static_cast<size_t>(std::count(file.begin(), file.end(), '\n')) + 1);
    size_t pos = 0;
    while (pos < file.size()) {
        size_t end = file.find('\n', pos);
        const size_t next = end == std::string_view::npos ? file.size() : end + 1;
        if (end == std::string_view::npos)
            end = file.size();
        std::string_view line = file.substr(pos, end - pos);
        if (end < file.size() && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        pos = next;

        if (line.empty() && !block)
            continue;
        if (line.starts_with("//"))
            continue;
        if (IsSeparatorLine(line)) {
            if (!block) {
                // The whole file is in block layout, from its first line.
                block = true;
                count = 0;
                quotes.clear();
                text.clear();
                // The joined text is about as long as the file (its line ends become blanks or
                // two-character breaks).
                if (keep)
                    text.reserve(file.size());
                pos = 0;
                continue;
            }
            AddBlockQuote(current.Joined(), mode);
            current.Clear();
            continue;
        }
        if (count == 0 && IsHeaderLine(line)) {
            ParseBookHeader(std::string(line));
            if (headerScan)
                return false;
            continue;
        }
        if (headerScan && count >= 2)
            return false;
        if (block) {
            current.AddLine(line);
            continue;
        }
        ++count;
        if (keep)
            AddQuote(static_cast<size_t>(line.data() - base), line.size());
    }
    if (block)
        AddBlockQuote(current.Joined(), mode);
    return true;
}

void BookStore::AddBlockQuote(std::string_view joined, BookRead mode) {
    if (joined.empty())
        return;
    ++count;
    if (mode == BookRead::Full) {
        AddQuote(text.size(), joined.size());
        text += joined;
    }
}

bool BookStore::EndHeaderScan() {
    // The scan passed at most two quotes; the true count is read when it is asked for.
    UnloadQuotes();
    count = -1;
    return true;
}

bool BookStore::EndRead(BookRead mode) {
    const bool keep = mode == BookRead::Full;
    if (!keep)
        UnloadQuotes();
    // Joined blocks were given room for the whole file and quote slices room for one per line: what
    // is not used goes, now that the file's bytes are gone.
    if (text.capacity() > text.size() + text.size() / 4)
        text.shrink_to_fit();
    if (quotes.capacity() > quotes.size() + quotes.size() / 4)
        quotes.shrink_to_fit();
    loaded = keep;
    if (keep && count == 0) {
        KeepOwnQuote("No quotes found in file " + path + ".");
        count = 1;
    }
    return true;
}

void BookStore::KeepOwnQuote(const std::string &quote) {
    // Called only while no quote is a slice of the file (no quote from it, or a collection).
    AddQuote(text.size(), quote.size());
    text += quote;
}

bool BookStore::ExportToFile(const std::string &outPath, bool multiLine, const std::string &separator) {
    const bool wasLoaded = loaded;
    SetLoaded(true);
    // The whole export is made in memory (a book is at most kMaxBookFileBytes) and replaces the file
    // in one step: the file the user chose may be one of their own, which a failure half-way must not
    // leave cut short.
    std::string bytes;
    std::string chunk;
    for (int i = 0; i < count; ++i) {
        std::string quote = GetQuote(i);
        if (multiLine) {
            ReplaceAllOccurrences(quote, "\\r\\n", "\n", true);
            ReplaceAllOccurrences(quote, "\\r", "\n", true);
            ReplaceAllOccurrences(quote, "\\n", "\n", true);
        } else {
            ReplaceAllOccurrences(quote, "\r\n", "\\n", false);
            ReplaceAllOccurrences(quote, "\r", "\\n", false);
            ReplaceAllOccurrences(quote, "\n", "\\n", false);
        }
        quote += separator;
        // Books are exchanged with Windows editors: every line ends in CR LF.
        chunk.clear();
        for (char c : quote) {
            if (c == '\n')
                chunk += '\r';
            chunk += c;
        }
        if (encoding == Encoding::Windows1252) {
            // A character Windows-1252 cannot hold is written as '?'.
            std::string code;
            Utf8ToWindows1252(chunk, code);
            chunk = std::move(code);
        }
        bytes += chunk;
    }
    if (!wasLoaded)
        UnloadQuotes();
    return WriteFileAtomically(outPath, bytes);
}
