// Cell arithmetic shared by the cell operations and the merge.
#pragma once

#include <cstdint>

namespace nyscene_detail {

// Sums of coordinates wrap around at 32 bits, as the layout arithmetic always has, instead of
// overflowing into undefined behaviour on absurd rectangles.
inline int AddWrap(int a, int b) {
    return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

} // namespace nyscene_detail
