// How a text panel picks its font size: the largest size of the step ladder (two less from 18 up, one less
// below, down to 7) at which the laid-out block fits inside the panel's margins with room to spare, and
// at which no word is broken across lines; the block is then centred (raised a little on tall panels).
// The sizes too big for the panel are found by bisection, so a long text costs a few layouts, not one
// per size.
//
// A fit that has laid out for kFitTimeBudget settles for the best size found so far (the largest known
// to fit, else the smallest), laid out once more to be shown: a text whose every layout is slow still
// costs the screen a bounded time. The budget counts from the end of the first layout, whose one-time
// costs (the first use of a font, reading the font list) say nothing about the text, and in the GUI
// thread's own processor time, so a machine busy with other work does not make the text smaller.
//
// The maths is kept apart from any text engine: a layout engine only has to report, for one text at one
// size and wrap width, the laid-out lines and a few metrics (NyTextLines). The panel hands in the same
// engine it later draws with, so what is measured is what is shown. Pure; GUI thread or any thread.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/nybuildslowdown.h"

// The smallest size the shrink loop produces; a start size at or below it is never lowered.
inline constexpr int kSmallestFitFontSize = 7;
// Above this size the word-break test may still call a text too big.
inline constexpr int kWordTestMinFontSize = 10;
// Panels higher than this show their text raised above the centre.
inline constexpr int kRaiseAboveHeight = 800;
inline constexpr int kTallPanelRaisePercent = 33;
// Height kept free below the text block while fitting.
inline constexpr int kFitHeightReserve = 20;
inline constexpr int kFitMinWidth = 30;
// The most characters a text panel shows.
inline constexpr int kQuoteMaxChars = 63000;
// How long one fit may spend laying out before it takes the best size found so far. A screen must be
// up within 200 ms; an ordinary quote fits in a few milliseconds. Grown in the checked build, whose
// layouts are many times slower.
inline constexpr std::chrono::milliseconds kFitTimeBudget{80 * kWorkSlowdown};

// Where a fit reads the time (tests give their own); empty: the calling thread's processor time.
using NyFitClock = std::function<std::chrono::steady_clock::time_point()>;

// What a layout engine reports for one text laid out at one size and wrap width.
struct NyTextLines {
    std::vector<std::string> lines; // the laid-out line texts, UTF-8, without their line-break marks
    int maxLineWidth = 0;           // the widest line, in pixels
    int charHeight = 0;             // height of one line (ascent + descent)
    int externalLeading = 0;        // space between two lines
    int edgeWidth = 0;              // room the engine keeps free around the text, both sides together
    int edgeHeight = 0;
    int requestedHeight = 0; // the height the engine itself asks for the block; 0 when it asks none
};

class NyTextMeasurer {
  public:
    virtual ~NyTextMeasurer() = default;
    // Lays `text` out at `fontSize` points, wrapped to an area `areaWidth` pixels wide (the engine's
    // edge included).
    virtual NyTextLines LayOut(const std::string &text, int fontSize, int areaWidth) = 0;
};

struct NyMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The panel's client size and the margins of the text area inside it.
struct NyFitArea {
    int clientWidth = 0;
    int clientHeight = 0;
    NyMargins margins;

    int TextWidth() const { return clientWidth - margins.left - margins.right; }
};

struct NyMeasure {
    bool tooBig = false;
    int heightNeeded = 0; // margins + text block
    int widthNeeded = 0;  // margins + widest line, at least kFitMinWidth
};

struct NyFitResult {
    int fontSize = 0;
    int heightNeeded = 0; // from the last measurement
    int widthNeeded = 0;
    int requestedHeight = 0;
    int topMarginIncrease = 0; // added to the top margin to centre the block
};

// Margins of the text area: a fifteenth of the panel's width left and right, of its height top and bottom.
NyMargins QuoteMargins(int width, int height);
// 33 for a panel higher than 800 pixels, else 0.
int RaisePercentForHeight(int height);

// "\r\n" and a lone '\r' become '\n', so that a CR LF pair is one line break.
std::string NormaliseLineBreaks(std::string_view text);
// At most kQuoteMaxChars characters; a multi-byte character is never cut.
std::string LimitQuoteText(std::string_view text);

// The longest run of bytes that are neither a space nor below 27 as a signed byte. Every byte of a
// multi-byte UTF-8 character is >= 128 and so ends a word: "déjà" is two words of length 1.
int LongestWordLength(std::string_view text);
// Characters, not bytes.
int Utf8Length(std::string_view text);

// The next size of the shrink loop: 2 less from 18 up, else 1 less.
int NextSmallerFontSize(int size);
// `percent` > 0 scales the size (truncated), never below 7; otherwise the size is kept.
int ScaleFontSizePercent(int size, int percent);
// How far the top margin grows to centre a block of `heightNeeded` (margins included) in a panel of
// `clientHeight`: half the spare height, less `raisePercent` of it; 0 when there is no spare pixel or
// the percent is outside 0..100.
int CentringTopIncrease(int clientHeight, int heightNeeded, int raisePercent);

// Measures laid-out text against the area. With `checkWords`, a text whose lines are hardly longer
// than its longest word is too big above size 10; once that word stands whole on a line, `checkWords`
// is switched off so the next, smaller size is the last the test asks for.
NyMeasure MeasureText(const NyFitArea &area, const NyTextLines &layout, int requestedHeight,
                      const std::string &text, int fontSize, bool &checkWords);

// Lowers the size from `startSize` until the text fits (or the size is 7 or less), applies
// `fontSizePercent`, and with `centre` computes the top margin increase. Past kFitTimeBudget by `clock`,
// the best size found so far.
NyFitResult ShrinkToFit(NyTextMeasurer &engine, const NyFitArea &area, const std::string &text, int startSize,
                        int fontSizePercent, bool centre, int raisePercent, const NyFitClock &clock = {});

// Points (at 96 pixels per inch, as the option fonts are kept) to a pixel height, rounded; at least 1.
int FontPixelsForSize(int size);
