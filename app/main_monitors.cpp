// Cells from the monitors or the custom tiling; see main_monitors.h for the why.
#include "app/main_monitors.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/nyutils.h"
#include "foundation/nyutils_mini.h"
#include "scene/multimonmanager.h"

namespace {

constexpr int64_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int64_t kIntMax = std::numeric_limits<int32_t>::max();

int ClampToInt(int64_t value) {
    return static_cast<int>(std::clamp(value, kIntMin, kIntMax));
}

int ClampGridCount(int64_t count) {
    return static_cast<int>(std::clamp<int64_t>(count, 1, kMaxGridCount));
}

// Truncation towards zero of a value that may lie far outside the 64-bit range.
int64_t TruncToInt64(double value) {
    if (!std::isfinite(value))
        return 0;
    return static_cast<int64_t>(std::clamp(std::trunc(value), double(kIntMin), double(kIntMax)));
}

// The margins in 64 bits: a tile at the far end of the 32-bit range must not overflow.
void ApplyMargins(int64_t &x, int64_t &y, int64_t &w, int64_t &h, const NyMonitorLayout &layout) {
    if (!layout.margins)
        return;
    x += layout.marginX;
    y += layout.marginY;
    w -= 2 * int64_t(layout.marginX);
    h -= 2 * int64_t(layout.marginY);
}

// A memo of blank lines looks empty to the user, so it is: otherwise a stray Enter in the memo
// would give no cell at all and every screen would stay black.
bool MemoHasText(const std::vector<std::string> &lines) {
    return std::any_of(lines.begin(), lines.end(), [](const std::string &line) {
        return std::any_of(line.begin(), line.end(),
                           [](char c) { return static_cast<unsigned char>(c) > ' '; });
    });
}

} // namespace

bool IsTilingComment(const std::string &line) {
    return line.size() >= 2 && line.compare(0, 2, "//") == 0;
}

bool ParseCustomTilingLine(const std::string &line, int &monitor, int &left, int &top, int &width,
                           int &height, int &columns, int &rows, std::string &name) {
    // Seven numeric fields; whatever follows the seventh comma is the name, commas and all.
    long numbers[7] = {};
    size_t pos = 0;
    for (int field = 0; field < 7; ++field) {
        if (pos > line.size())
            return false;
        const size_t comma = line.find(',', pos);
        std::string text = line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        TrimClassLib(text);
        numbers[field] = StringToLong(text); // saturates at the 32-bit range
        pos = comma == std::string::npos ? line.size() + 1 : comma + 1;
    }
    name = pos <= line.size() ? line.substr(pos) : std::string();
    TrimClassLib(name);
    monitor = static_cast<int>(numbers[0]);
    left = static_cast<int>(numbers[1]);
    top = static_cast<int>(numbers[2]);
    width = static_cast<int>(numbers[3]);
    height = static_cast<int>(numbers[4]);
    columns = ClampGridCount(numbers[5]);
    rows = ClampGridCount(numbers[6]);
    return true;
}

NyWindowMapping ComputeWindowScale(const NyRect &desktop, const NyRect &form) {
    NyWindowMapping mapping;
    mapping.desktop = desktop;
    mapping.form = form;
    if (mapping.HasDesktop()) {
        mapping.scalex = double(form.Width()) / double(desktop.Width());
        mapping.scaley = double(form.Height()) / double(desktop.Height());
    }
    return mapping;
}

void ScaleCellRect(const NyWindowMapping &mapping, int64_t &left, int64_t &top, int64_t &width,
                   int64_t &height) {
    width = TruncToInt64(double(width) * mapping.scalex);
    height = TruncToInt64(double(height) * mapping.scaley);
    left = TruncToInt64(double(mapping.form.left) + double(left - mapping.desktop.left) * mapping.scalex);
    top = TruncToInt64(double(mapping.form.top) + double(top - mapping.desktop.top) * mapping.scaley);
}

void BuildMonitorCells(NyVMonitorManager &monitors, const std::vector<NyRect> &physical,
                       const NyWindowMapping &mapping, const NyMonitorLayout &layout) {
    monitors.Clear();
    if (!mapping.HasDesktop())
        return;
    const bool noFullCell = layout.dontMerge && layout.noMergeNotEvenFull;

    if (layout.customTiling && MemoHasText(layout.tilingLines)) {
        for (size_t i = 0; i < layout.tilingLines.size(); ++i) {
            const std::string &line = layout.tilingLines[i];
            int monitor, left, top, width, height, columns, rows;
            std::string name;
            if (IsTilingComment(line) ||
                !ParseCustomTilingLine(line, monitor, left, top, width, height, columns, rows, name))
                continue;
            int64_t l = int64_t(left) + mapping.desktop.left;
            int64_t t = int64_t(top) + mapping.desktop.top;
            int64_t w = width;
            int64_t h = height;
            ApplyMargins(l, t, w, h, layout);
            if (monitor == -1)
                monitor = ClampToInt(int64_t(i));
            if (layout.scale)
                ScaleCellRect(mapping, l, t, w, h);
            monitors.SplitMonitorIntoGrid(noFullCell, ClampToInt(l), ClampToInt(t), ClampToInt(w),
                                          ClampToInt(h), columns, rows, monitor, name);
        }
    } else {
        for (size_t i = 0; i < physical.size(); ++i) {
            const NyRect &m = physical[i];
            int64_t l = m.left, t = m.top, w = m.Width(), h = m.Height();
            ApplyMargins(l, t, w, h, layout);
            if (layout.scale)
                ScaleCellRect(mapping, l, t, w, h);
            const int cl = ClampToInt(l), ct = ClampToInt(t), cw = ClampToInt(w), ch = ClampToInt(h);
            // A mirrored or duplicate display adds nothing.
            if (monitors.OverlapsAnyMonitor(cl, ct, cw, ch))
                continue;
            const int id = ClampToInt(int64_t(i));
            if (layout.splitgiven)
                monitors.SplitMonitorIntoGrid(noFullCell, cl, ct, cw, ch, ClampGridCount(layout.splitcolumns),
                                              ClampGridCount(layout.splitrows), id, std::string());
            else
                monitors.AddMonitorCell(cl, ct, cw, ch, 1, 1, false, id, true, std::string());
        }
    }

    if (!layout.dontMerge)
        monitors.MergeAdjacentCells();
}
