// Quote texts keep their escapes as written in the book files; they are turned into real characters
// only at the moment a text is shown, so a book read back or exported keeps its escapes intact.
// Pure function; safe on any thread.
#pragma once

#include <string>

// The shown form of a quote: backspace overstrike is shown as its letters (DropOverstrike); "\n" becomes
// CR LF and "\t" three spaces, except where the backslash follows another backslash; then every pair
// of backslashes becomes one. Left to right, each replacement resuming after the text it inserted.
std::string UnescapeQuoteText(std::string text);

// Fortune files (and nroff's output) underline and embolden by backspace overstrike: "_\bn" is an
// underlined n, "n\bn" a bold one. Shown as a terminal shows them: the letter. Of the two characters
// around a backspace the one after it stays, unless that is the underscore of an underline written
// the other way round ("n\b_"). A backspace with nothing before it is dropped.
std::string DropOverstrike(std::string text);
