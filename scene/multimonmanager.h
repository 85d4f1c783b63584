// The cells a screen is laid out on: every monitor (or custom tiling line), the grid cells it is split
// into, and every rectangle formed by merging neighbouring cells. Panels are only ever placed on cells.
//
// The list is ordered and the order matters: lookups return the first match, merging walks the cells in
// list order and the picker's closest-cell fallback keeps the first of equally good cells. Cells are held
// by value, so a pointer or reference to a cell is valid only until the next cell is added.
//
// Merging a finely split layout produces tens of thousands of cells (every sub-rectangle of the grid),
// so MergeAdjacentCells looks neighbours up through edge indexes instead of comparing every pair.
// Pure logic, GUI thread only.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

class NyVMonitor {
  public:
    static constexpr int kUsageMarkCount = 10;

    NyVMonitor() = default;
    NyVMonitor(const NyVMonitor &) = default;
    NyVMonitor(NyVMonitor &&) = default;
    NyVMonitor &operator=(const NyVMonitor &) = default;
    NyVMonitor &operator=(NyVMonitor &&) = default;
    virtual ~NyVMonitor() = default;

    void Set(int left, int top, int width, int height, int hspan, int vspan, bool unequal, int singlemonid,
             bool fullmonitor);
    void SetName(const std::string &name) { this->name = name; }
    const std::string &GetName() const { return name; }

    // Copies the fields out; returns fullmonitor.
    bool GetInfo(int &left, int &top, int &width, int &height, int &hspan, int &vspan, int &singlemonid,
                 bool &fullmonitor) const;

    int GetLeft() const { return left; }
    int GetTop() const { return top; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetHSpan() const { return hspan; }
    int GetVSpan() const { return vspan; }
    int GetSingleMonId() const { return singlemonid; }
    bool IsUnequal() const { return unequal; }
    bool IsFullMonitor() const { return fullmonitor; }
    void SetUnequal(bool value) { unequal = value; }

    // Marks 0 and 1 make the cell count as used; the index is not checked (0..9).
    void ClearUsageMarks() { usemarks.fill(0); }
    int GetUsageMark(int index) const { return usemarks[index]; }
    void SetUsageMark(int index, int value) { usemarks[index] = value; }

    // Cells that only touch along an edge or at a corner do not overlap; a cell overlaps itself.
    bool Overlaps(const NyVMonitor *other) const;
    bool HasRect(int left, int top, int width, int height) const;
    bool IsSingleCell() const { return hspan == 1 && vspan == 1; }
    bool HasEvenSpan() const { return hspan % 2 == 0 || vspan % 2 == 0; }
    bool IsOnSingleMonitor() const { return singlemonid != -1; }
    // width * 100 / height, truncated; 0 for a cell without height.
    int GetRatioPercent() const;

  private:
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int hspan = 1;
    int vspan = 1;
    int singlemonid = -1;
    bool unequal = false;
    bool fullmonitor = false;
    std::string name;
    std::array<int, kUsageMarkCount> usemarks{};
};

// Draws an int in lo..hi; the picker's only source of chance.
using NyRangeDraw = std::function<int(int lo, int hi)>;

class NyVMonitorManager {
  public:
    NyVMonitorManager();
    virtual ~NyVMonitorManager() = default;

    void Clear() { monitors.clear(); }
    int GetCount() const { return static_cast<int>(monitors.size()); }
    // No range check: the caller keeps 0 <= i < GetCount().
    NyVMonitor &GetMonitor(int i) { return monitors[static_cast<size_t>(i)]; }
    const NyVMonitor &GetMonitor(int i) const { return monitors[static_cast<size_t>(i)]; }

    void AddMonitorCell(int left, int top, int width, int height, int hspan, int vspan, bool unequal,
                        int singlemonid, bool fullmonitor, const std::string &name);
    // Appends the whole rectangle (unless noFullCell), then the grid cells column by column, each column
    // top to bottom. The remainder pixels at the right and bottom belong to no grid cell. A count below 1
    // is taken as 1.
    void SplitMonitorIntoGrid(bool noFullCell, int left, int top, int width, int height, int columns,
                              int rows, int singlemonid, const std::string &name);
    // Appends every rectangle formed by merging edge-to-edge aligned cells, in passes until a pass adds
    // nothing.
    void MergeAdjacentCells();

    // The first cell in list order with exactly this rectangle, or nullptr.
    NyVMonitor *FindMonitorByRect(int left, int top, int width, int height);
    bool OverlapsAnyMonitor(int left, int top, int width, int height) const;
    // Sets mark markIndex of cell (when given) and, with alsoOverlapping, of every cell overlapping it;
    // with no cell and alsoOverlapping, of every cell.
    void MarkMonitorUsage(int markIndex, int value, NyVMonitor *cell, bool alsoOverlapping);
    // Shrinks a rectangle by the margins on each side; nothing is clamped.
    static void ApplyMonitorMargins(int &x, int &y, int &w, int &h, int marginX, int marginY);

    // A random free cell that breaks no constraint (limits inclusive), or, with pickClosest, the first free
    // cell with the fewest broken constraints; nullptr when nothing may be picked. Changes nothing.
    NyVMonitor *pick_RandomAvailableMonitor(bool singleCellOnly, bool noEvenSpanAcrossMonitors,
                                            bool allowUnequal, bool allowSpanMonitors,
                                            bool requireFullMonitor, int minW, int maxW, int minH, int maxH,
                                            int minRatio, int maxRatio, bool pickClosest);

    // Replaces the picker's draw (tests script it); an empty function restores RandomInRange.
    void SetRandomSource(NyRangeDraw source);

  private:
    std::vector<NyVMonitor> monitors;
    NyRangeDraw randomsource;
};

namespace nyscene_detail {

// How many constraints of a pick request the cell breaks; 0 for a perfect cell.
int CellMismatchScore(const NyVMonitor &cell, bool singleCellOnly, bool noEvenSpanAcrossMonitors,
                      bool allowUnequal, bool allowSpanMonitors, bool requireFullMonitor, int minW, int maxW,
                      int minH, int maxH, int minRatio, int maxRatio);

// The merge as a plain walk over every ordered pair of cells: O(n^2) lookups per pass. Kept as the
// yardstick that MergeAdjacentCells must match cell for cell; far too slow for fine grids.
void MergeAdjacentCellsReference(NyVMonitorManager &manager);

} // namespace nyscene_detail
