// Building, marking and picking the cells of a screen; see multimonmanager.h for the why.
// The merge lives in cellmerge.cpp.
#include "scene/multimonmanager.h"

#include <algorithm>
#include <cstdint>

#include "foundation/nyrandom.h"
#include "scene/cellarith.h"

using nyscene_detail::AddWrap;

// ---------------------------------------------------------------------------------------------------------

void NyVMonitor::Set(int left, int top, int width, int height, int hspan, int vspan, bool unequal,
                     int singlemonid, bool fullmonitor) {
    this->left = left;
    this->top = top;
    this->width = width;
    this->height = height;
    this->hspan = hspan;
    this->vspan = vspan;
    this->unequal = unequal;
    this->singlemonid = singlemonid;
    this->fullmonitor = fullmonitor;
}

bool NyVMonitor::GetInfo(int &left, int &top, int &width, int &height, int &hspan, int &vspan,
                         int &singlemonid, bool &fullmonitor) const {
    left = this->left;
    top = this->top;
    width = this->width;
    height = this->height;
    hspan = this->hspan;
    vspan = this->vspan;
    singlemonid = this->singlemonid;
    fullmonitor = this->fullmonitor;
    return fullmonitor;
}

bool NyVMonitor::Overlaps(const NyVMonitor *other) const {
    if (other == nullptr)
        return false;
    if (other == this)
        return true;
    return other->left < AddWrap(left, width) && left < AddWrap(other->left, other->width) &&
           other->top < AddWrap(top, height) && top < AddWrap(other->top, other->height);
}

bool NyVMonitor::HasRect(int left, int top, int width, int height) const {
    return this->left == left && this->top == top && this->width == width && this->height == height;
}

int NyVMonitor::GetRatioPercent() const {
    if (height == 0)
        return 0;
    // 32-bit product as the original arithmetic gives it; the division in 64 bits cannot trap.
    const int scaled = static_cast<int>(static_cast<uint32_t>(width) * 100u);
    return static_cast<int>(static_cast<int64_t>(scaled) / height);
}

// ---------------------------------------------------------------------------------------------------------

NyVMonitorManager::NyVMonitorManager() : randomsource(RandomInRange) {}

void NyVMonitorManager::AddMonitorCell(int left, int top, int width, int height, int hspan, int vspan,
                                       bool unequal, int singlemonid, bool fullmonitor,
                                       const std::string &name) {
    NyVMonitor cell;
    cell.Set(left, top, width, height, hspan, vspan, unequal, singlemonid, fullmonitor);
    cell.SetName(name);
    monitors.push_back(std::move(cell));
}

void NyVMonitorManager::SplitMonitorIntoGrid(bool noFullCell, int left, int top, int width, int height,
                                             int columns, int rows, int singlemonid,
                                             const std::string &name) {
    if (!noFullCell)
        AddMonitorCell(left, top, width, height, 1, 1, false, singlemonid, true, name);
    // Options and tiling lines can carry a count of 0; a count below 1 means "not split".
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    const int cw = width / columns;
    const int ch = height / rows;
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j)
            AddMonitorCell(AddWrap(left, i * cw), AddWrap(top, j * ch), cw, ch, 1, 1, false, singlemonid,
                           false, name);
}

NyVMonitor *NyVMonitorManager::FindMonitorByRect(int left, int top, int width, int height) {
    for (NyVMonitor &cell : monitors)
        if (cell.HasRect(left, top, width, height))
            return &cell;
    return nullptr;
}

bool NyVMonitorManager::OverlapsAnyMonitor(int left, int top, int width, int height) const {
    NyVMonitor probe;
    probe.Set(left, top, width, height, 1, 1, false, -1, false);
    return std::any_of(monitors.begin(), monitors.end(),
                       [&probe](const NyVMonitor &cell) { return cell.Overlaps(&probe); });
}

