// Which characters the installed fonts can draw, so that a text panel hands Qt only text it can lay
// out without a long search.
//
// Qt looks for a font for every script of a text at every font size it lays the text out at. For a
// script that must be shaped through OpenType tables (Syriac, Thaana, the Indic scripts, Sinhala,
// Khmer, N'Ko) and that no installed font supports, it loads every installed family in turn, finds no
// tables, and drops it again: 25 to 35 ms a script at each size, and the fit lays a text out at several
// sizes, so a 4 KB quote of characters from across Unicode took one to two seconds a screen. A
// character that no font has at all is shown as an empty box either way; it still costs a fallback
// search for its script at each size. The text panel shows such characters as U+25A1 WHITE SQUARE,
// a box that ordinary fonts have, and the searches never start.
//
// What the fonts hold is read once a process from fontconfig, the font list Qt itself reads: the
// union of every font's characters (about 3 ms with 150 fonts). GUI thread.
#pragma once

#include <functional>
#include <string>

#include <QString>

// What a text panel shows in place of a character that no font can draw.
inline constexpr char32_t kUndrawableStandIn = U'\u25A1';

class NyFontCoverage {
  public:
    // inAnyFont: some installed font has the character. writingSystemHasFont: some installed family
    // supports the writing system (a QFontDatabase::WritingSystem).
    NyFontCoverage(std::function<bool(char32_t)> inAnyFont, std::function<bool(int)> writingSystemHasFont);

    // False for a character that Qt would show as an empty box: one that no font has, or one of a
    // script that needs OpenType shaping when no family supports that script. ASCII, spaces, line
    // and paragraph separators, control and format characters (joiners, direction marks) always
    // count as drawable: they shape the layout, not its ink.
    bool CanDraw(char32_t c) const;

    // `text` with every character that cannot be drawn replaced by kUndrawableStandIn.
    QString Drawable(const QString &text) const;

    // The process's own fonts.
    static const NyFontCoverage &System();

  private:
    std::function<bool(char32_t)> inAnyFont_;
    std::function<bool(int)> writingSystemHasFont_;
};

// Whether some font of a fontconfig configuration has a character: the configuration file given (tests),
// or the process's current one when it is empty. The font list is read once, on first use.
std::function<bool(char32_t)> FontconfigHasCharacter(const std::string &configFile = {});
