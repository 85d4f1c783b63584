#include "scene/textfit.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <time.h>

namespace {

// The calling thread's processor time, on the steady clock's scale.
std::chrono::steady_clock::time_point ThreadProcessorTime() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::steady_clock::time_point(std::chrono::seconds(t.tv_sec) +
                                                 std::chrono::nanoseconds(t.tv_nsec));
}

bool IsUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

NyMargins QuoteMargins(int width, int height) {
    const int side = width / 15;
    const int edge = height / 15;
    return {side, edge, side, edge};
}

int RaisePercentForHeight(int height) {
    return height > kRaiseAboveHeight ? kTallPanelRaisePercent : 0;
}

std::string NormaliseLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    return out;
}

std::string LimitQuoteText(std::string_view text) {
    int chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsUtf8Continuation(text[i]))
            continue;
        if (++chars > kQuoteMaxChars)
            return std::string(text.substr(0, i));
    }
    return std::string(text);
}

int LongestWordLength(std::string_view text) {
    int longest = 0;
    int run = 0;
    for (char c : text) {
        if (c == ' ' || static_cast<signed char>(c) < 27) {
            run = 0;
            continue;
        }
        longest = std::max(longest, ++run);
    }
    return longest;
}

int Utf8Length(std::string_view text) {
    return static_cast<int>(
        std::count_if(text.begin(), text.end(), [](char c) { return !IsUtf8Continuation(c); }));
}

int NextSmallerFontSize(int size) {
    return size >= 18 ? size - 2 : size - 1;
}

int ScaleFontSizePercent(int size, int percent) {
    if (percent <= 0)
        return size;
    // Widened so that a large percent of a large size cannot overflow.
    const long long scaled = static_cast<long long>(percent) * size / 100;
    return scaled < kSmallestFitFontSize ? kSmallestFitFontSize : static_cast<int>(scaled);
}

int CentringTopIncrease(int clientHeight, int heightNeeded, int raisePercent) {
    const int spare = (clientHeight - heightNeeded) / 2;
    if (spare < 1 || raisePercent < 0 || raisePercent > 100)
        return 0;
    return spare - spare * raisePercent / 100;
}

NyMeasure MeasureText(const NyFitArea &area, const NyTextLines &layout, int requestedHeight,
                      const std::string &text, int fontSize, bool &checkWords) {
    int h = kFitHeightReserve + (area.margins.top + area.margins.bottom);
    int w = area.margins.left + area.margins.right;

    const int n = static_cast<int>(layout.lines.size());
    int textH = n * layout.charHeight + (n - 1) * layout.externalLeading + layout.edgeHeight;
    if (requestedHeight > textH)
        textH = requestedHeight;
    h += textH;
    w += layout.maxLineWidth + layout.edgeWidth;
    if (w < kFitMinWidth)
        w = kFitMinWidth;

    NyMeasure result;
    result.heightNeeded = h - kFitHeightReserve;
    result.widthNeeded = w;
    if (area.clientHeight < h || area.clientWidth < w) {
        result.tooBig = true;
        return result;
    }
    if (!checkWords)
        return result;

    // Lines hardly longer than the longest word mean a word is broken, or words stand nearly one to a
    // line: a smaller size reads better.
    const int longest = LongestWordLength(text);
    int maxLineWord = 0;
    int maxLineLen = 0;
    for (const std::string &line : layout.lines) {
        maxLineWord = std::max(maxLineWord, LongestWordLength(line));
        maxLineLen = std::max(maxLineLen, Utf8Length(line));
    }
    if (maxLineWord < longest + 5 && maxLineLen < longest + 8 && fontSize > kWordTestMinFontSize) {
        result.tooBig = true;
        if (maxLineWord >= longest)
            checkWords = false;
    }
    return result;
}

NyFitResult ShrinkToFit(NyTextMeasurer &engine, const NyFitArea &area, const std::string &text, int startSize,
                        int fontSizePercent, bool centre, int raisePercent, const NyFitClock &clock) {
    const auto now = [&clock] { return clock ? clock() : ThreadProcessorTime(); };
    // Set when the first layout is done: the budget starts there.
    std::optional<std::chrono::steady_clock::time_point> started;
    const auto spent = [&] { return started && now() - *started >= kFitTimeBudget; };

    // The sizes the loop may end at, largest first: startSize, then two less from 18 up, one less below.
    std::vector<int> sizes{startSize};
    while (sizes.back() > kSmallestFitFontSize)
        sizes.push_back(NextSmallerFontSize(sizes.back()));

    NyFitResult result;
    int requestedHeight = 0;
    const auto measureAt = [&](int size, bool &checkWords) {
        const NyTextLines layout = engine.LayOut(text, size, area.TextWidth());
        if (!started)
            started = now();
        // The engine's own height request stands until it asks for another.
        if (layout.requestedHeight > 0)
            requestedHeight = layout.requestedHeight;
        return MeasureText(area, layout, requestedHeight, text, size, checkWords);
    };

    // A long text is laid out again at every size tried, so the sizes that are too big for the panel
    // are skipped by bisection (a block only grows with its font): a few layouts instead of one for each
    // of up to fifty sizes. Only then does the word-break test walk down step by step; above the first
    // size that fits the panel it would never have been asked.
    size_t lo = 0;
    size_t hi = sizes.size() - 1; // the smallest size ends the loop whatever it measures
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        bool noWordTest = false;
        if (measureAt(sizes[mid], noWordTest).tooBig)
            lo = mid + 1;
        else
            hi = mid;
        // Out of time: the largest size known to fit, or the smallest.
        if (lo < hi && spent())
            lo = hi;
    }

    bool checkWords = true;
    for (size_t i = lo;; ++i) {
        result.fontSize = sizes[i];
        const NyMeasure measure = measureAt(result.fontSize, checkWords);
        result.heightNeeded = measure.heightNeeded;
        result.widthNeeded = measure.widthNeeded;
        // Every size from lo down fits the panel; the word-break test only prefers a smaller one, and
        // is given up when time is out.
        if (!measure.tooBig || i + 1 == sizes.size() || spent())
            break;
    }
    result.requestedHeight = requestedHeight;
    result.fontSize = ScaleFontSizePercent(result.fontSize, fontSizePercent);
    if (centre)
        result.topMarginIncrease = CentringTopIncrease(area.clientHeight, result.heightNeeded, raisePercent);
    return result;
}

int FontPixelsForSize(int size) {
    // The class library's MulDiv(size, 96, 72): rounded half away from zero.
    const int pixels = (size * 96 + 36) / 72;
    return std::max(1, pixels);
}
