// Merging neighbouring cells into every rectangle they form.
//
// The merge is defined as a walk over every ordered pair (i, j) of the cells present at the start of a
// pass, i outer and j inner, repeated until a pass appends nothing. Which cells are appended, in which
// order, and which keep their unequal flag all follow from that order, so the walk below visits the
// pairs that can change anything in exactly that order and leaves out only pairs that provably change
// nothing:
// - a cell can only pair with cells that start on its right edge with the same top and height, or on its
//   bottom edge with the same left and width; edge indexes list those partners in list order, so pairs
//   that form no rectangle are never looked at;
// - a pair already walked in the previous pass found or made its rectangle then. Walking it again can
//   only clear that rectangle's unequal flag, and only if one of its two cells lost its own flag since
//   (flags only ever go from set to clear), so such a pair is walked again only in that case.
// A 20 by 20 split of three monitors (384,300 cells) thus takes well under a second instead of hours.
// The plain pair walk stays in nyscene_detail::MergeAdjacentCellsReference as the yardstick the tests
// hold this one to.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/cellarith.h"
#include "scene/multimonmanager.h"

using nyscene_detail::AddWrap;

namespace {

uint64_t Pack(int hi, int lo) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32) | static_cast<uint32_t>(lo);
}

size_t Mix(uint64_t a, uint64_t b) {
    uint64_t h = a * 0x9E3779B97F4A7C15ull;
    h ^= (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(h ^ (h >> 31));
}

// Open addressing with linear probing, keyed by two 64-bit words; values are non-negative ints. The
// merge probes a table once per walked pair, so node-based maps would spend the time in cache misses.
class FlatMap {
  public:
    explicit FlatMap(size_t capacity = 8) : slots(capacity), mask(capacity - 1) {}

    // The value held for the key, or -1.
    int Find(uint64_t a, uint64_t b) const {
        for (size_t s = Mix(a, b) & mask;; s = (s + 1) & mask) {
            const Slot &slot = slots[s];
            if (slot.value < 0)
                return -1;
            if (slot.a == a && slot.b == b)
                return slot.value;
        }
    }

    // The value held for the key; value is stored first when the key is new.
    int FindOrAdd(uint64_t a, uint64_t b, int value) {
        if ((used + 1) * 2 > slots.size())
            Grow();
        size_t s = Mix(a, b) & mask;
        for (; slots[s].value >= 0; s = (s + 1) & mask)
            if (slots[s].a == a && slots[s].b == b)
                return slots[s].value;
        slots[s] = Slot{a, b, value};
        ++used;
        return value;
    }

  private:
    struct Slot {
        uint64_t a = 0, b = 0;
        int value = -1;
    };

    void Grow() {
        std::vector<Slot> old(slots.size() * 2);
        old.swap(slots);
        mask = slots.size() - 1;
        for (const Slot &slot : old) {
            if (slot.value < 0)
                continue;
            size_t s = Mix(slot.a, slot.b) & mask;
            while (slots[s].value >= 0)
                s = (s + 1) & mask;
            slots[s] = slot;
        }
    }

    std::vector<Slot> slots;
    size_t mask;
    size_t used = 0;
};

// Rectangle -> position of the first cell with it, grouped by top-left corner: both rectangles a cell
// can form share its corner, so a row of the walk probes only its own group, which stays in cache.
class RectIndex {
  public:
    RectIndex() : groups(1024) {}

    int GroupOf(int left, int top) {
        const int group = groups.FindOrAdd(Pack(left, top), 0, static_cast<int>(sizes.size()));
        if (group == static_cast<int>(sizes.size()))
            sizes.emplace_back();
        return group;
    }
    int Find(int group, int width, int height) const {
        return sizes[static_cast<size_t>(group)].Find(Pack(width, height), 0);
    }
    // Keeps the position already held for the rectangle: lookups answer the first cell.
    void AddIfAbsent(int group, int width, int height, int pos) {
        sizes[static_cast<size_t>(group)].FindOrAdd(Pack(width, height), 0, pos);
    }

  private:
    FlatMap groups;
    std::vector<FlatMap> sizes;
};

// Edge -> positions of the cells starting on it, ascending (cells are only ever appended). An edge is
// the coordinate of its line, the partner's start along it and its extent along it: x, top, height for
// a right partner; y, left, width for a lower one.
class EdgeChains {
  public:
    EdgeChains() : ids(1024) {}

    int ChainOf(int line, int start, int length) {
        const int id =
            ids.FindOrAdd(Pack(line, start), static_cast<uint32_t>(length), static_cast<int>(chains.size()));
        if (id == static_cast<int>(chains.size())) {
            chains.emplace_back();
            clearedAt.push_back(-1);
        }
        return id;
    }
    // The last walk step at which a cell on the chain lost its unequal flag, -1 never.
    int64_t ClearedAt(int chain) const { return clearedAt[static_cast<size_t>(chain)]; }
    void MarkCleared(int chain, int64_t step) { clearedAt[static_cast<size_t>(chain)] = step; }
    void Append(int chain, int pos) { chains[static_cast<size_t>(chain)].push_back(pos); }
    const std::vector<int> &Positions(int chain) const { return chains[static_cast<size_t>(chain)]; }

  private:
    FlatMap ids;
    std::vector<std::vector<int>> chains;
    std::vector<int64_t> clearedAt;
};

// What the merge reads of a cell, packed densely so the pair walk stays in cache.
struct CellGeo {
    int left, top, width, height, hspan, vspan, mon;
};

struct MergeIndex {
    std::vector<CellGeo> geo;
    std::vector<uint8_t> unequal;   // live copy of the cells' flags
    std::vector<int64_t> clearedAt; // walk step at which the cell's flag was last cleared, -1 never
    std::vector<int> rectGroup;     // the cell's group in rects (its top-left corner)
    std::vector<int> rightPartners; // chain of the cells that can continue this one to the right
    std::vector<int> lowerPartners; // chain of the cells that can continue this one downwards
    std::vector<int> sideChainOf;   // the chain this cell is on as a right partner
    std::vector<int> stackChainOf;  // the chain this cell is on as a lower partner
    RectIndex rects;
    EdgeChains sideChains;
    EdgeChains stackChains;

    void Add(const NyVMonitor &cell) {
        const int pos = static_cast<int>(geo.size());
        const CellGeo g{cell.GetLeft(),  cell.GetTop(),   cell.GetWidth(),      cell.GetHeight(),
                        cell.GetHSpan(), cell.GetVSpan(), cell.GetSingleMonId()};
        geo.push_back(g);
        unequal.push_back(cell.IsUnequal() ? 1 : 0);
        clearedAt.push_back(-1);
        rectGroup.push_back(rects.GroupOf(g.left, g.top));
        rects.AddIfAbsent(rectGroup.back(), g.width, g.height, pos);
        sideChainOf.push_back(sideChains.ChainOf(g.left, g.top, g.height));
        sideChains.Append(sideChainOf.back(), pos);
        stackChainOf.push_back(stackChains.ChainOf(g.top, g.left, g.width));
        stackChains.Append(stackChainOf.back(), pos);
        rightPartners.push_back(sideChains.ChainOf(AddWrap(g.left, g.width), g.top, g.height));
        lowerPartners.push_back(stackChains.ChainOf(AddWrap(g.top, g.height), g.left, g.width));
    }
};

struct Candidate {
    int left, top, width, height, hspan, vspan, mon;
    bool uneq;
};

// The rectangle of A and B when B continues A to the right or, failing that, below it.
bool MakeCandidate(const CellGeo &a, bool aUnequal, const CellGeo &b, bool bUnequal, Candidate &c) {
    const int mon = a.mon == b.mon ? a.mon : -1;
    const bool uneq = mon == -1 && (aUnequal || bUnequal);
    if (b.left == AddWrap(a.left, a.width) && b.top == a.top && b.height == a.height) {
        c = Candidate{a.left,
                      a.top,
                      AddWrap(a.width, b.width),
                      a.height,
                      AddWrap(a.hspan, b.hspan),
                      a.vspan,
                      mon,
                      uneq || (mon == -1 && b.width != a.width)};
        return true;
    }
    if (b.top == AddWrap(a.top, a.height) && b.left == a.left && b.width == a.width) {
        c = Candidate{a.left,  a.top,
                      a.width, AddWrap(a.height, b.height),
                      a.hspan, AddWrap(a.vspan, b.vspan),
                      mon,     uneq || (mon == -1 && b.height != a.height)};
        return true;
    }
    return false;
}

// Index of the first position >= limit in an ascending chain.
size_t FirstFrom(const std::vector<int> &chain, int limit) {
    return static_cast<size_t>(std::lower_bound(chain.begin(), chain.end(), limit) - chain.begin());
}

} // namespace

