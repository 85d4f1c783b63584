// Text utilities on standard strings: the quote-aware token splitter that parses every list of the
// system ('|' folder and mask lists, ',' directive lines, key=value lines, field-file lines, meta-quote
// arguments), trims, ASCII case, paths as text, number formatting and the quote-text clean-up.
//
// Text is UTF-8 in std::string. Everything here works on bytes and leaves bytes >= 128 alone, so
// multi-byte characters pass through untouched. Pure functions; safe on any thread.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

#include "foundation/nychars.h"

using NyStrSetT = std::set<std::string>;
using NyStrStrMapT = std::map<std::string, std::string>;
using NyStrStrMMapT = std::multimap<std::string, std::string>;

// Trims space, tab, CR and LF at both ends (IsWhitespace; TrimmedView, LowerAscii and the other
// character classes are in nychars.h).
void TrimWhitespace(std::string &text);
inline void TrimWhite(std::string &text) { TrimWhitespace(text); }
void TrimWhitespaceRight(std::string &text);

// A double quote toggles quoting; a delimiter inside quotes does not split. Quotes are kept.
// Returns false only for an empty text; callers loop while it returns true.
bool SplitOffToken(std::string &text, std::string &token, char delim);
// The same on a view that moves forward through the text, for loops over long lists: cutting a
// string copies its rest at every token, which makes such a loop quadratic.
bool SplitOffToken(std::string_view &text, std::string &token, char delim);
void SplitOffLastToken(std::string &text, std::string &token, char delim);
// An empty delimiter never matches: the whole text is the token.
bool SplitOffTokenAtString(std::string &text, std::string &token, std::string_view delim);

long StringToLong(const char *text);
inline long StringToLong(const std::string &text) { return StringToLong(text.c_str()); }
std::string LongToString(long value);
std::string IntToZeroPadded(int value, int width);

// An empty find text is no match: the text is left as it is. A result that would pass `maxBytes` is cut
// there (never inside a UTF-8 character) and no more is replaced: false then, else true.
bool ReplaceAllOccurrences(std::string &text, std::string_view find, std::string_view repl, bool skipEscaped,
                           size_t maxBytes = std::string::npos);
// Keeps at most `maxBytes` bytes of the text, never cutting a UTF-8 character; false when it cut.
bool CutUtf8Text(std::string &text, size_t maxBytes);
void RemoveTrailingSlash(std::string &text);
std::string CleanupHtmlText(std::string text);

// Splits at the last '/' and the file part at its last '.'. Not quote-aware: file names may hold '"'.
void SplitPath(const std::string &path, std::string &folder, std::string &name, std::string &ext);
std::string GetLowerExtension(const std::string &path);

bool EndsWithNoCase(std::string_view text, std::string_view suffix);
bool IsPathInList(const std::string &list, const std::string &path);

// Text files: UTF-8 when valid (a leading byte-order mark is dropped), otherwise Windows-1252.
bool IsValidUtf8(std::string_view bytes);
std::string Windows1252ToUtf8(std::string_view bytes);
// The way back: false when some character has no Windows-1252 byte (it is written as '?').
bool Utf8ToWindows1252(std::string_view utf8, std::string &out);
std::string DecodeTextFileBytes(std::string bytes);

// The debug trace: every insertion compiles to nothing.
struct NyDebugStreamT {};
extern NyDebugStreamT NyDebugStream;
template <typename T> inline NyDebugStreamT &operator<<(NyDebugStreamT &s, const T &) { return s; }
