// The shown form of quote texts; see quotetext.h.
#include "catalogue/quotetext.h"

#include "foundation/nyutils_mini.h"

std::string UnescapeQuoteText(std::string text) {
    // The order matters: the doubled backslashes are halved last, so "\\n" written in a book shows as
    // a backslash and an n instead of a line break.
    ReplaceAllOccurrences(text, "\\n", "\r\n", true);
    ReplaceAllOccurrences(text, "\\t", "   ", true);
    ReplaceAllOccurrences(text, "\\\\", "\\", false);
    return text;
}