void NyVMonitorManager::MergeAdjacentCells() {
    MergeIndex index;
    for (const NyVMonitor &cell : monitors)
        index.Add(cell);

    std::vector<int64_t> rowStep; // per cell: the step at which its row was last walked
    int64_t step = 0;
    int previousCount = 0; // cells that took part in the previous pass
    for (;;) {
        const int n = GetCount();
        int added = 0;
        rowStep.resize(static_cast<size_t>(n), 0);
        for (int i = 0; i < n; ++i) {
            // Pairs with both cells below oldLimit were walked in the previous pass, from step `since` on.
            const int oldLimit = i < previousCount ? previousCount : 0;
            const int64_t since = rowStep[static_cast<size_t>(i)];
            rowStep[static_cast<size_t>(i)] = ++step;

            const int rightChain = index.rightPartners[static_cast<size_t>(i)];
            const int lowerChain = index.lowerPartners[static_cast<size_t>(i)];
            size_t r = 0;
            size_t l = 0;
            if (oldLimit > 0 && index.clearedAt[static_cast<size_t>(i)] < since &&
                index.sideChains.ClearedAt(rightChain) < since &&
                index.stackChains.ClearedAt(lowerChain) < since) {
                // No cell of this row's pairs lost its flag since: none of its old pairs can change anything.
                // They come first in both chains, and as none of them is walked, no flag can change before
                // the walk is past them. (Skipping one chain's old pairs while walking the other's would not
                // be safe: a cell without width or height can clear this row's cell on the way.)
                r = FirstFrom(index.sideChains.Positions(rightChain), oldLimit);
                l = FirstFrom(index.stackChains.Positions(lowerChain), oldLimit);
            }
            for (;;) {
                // Fetched afresh: appending a cell can move the chains.
                const std::vector<int> &rights = index.sideChains.Positions(rightChain);
                const std::vector<int> &lowers = index.stackChains.Positions(lowerChain);
                const int jr = r < rights.size() && rights[r] < n ? rights[r] : INT_MAX;
                const int jl = l < lowers.size() && lowers[l] < n ? lowers[l] : INT_MAX;
                if (jr == INT_MAX && jl == INT_MAX)
                    break;
                // In list order; a cell on both chains (one without width or height) is walked once.
                const int j = std::min(jr, jl);
                if (jr == j)
                    ++r;
                if (jl == j)
                    ++l;
                if (j == i)
                    continue;
                if (j < oldLimit && index.clearedAt[static_cast<size_t>(i)] < since &&
                    index.clearedAt[static_cast<size_t>(j)] < since)
                    continue;

                Candidate c;
                if (!MakeCandidate(
                        index.geo[static_cast<size_t>(i)], index.unequal[static_cast<size_t>(i)] != 0,
                        index.geo[static_cast<size_t>(j)], index.unequal[static_cast<size_t>(j)] != 0, c))
                    continue;
                // Both candidates of row i have cell i's top-left corner.
                const int x = index.rects.Find(index.rectGroup[static_cast<size_t>(i)], c.width, c.height);
                if (x < 0) {
                    ++added;
                    AddMonitorCell(c.left, c.top, c.width, c.height, c.hspan, c.vspan, c.uneq, c.mon, false,
                                   std::string());
                    index.Add(monitors.back());
                } else if (!c.uneq && index.unequal[static_cast<size_t>(x)] != 0) {
                    index.unequal[static_cast<size_t>(x)] = 0;
                    monitors[static_cast<size_t>(x)].SetUnequal(false);
                    index.clearedAt[static_cast<size_t>(x)] = step;
                    index.sideChains.MarkCleared(index.sideChainOf[static_cast<size_t>(x)], step);
                    index.stackChains.MarkCleared(index.stackChainOf[static_cast<size_t>(x)], step);
                }
            }
        }
        previousCount = n;
        if (added == 0)
            break;
    }
}

