// The string toolbox shared by the catalogue, the word index, the field files, the configuration
// folder, the update check and the meta-quote processor. The quote-aware splitter here is the one
// parser of every list in the system, so its rules (trimmed tokens, quotes kept, no empty last
// token) are relied on everywhere.
//
// Byte-level throughout: only ASCII bytes are ever compared or changed, so UTF-8 sequences pass
// through intact. Pure functions, no state; safe on any thread.

#include "foundation/nyutils_mini.h"

#include <algorithm>
#include <iterator>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "foundation/nyutils_win.h"

NyDebugStreamT NyDebugStream;

namespace {

// Cuts text at index i of a delimiter of length delimLen into a trimmed token before it and a
// trimmed remainder after it.
void CutAt(std::string &text, std::string &token, size_t i, size_t delimLen) {
    token = TrimmedView(std::string_view(text).substr(0, i));
    text = std::string(TrimmedView(std::string_view(text).substr(i + delimLen)));
}

void TakeWhole(std::string &text, std::string &token) {
    token = TrimmedView(text);
    text.clear();
}

// The last-token split, with or without quote toggling. Paths from the file system are split
// without it: a file name may hold a double quote.
void SplitOffLastTokenImpl(std::string &text, std::string &token, char delim, bool quoteAware) {
    if (text.empty()) {
        token.clear();
        return;
    }
    bool inQuotes = false;
    for (size_t i = text.size(); i-- > 0;) {
        const char c = text[i];
        if (quoteAware && c == '"') {
            inQuotes = !inQuotes;
        } else if (c == delim && !inQuotes) {
            token = TrimmedView(std::string_view(text).substr(i + 1));
            text = std::string(TrimmedView(std::string_view(text).substr(0, i)));
            return;
        }
    }
    TakeWhole(text, token);
}

std::string NormalizedLowerFolder(const std::string &path) {
    std::string s = LowerAscii(path);
    NormalizeFolderPath(s);
    return s;
}

void AppendUtf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 bytes 0x80..0x9F. The five bytes the code page leaves undefined map to the C1
// control of the same value, as the platform converters do.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

void TrimWhitespace(std::string &text) {
    text = std::string(TrimmedView(text));
}

void TrimWhitespaceRight(std::string &text) {
    text.resize(TrimmedRightView(text).size());
}

bool SplitOffToken(std::string &text, std::string &token, char delim) {
    std::string_view rest = text;
    const bool found = SplitOffToken(rest, token, delim);
    text = std::string(rest);
    return found;
}

bool SplitOffToken(std::string_view &text, std::string &token, char delim) {
    if (text.empty()) {
        token.clear();
        return false;
    }
    bool inQuotes = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == delim && !inQuotes) {
            token.assign(TrimmedView(text.substr(0, i)));
            text = TrimmedView(text.substr(i + 1));
            return true;
        }
    }
    token.assign(TrimmedView(text));
    text = std::string_view();
    return true;
}

void SplitOffLastToken(std::string &text, std::string &token, char delim) {
    SplitOffLastTokenImpl(text, token, delim, true);
}

bool SplitOffTokenAtString(std::string &text, std::string &token, std::string_view delim) {
    if (text.empty()) {
        token.clear();
        return false;
    }
    const size_t m = delim.size();
    bool inQuotes = false;
    for (size_t i = 0; m > 0 && i + m <= text.size(); ++i) {
        if (text[i] == '"') {
            inQuotes = !inQuotes;
        } else if (!inQuotes && text.compare(i, m, delim) == 0) {
            CutAt(text, token, i, m);
            return true;
        }
    }
    TakeWhole(text, token);
    return true;
}

// Callers hold 32-bit values only; anything beyond the 32-bit range is clamped to its ends.
long StringToLong(const char *text) {
    if (!text)
        return 0;
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    constexpr int64_t kLimit = int64_t(INT32_MAX) + 1;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value < kLimit)
            value = value * 10 + (*p - '0');
    }
    if (negative)
        return static_cast<long>(-std::min(value, kLimit));
    return static_cast<long>(std::min<int64_t>(value, INT32_MAX));
}

std::string LongToString(long value) {
    return std::to_string(value);
}

std::string IntToZeroPadded(int value, int width) {
    const int n = std::snprintf(nullptr, 0, "%0*d", width, value);
    if (n <= 0)
        return std::to_string(value);
    std::string s(static_cast<size_t>(n), '\0');
    std::snprintf(s.data(), s.size() + 1, "%0*d", width, value);
    return s;
}

