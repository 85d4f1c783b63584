// The font a font label of the options dialog holds: the quote fonts the text panels draw with and the
// date font. Kept as plain data in the class library's terms (height in pixels, size in points, colour,
// character set, pitch, orientation) so that the saved settings keep every property exactly and the
// record can be tested without a display. Conversion to a QFont lives with the label widget.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// 0xRRGGBB.
using NyColor = std::uint32_t;
inline constexpr NyColor clBlack = 0x000000;
inline constexpr NyColor clWhite = 0xFFFFFF;
inline constexpr NyColor clRed = 0xFF0000;
inline constexpr NyColor clGreen = 0x008000;
inline constexpr NyColor clGray = 0x808080;

inline constexpr int DEFAULT_CHARSET = 1;

// Style bits, combined with '|'.
inline constexpr int fsBold = 1;
inline constexpr int fsItalic = 2;
inline constexpr int fsUnderline = 4;
inline constexpr int fsStrikeOut = 8;

enum NyFontPitch { fpDefault = 0, fpVariable = 1, fpFixed = 2 };

// Size and height are one value seen two ways, as in the class library: sizes convert at this
// resolution whatever the screen, so a saved size always gives back the saved height.
inline constexpr int kFontPixelsPerInch = 96;

struct NyFontRecord {
    std::string name;
    // Negative: the character height in pixels (what a point size converts to); positive: the cell
    // height including the internal leading; 0: the platform's default size.
    int height = 0;
    int style = 0;
    NyColor color = clBlack;
    int charset = DEFAULT_CHARSET;
    NyFontPitch pitch = fpDefault;
    int orientation = 0; // tenths of a degree

    // -height * 72 / 96, rounded: negative for a cell height.
    int Size() const;
    void SetSize(int points);

    bool operator==(const NyFontRecord &) const = default;
};

// Reads and writes one saved font property ("Charset", "Color", "Height", "Name", "Orientation",
// "Pitch", "Size", "Style"); numbers go through `number`, the name through `text`. Answers false for an
// unknown property and leaves the record alone.
bool SetFontProperty(NyFontRecord &font, std::string_view property, int number, const std::string &text);
bool GetFontProperty(const NyFontRecord &font, std::string_view property, int &number, std::string &text);
