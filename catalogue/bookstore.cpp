// Quote files: reading, counting and exporting; see bookstore.h. WikiQuotes collections are read in
// bookstore_wikiquotes.cpp.
#include "catalogue/bookstore.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/nyutils_mini.h"

namespace {

constexpr std::string_view kHeaderKeywords[] = {"Mirelquote", "HvQuoteFile"};
// A header scan first reads this much: enough for a header and two quotes in nearly every book.
constexpr size_t kHeaderScanBytes = 4 * 1024;
// A book up to this size is read whole by its header scan and kept for the full read that follows.
constexpr size_t kReadAheadBytes = 256 * 1024;

bool IsHeaderLine(std::string_view line) {
    return std::any_of(std::begin(kHeaderKeywords), std::end(kHeaderKeywords),
                       [line](std::string_view k) { return line.starts_with(k); });
}

bool IsSeparatorLine(std::string_view line) {
    return line == "%" || line == "%%";
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

enum class ReadResult { Ok, CannotOpen, NotText };

// Why a file cannot serve as a book; shown as the book's description in the books page's info box.
std::string ReadFailure(ReadResult result, int error) {
    if (result == ReadResult::NotText)
        return "This file is not a text quote file (it holds binary data).";
    return "This book file could not be read (" + std::string(std::strerror(error ? error : EIO)) + ").";
}

// Reads up to `limit` bytes (all with limit 0). `whole` tells whether the file ended within them.
bool StampOf(const struct stat &st, FileStamp &stamp) {
    stamp.size = static_cast<int64_t>(st.st_size);
    stamp.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

// Up to `limit` bytes, or all with limit 0; a file no longer than kReadAheadBytes is always read whole.
// `whole` tells whether the file ended within the bytes read.
ReadResult ReadFileBytes(const std::string &path, size_t limit, FileBytes &bytes, bool &whole, int &error,
                         FileStamp &stamp) {
    bytes.Reset();
    whole = false;
    error = 0;
    // Non-blocking, so that a FIFO is refused by the check below instead of waiting for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return ReadResult::CannotOpen;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return ReadResult::CannotOpen;
    }
    StampOf(st, stamp);
    const auto size = static_cast<size_t>(st.st_size);
    const size_t want = limit > 0 && size > kReadAheadBytes ? std::min(limit, size) : size;
    bytes.data = std::make_unique_for_overwrite<char[]>(want);
    size_t got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd, bytes.data.get() + got, want - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            ::close(fd);
            bytes.Reset();
            return ReadResult::CannotOpen;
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

bool StampFile(const std::string &path, FileStamp &stamp) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && StampOf(st, stamp);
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
    linkText = "No url found for this quote file.";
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
    name = fields[1];
    description = fields[2];
    linkText = fields[3];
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
        LoadBookFile(path, true, true);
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
        LoadBookFile(path, false, true);
    return count;
}

bool BookStore::LoadBookFile(const std::string &bookPath, bool keepQuotes, bool countQuotes) {
    // Collections copied from Windows often carry an upper-case extension; the file mask already finds
    // them without regard to case, so they are read as what they are.
    if (GetLowerExtension(bookPath) == "xwqs")
        return LoadWikiQuotesFile(bookPath, keepQuotes, countQuotes);
    return LoadTextFile(bookPath, keepQuotes, countQuotes);
}

bool BookStore::ReadRegularFileBytes(const std::string &filePath, FileBytes &bytes) {
    bool whole = false;
    int error = 0;
    FileStamp stamp;
    return ReadFileBytes(filePath, 0, bytes, whole, error, stamp) != ReadResult::CannotOpen;
}

void BookStore::FailRead(const std::string &why) {
    description = why;
}

bool BookStore::LoadTextFile(const std::string &bookPath, bool keepQuotes, bool countQuotes) {
    // A read-ahead serves only the read that directly follows it.
    FileBytes ahead = std::move(readAhead);
    const std::string aheadPath = readAheadPath;
    ReleaseReadAhead();
    ResetHeader(bookPath);
    const bool headerScan = !keepQuotes && !countQuotes;
    FileBytes bytes;
    bool whole = false;
    int error = 0;
    FileStamp stamp;
    ReadResult result = ReadResult::Ok;
    if (!headerScan && ahead.data && aheadPath == bookPath && StampFile(bookPath, stamp) &&
        stamp == readAheadStamp) {
        bytes = std::move(ahead);
        whole = true;
    } else {
        result = ReadFileBytes(bookPath, headerScan ? kHeaderScanBytes : 0, bytes, whole, error, stamp);
    }
    if (result == ReadResult::CannotOpen) {
        FailRead(ReadFailure(result, error));
        return false;
    }
    path = bookPath;
    if (result == ReadResult::NotText) {
        FailRead(ReadFailure(result, error));
        return false;
    }

    bool done = false;
    if (headerScan && !whole) {
        // A long book: only whole lines of the part read count; the scan usually ends well within them.
        std::string_view part = bytes.View();
        const size_t lastBreak = part.rfind('\n');
        if (lastBreak != std::string_view::npos) {
            part = part.substr(0, lastBreak + 1);
            if (part.starts_with("\xEF\xBB\xBF"))
                part.remove_prefix(3);
            done = IsUtf8Text(part) ? !ReadLines(part, false, false, true)
                                    : !ReadLines(Windows1252ToUtf8(part), false, false, true);
        }
        if (!done) {
            result = ReadFileBytes(bookPath, 0, bytes, whole, error, stamp);
            if (result != ReadResult::Ok) {
                ResetHeader(bookPath);
                FailRead(ReadFailure(result, error));
                return false;
            }
        }
    }
    if (!done) {
        std::string_view raw = bytes.View();
        const size_t bom = raw.starts_with("\xEF\xBB\xBF") ? 3 : 0;
        raw.remove_prefix(bom);
        encoding = IsUtf8Text(raw) ? Encoding::Utf8 : Encoding::Windows1252;
        if (headerScan) {
            if (encoding == Encoding::Utf8)
                ReadLines(raw, false, false, true);
            else
                ReadLines(Windows1252ToUtf8(raw), false, false, true);
            // The full read of an enabled book usually follows at once: a small book is not read twice.
            if (bytes.size <= kReadAheadBytes) {
                readAhead = std::move(bytes);
                readAheadPath = bookPath;
                readAheadStamp = stamp;
            }
        } else if (encoding == Encoding::Utf8) {
            // One quote a line keeps slices of the file as read; blocks are joined into `text`.
            text.clear();
            ReadLines(raw, keepQuotes, countQuotes, false);
            if (keepQuotes && text.empty() && !quotes.empty()) {
                fileBytes = std::move(bytes);
                fileOffset = bom;
            }
        } else {
            std::string decoded = Windows1252ToUtf8(raw);
            text.clear();
            ReadLines(decoded, keepQuotes, countQuotes, false);
            if (keepQuotes && text.empty() && !quotes.empty())
                text = std::move(decoded);
        }
    }

    if (headerScan) {
        // The scan passed at most two quotes; the true count is read when it is asked for.
        UnloadQuotes();
        count = -1;
        return true;
    }
    if (!keepQuotes)
        UnloadQuotes();
    loaded = keepQuotes;
    if (keepQuotes && count == 0) {
        KeepOwnQuote("No quotes found in file " + bookPath + ".");
        count = 1;
    }
    return true;
}

void BookStore::KeepOwnQuote(const std::string &quote) {
    // Called only while no quote is a slice of the file (no quote from it, or a collection).
    quotes.emplace_back(text.size(), quote.size());
    text += quote;
}

bool BookStore::ReadLines(std::string_view file, bool keepQuotes, bool countQuotes, bool headerScan) {
    const bool joining = keepQuotes || countQuotes || headerScan;
    bool block = false;
    std::string current;
    bool afterBreak = false; // the previous line of the quote was empty or a "\n" line
    // One quote a line records slices relative to the file's start; the file then becomes the blob.
    // Blocks append joined texts to the blob instead; a file never mixes the two.
    const char *base = file.data();

    auto complete = [&] {
        std::string_view quote = TrimRight(current);
        while (!quote.empty() && IsBlank(quote.front()))
            quote.remove_prefix(1);
        if (!quote.empty()) {
            ++count;
            if (keepQuotes) {
                quotes.emplace_back(text.size(), quote.size());
                text += quote;
            }
        }
        current.clear();
        afterBreak = false;
    };

    count = 0;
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
                pos = 0;
                continue;
            }
            complete();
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
            if (!joining)
                continue;
            const std::string_view trimmed = TrimRight(line);
            if (current.empty()) {
                if (trimmed.empty())
                    continue;
                current.assign(trimmed);
                afterBreak = trimmed == "\\n";
            } else if (trimmed.empty() || trimmed == "\\n") {
                current += "\\n";
                afterBreak = true;
            } else if (trimmed.front() == ' ' || trimmed.front() == '\t') {
                current += "\\n";
                current += trimmed;
                afterBreak = false;
            } else {
                if (!afterBreak)
                    current += ' ';
                current += trimmed;
                afterBreak = false;
            }
            continue;
        }
        ++count;
        if (keepQuotes)
            quotes.emplace_back(static_cast<size_t>(line.data() - base), line.size());
    }
    if (block)
        complete();
    return true;
}

bool BookStore::ExportToFile(const std::string &outPath, bool multiLine, const std::string &separator) {
    const bool wasLoaded = loaded;
    SetLoaded(true);
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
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
            std::string bytes;
            Utf8ToWindows1252(chunk, bytes);
            chunk = std::move(bytes);
        }
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    out.close();
    if (!wasLoaded)
        UnloadQuotes();
    return static_cast<bool>(out);
}
