// The shown form of quote texts; see quotetext.h.
#include "catalogue/quotetext.h"

#include "foundation/nyutils_mini.h"

namespace {

// The length of the UTF-8 character that ends at `end` (its last byte is end - 1).
size_t LastCharacterLength(const std::string &text, size_t end) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4)
        --start;
    return end - start;
}

} // namespace

std::string DropOverstrike(std::string text) {
    if (text.find('\b') == std::string::npos)
        return text;
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\b') {
            shown += text[i];
            continue;
        }
        if (shown.empty())
            continue;
        if (i + 1 < text.size() && text[i + 1] == '_') {
            ++i; // "n\b_": the letter before stays
            continue;
        }
        shown.resize(shown.size() - LastCharacterLength(shown, shown.size()));
    }
    return shown;
}

std::string UnescapeQuoteText(std::string text) {
    text = DropOverstrike(std::move(text));
    // The order matters: the doubled backslashes are halved last, so "\\n" written in a book shows as
    // a backslash and an n instead of a line break.
    ReplaceAllOccurrences(text, "\\n", "\r\n", true);
    ReplaceAllOccurrences(text, "\\t", "   ", true);
    ReplaceAllOccurrences(text, "\\\\", "\\", false);
    return text;
}