void NyVMonitorManager::MarkMonitorUsage(int markIndex, int value, NyVMonitor *cell, bool alsoOverlapping) {
    if (cell != nullptr)
        cell->SetUsageMark(markIndex, value);
    if (!alsoOverlapping)
        return;
    for (NyVMonitor &other : monitors)
        if (&other != cell && (cell == nullptr || other.Overlaps(cell)))
            other.SetUsageMark(markIndex, value);
}

void NyVMonitorManager::ApplyMonitorMargins(int &x, int &y, int &w, int &h, int marginX, int marginY) {
    x += marginX;
    y += marginY;
    w -= 2 * marginX;
    h -= 2 * marginY;
}

NyVMonitor *NyVMonitorManager::pick_RandomAvailableMonitor(bool singleCellOnly, bool noEvenSpanAcrossMonitors,
                                                           bool allowUnequal, bool allowSpanMonitors,
                                                           bool requireFullMonitor, int minW, int maxW,
                                                           int minH, int maxH, int minRatio, int maxRatio,
                                                           bool pickClosest) {
    std::vector<NyVMonitor *> availmonitors;
    NyVMonitor *closest = nullptr;
    int bestScore = 99999;
    int perfectUsed = 0;
    for (NyVMonitor &cell : monitors) {
        const int score = nyscene_detail::CellMismatchScore(
            cell, singleCellOnly, noEvenSpanAcrossMonitors, allowUnequal, allowSpanMonitors,
            requireFullMonitor, minW, maxW, minH, maxH, minRatio, maxRatio);
        const bool used = cell.GetUsageMark(0) != 0 || cell.GetUsageMark(1) != 0;
        if (!used && score > 0 && score < bestScore) {
            bestScore = score;
            closest = &cell;
        }
        if (used && score == 0)
            ++perfectUsed;
        if (!used && score == 0)
            availmonitors.push_back(&cell);
    }
    if (!availmonitors.empty()) {
        const int last = static_cast<int>(availmonitors.size()) - 1;
        // Clamped so that a scripted source cannot index past the candidates.
        const int k = std::clamp(randomsource(0, last), 0, last);
        return availmonitors[static_cast<size_t>(k)];
    }
    // A perfect cell already in use means the layout has served this kind of panel: a poorer cell
    // would only crowd the screen.
    if (pickClosest && closest != nullptr && perfectUsed == 0)
        return closest;
    return nullptr;
}

void NyVMonitorManager::SetRandomSource(NyRangeDraw source) {
    randomsource = source ? std::move(source) : NyRangeDraw(RandomInRange);
}

// ---------------------------------------------------------------------------------------------------------

namespace nyscene_detail {

int CellMismatchScore(const NyVMonitor &cell, bool singleCellOnly, bool noEvenSpanAcrossMonitors,
                      bool allowUnequal, bool allowSpanMonitors, bool requireFullMonitor, int minW, int maxW,
                      int minH, int maxH, int minRatio, int maxRatio) {
    int score = 0;
    if (singleCellOnly && !cell.IsSingleCell())
        score += 1;
    if (noEvenSpanAcrossMonitors && cell.HasEvenSpan() && !cell.IsOnSingleMonitor())
        score += 1;
    if (!allowUnequal && cell.IsUnequal())
        score += 1;
    // Spanning monitors weighs double, so a slightly-off cell on one monitor is the closer fallback.
    if (!allowSpanMonitors && !cell.IsOnSingleMonitor())
        score += 2;
    if (requireFullMonitor && !cell.IsFullMonitor())
        score += 1;
    const int ratio = cell.GetRatioPercent();
    score += cell.GetWidth() < minW ? 1 : 0;
    score += cell.GetWidth() > maxW ? 1 : 0;
    score += cell.GetHeight() < minH ? 1 : 0;
    score += cell.GetHeight() > maxH ? 1 : 0;
    score += ratio < minRatio ? 1 : 0;
    score += ratio > maxRatio ? 1 : 0;
    return score;
}

} // namespace nyscene_detail
