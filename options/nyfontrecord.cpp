#include "options/nyfontrecord.h"

#include <cstdint>

namespace {

// value * numerator / denominator rounded half away from zero, in 64 bits so it cannot overflow.
int MulDiv(int value, int numerator, int denominator) {
    const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
    const std::int64_t half = denominator / 2;
    const std::int64_t result =
        product >= 0 ? (product + half) / denominator : (product - half) / denominator;
    return static_cast<int>(result);
}

} // namespace

int NyFontRecord::Size() const {
    return -MulDiv(height, 72, kFontPixelsPerInch);
}

void NyFontRecord::SetSize(int points) {
    height = -MulDiv(points, kFontPixelsPerInch, 72);
}

bool SetFontProperty(NyFontRecord &font, std::string_view property, int number, const std::string &text) {
    if (property == "Charset")
        font.charset = number;
    else if (property == "Color")
        font.color = static_cast<NyColor>(number) & 0xFFFFFFu;
    else if (property == "Height")
        font.height = number;
    else if (property == "Name")
        font.name = text;
    else if (property == "Orientation")
        font.orientation = number;
    else if (property == "Pitch")
        font.pitch =
            (number == fpVariable || number == fpFixed) ? static_cast<NyFontPitch>(number) : fpDefault;
    else if (property == "Size")
        font.SetSize(number);
    else if (property == "Style")
        font.style = number & (fsBold | fsItalic | fsUnderline | fsStrikeOut);
    else
        return false;
    return true;
}

bool GetFontProperty(const NyFontRecord &font, std::string_view property, int &number, std::string &text) {
    number = 0;
    text.clear();
    if (property == "Charset")
        number = font.charset;
    else if (property == "Color")
        number = static_cast<int>(font.color);
    else if (property == "Height")
        number = font.height;
    else if (property == "Name")
        text = font.name;
    else if (property == "Orientation")
        number = font.orientation;
    else if (property == "Pitch")
        number = font.pitch;
    else if (property == "Size")
        number = font.Size();
    else if (property == "Style")
        number = font.style;
    else
        return false;
    return true;
}