namespace nyscene_detail {

void MergeAdjacentCellsReference(NyVMonitorManager &manager) {
    // Written out on its own, not through the helpers of the fast merge, so that it checks them.
    for (;;) {
        const int n = manager.GetCount();
        int added = 0;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                if (j == i)
                    continue;
                const NyVMonitor &a = manager.GetMonitor(i);
                const NyVMonitor &b = manager.GetMonitor(j);
                const int mon = a.GetSingleMonId() == b.GetSingleMonId() ? a.GetSingleMonId() : -1;
                bool uneq = mon == -1 && (a.IsUnequal() || b.IsUnequal());
                int left, top, width, height, hspan, vspan;
                if (b.GetLeft() == AddWrap(a.GetLeft(), a.GetWidth()) && b.GetTop() == a.GetTop() &&
                    b.GetHeight() == a.GetHeight()) {
                    left = a.GetLeft();
                    top = a.GetTop();
                    width = AddWrap(a.GetWidth(), b.GetWidth());
                    height = a.GetHeight();
                    hspan = AddWrap(a.GetHSpan(), b.GetHSpan());
                    vspan = a.GetVSpan();
                    if (mon == -1 && b.GetWidth() != a.GetWidth())
                        uneq = true;
                } else if (b.GetTop() == AddWrap(a.GetTop(), a.GetHeight()) && b.GetLeft() == a.GetLeft() &&
                           b.GetWidth() == a.GetWidth()) {
                    left = a.GetLeft();
                    top = a.GetTop();
                    width = a.GetWidth();
                    height = AddWrap(a.GetHeight(), b.GetHeight());
                    hspan = a.GetHSpan();
                    vspan = AddWrap(a.GetVSpan(), b.GetVSpan());
                    if (mon == -1 && b.GetHeight() != a.GetHeight())
                        uneq = true;
                } else {
                    continue;
                }
                // a and b may dangle after this point: the append can move the cells.
                NyVMonitor *x = manager.FindMonitorByRect(left, top, width, height);
                if (x == nullptr) {
                    ++added;
                    manager.AddMonitorCell(left, top, width, height, hspan, vspan, uneq, mon, false,
                                           std::string());
                } else if (!uneq && x->IsUnequal()) {
                    x->SetUnequal(false);
                }
            }
        }
        if (added == 0)
            break;
    }
}

} // namespace nyscene_detail
