// Rebuilding the cells from the physical monitors or from a custom tiling typed into the options, and
// mapping the desktop into the main form in window and preview mode (a miniature of the full-screen
// layout).
//
// The tiling lines are the user's own text: every number is read with saturation and every sum and
// scaling runs in 64 bits before it is clamped back into the 32-bit cell model, and grid counts are kept
// within what the options' number edits allow. Pure functions; GUI thread only in practice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/windowhelpers.h"

class NyVMonitorManager;

// The most columns or rows a monitor or tile is split into: the maximum of the split number edits.
inline constexpr int kMaxGridCount = 20;

// True for a line of at least two characters that begins with "//" (a blank before them makes it none).
bool IsTilingComment(const std::string &line);

// One tile: monitor, left, top, width, height, columns, rows, then the rest of the line as its name
// (commas included). Fields are trimmed of blanks and control characters; numbers are decimal with an
// optional sign and stop at the first non-digit ("12px" is 12, "px" is 0), saturating at the 32-bit
// range. Columns and rows come out within 1..kMaxGridCount. False for a line of fewer than seven fields.
bool ParseCustomTilingLine(const std::string &line, int &monitor, int &left, int &top, int &width,
                           int &height, int &columns, int &rows, std::string &name);

// How the desktop maps into the main form at the last rebuild.
struct NyWindowMapping {
    NyRect desktop;      // bounding box of all monitors
    NyRect form;         // the form's client area in screen coordinates
    double scalex = 1.0; // form width / desktop width
    double scaley = 1.0;
    // False for a desktop without area: there is nothing to lay cells out on.
    bool HasDesktop() const { return desktop.Width() > 0 && desktop.Height() > 0; }
};

// A desktop without area gives the scale 1 (instead of a division by zero).
NyWindowMapping ComputeWindowScale(const NyRect &desktop, const NyRect &form);

// A desktop rectangle mapped into the form, truncated towards zero, in screen coordinates.
void ScaleCellRect(const NyWindowMapping &mapping, int64_t &left, int64_t &top, int64_t &width,
                   int64_t &height);

// The options and run-mode values one rebuild reads.
struct NyMonitorLayout {
    bool scale = false; // window or preview mode
    bool customTiling = false;
    std::vector<std::string> tilingLines;
    bool margins = false;
    int marginX = 0;
    int marginY = 0;
    bool dontMerge = false;
    bool noMergeNotEvenFull = false;
    bool splitgiven = false;
    int splitcolumns = 0;
    int splitrows = 0;
};

// Clears the list and fills it from the tiling lines (when custom tiling is on and the memo holds any
// text other than blanks) or from the physical monitors (a monitor overlapping an earlier one adds
// nothing), then merges neighbours unless told not to.
void BuildMonitorCells(NyVMonitorManager &monitors, const std::vector<NyRect> &physical,
                       const NyWindowMapping &mapping, const NyMonitorLayout &layout);
