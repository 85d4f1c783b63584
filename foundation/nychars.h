// Character classes, ASCII case and trimming, for every reader of text in the system. Each class is named for
// exactly the bytes it holds, so a reader's choice is visible where it is made: a settings value keeps
// a CR that a quote-file line drops, and neither takes a form feed or vertical tab for a blank.
//
// Byte-level: only ASCII bytes belong to a class, so UTF-8 sequences are never cut. Header only and
// free of any other part of the system, so the lowest layers (INI files, pictures) use it too. Pure;
// safe on any thread.
#pragma once

#include <string>
#include <string_view>

// Blanks inside a line of a settings file: space and tab only. A CR is part of a value there.
constexpr bool IsSpaceOrTab(char c) {
    return c == ' ' || c == '\t';
}

// Blanks of a line split at LF: space, tab and the CR a CR LF line end leaves behind (INI files,
// pronouncing dictionaries).
constexpr bool IsSpaceTabOrCr(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The white space of text files: space, tab, CR and LF (not other control bytes: see IsControlOrSpace
// for the class library's wider set).
constexpr bool IsWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// What the class library's trim removes: every byte from 0 to 32, the control bytes and space.
constexpr bool IsControlOrSpace(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

using NyCharClass = bool (*)(char);

// The text without the bytes of the class at either end; space, tab, CR and LF by default.
constexpr std::string_view TrimmedView(std::string_view text, NyCharClass blank = IsWhitespace) {
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The same at the end only.
constexpr std::string_view TrimmedRightView(std::string_view text, NyCharClass blank = IsWhitespace) {
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only A..Z change.
constexpr char LowerAsciiChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only a..z change.
constexpr char UpperAsciiChar(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Only A..Z change.
inline std::string LowerAscii(std::string_view text) {
    std::string s(text);
    for (char &c : s)
        c = LowerAsciiChar(c);
    return s;
}

// Equal but for the case of A..Z.
constexpr bool EqualsNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAsciiChar(a[i]) != LowerAsciiChar(b[i]))
            return false;
    return true;
}