bool ReplaceAllOccurrences(std::string &text, std::string_view find, std::string_view repl, bool skipEscaped,
                           size_t maxBytes) {
    if (find.empty())
        return CutUtf8Text(text, maxBytes);
    size_t pos = text.find(find);
    if (pos == std::string::npos)
        return CutUtf8Text(text, maxBytes);
    // Built in a second text: replacing in place moves the whole rest of the text at every match, so a
    // long text full of matches cost the square of its length (minutes for a few megabytes).
    std::string out;
    out.reserve(std::min(text.size(), maxBytes));
    size_t from = 0;
    for (; pos != std::string::npos; pos = text.find(find, pos)) {
        out.append(text, from, pos - from);
        // An escaped backslash ("\\n" when looking for "\n") is left as it is. The text before the
        // match is the text as replaced so far, as if the replacements had been made in place.
        if (skipEscaped && find[0] == '\\' && !out.empty() && out.back() == '\\') {
            out += text[pos];
            from = ++pos;
            continue;
        }
        // Stops as soon as the bound is passed: a text full of matches cannot grow without end.
        if (out.size() > maxBytes)
            break;
        out += repl;
        pos += find.size();
        from = pos;
    }
    // One byte past the bound is enough to tell that the text was cut.
    if (out.size() <= maxBytes)
        out.append(text, from, maxBytes == std::string::npos ? std::string::npos : maxBytes - out.size() + 1);
    text = std::move(out);
    return CutUtf8Text(text, maxBytes);
}

bool CutUtf8Text(std::string &text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return true;
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    return false;
}

void RemoveTrailingSlash(std::string &text) {
    if (text.size() > 1 && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
}

// The order matters: line-break tags go before "&lt;"/"&gt;", so an escaped tag stays a tag.
std::string CleanupHtmlText(std::string text) {
    static const std::pair<std::string_view, std::string_view> kReplacements[] = {
        {"&quot;", "\""},        {"\xE2\x80\x99", "'"}, // U+2019 right single quotation mark
        {"\xE2\x80\xA6", "..."},                        // U+2026 horizontal ellipsis
        {"\xE2\x80\x94", "--"},                         // U+2014 em dash
        {"\xE2\x80\x93", "--"},                         // U+2013 en dash
        {"<br/>", "\n"},         {"<BR/>", "\n"},       {"<br />", "\n"},
        {"<BR />", "\n"},        {"&lt;", "<"},         {"&gt;", ">"},
    };
    for (const auto &[find, repl] : kReplacements)
        ReplaceAllOccurrences(text, find, repl, false);
    return text;
}

void SplitPath(const std::string &path, std::string &folder, std::string &name, std::string &ext) {
    folder = path;
    SplitOffLastTokenImpl(folder, name, '/', false);
    SplitOffLastTokenImpl(name, ext, '.', false);
    if (name.empty()) {
        name = ext;
        ext.clear();
    }
}

// The last '.' of the whole path counts, also one in a folder name.
std::string GetLowerExtension(const std::string &path) {
    std::string rest = path;
    std::string ext;
    SplitOffLastTokenImpl(rest, ext, '.', false);
    return LowerAscii(ext);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() <= suffix.size())
        return false;
    return LowerAscii(text.substr(text.size() - suffix.size())) == suffix;
}

bool IsPathInList(const std::string &list, const std::string &path) {
    if (list.empty())
        return false;
    const std::string wanted = NormalizedLowerFolder(path);
    std::string rest = list;
    std::string item;
    while (SplitOffToken(rest, item, '|')) {
        if (NormalizedLowerFolder(item) == wanted)
            return true;
    }
    return false;
}

bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0)
                lo = 0xA0; // no overlong forms
            else if (b == 0xED)
                hi = 0x9F; // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F; // nothing above U+10FFFF
        } else {
            return false;
        }
        if (n - i < len)
            return false;
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        if (second < lo || second > hi)
            return false;
        for (size_t k = 2; k < len; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if (c < 0x80 || c > 0xBF)
                return false;
        }
        i += len;
    }
    return true;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F)
            AppendUtf8(out, kCp1252High[b - 0x80]);
        else
            AppendUtf8(out, b);
    }
    return out;
}

bool Utf8ToWindows1252(std::string_view utf8, std::string &out) {
    out.clear();
    out.reserve(utf8.size());
    bool fits = true;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        const size_t len = std::min<size_t>(b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1, utf8.size() - i);
        const auto next = [&](size_t k) { return static_cast<unsigned>(utf8[i + k]) & 0x3Fu; };
        unsigned cp = 0; // 0: no character Windows-1252 can hold
        if (len == 2)
            cp = ((b & 0x1Fu) << 6) | next(1);
        else if (len == 3)
            cp = ((b & 0x0Fu) << 12) | (next(1) << 6) | next(2);
        i += len;
        if (len == 2 && cp >= 0xA0 && cp <= 0xFF) {
            out += static_cast<char>(cp);
            continue;
        }
        const auto *found = cp ? std::find(std::begin(kCp1252High), std::end(kCp1252High), cp) : std::end(kCp1252High);
        if (found == std::end(kCp1252High)) {
            out += '?';
            fits = false;
        } else {
            out += static_cast<char>(0x80 + (found - std::begin(kCp1252High)));
        }
    }
    return fits;
}

std::string DecodeTextFileBytes(std::string bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.erase(0, 3);
    if (IsValidUtf8(bytes))
        return bytes;
    return Windows1252ToUtf8(bytes);
}
