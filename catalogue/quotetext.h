// Quote texts keep their escapes as written in the book files; they are turned into real characters
// only at the moment a text is shown, so a book read back or exported keeps its escapes intact.
// Pure function; safe on any thread.
#pragma once

#include <string>

// The shown form of a quote: "\n" becomes CR LF and "\t" three spaces, except where the backslash
// follows another backslash; then every pair of backslashes becomes one. Left to right, each
// replacement resuming after the text it inserted.
std::string UnescapeQuoteText(std::string text);
