// The single source of chance. Callers count on the rounding of RandomInRange: both ends of a range
// get half the weight of the inner values, because the 15-bit draw is scaled and rounded to nearest.
// The generator is private to this module and seeded once from the clock in whole seconds, so two
// starts within the same second repeat the same draws. GUI thread only; not thread-safe.
#include "foundation/nyrandom.h"

#include <cstdint>
#include <ctime>
#include <random>

namespace {

std::mt19937 generator;
bool seeded = false;

// A draw uniform over 0..32767: the arithmetic below is defined on 15-bit draws only.
int Draw15Bits() {
    if (!seeded) {
        generator.seed(static_cast<std::mt19937::result_type>(std::time(nullptr)));
        seeded = true;
    }
    return static_cast<int>(generator() >> 17);
}

} // namespace

int RandomInRangeFromDraw(int lo, int hi, int r) {
    // The span in 64 bits so that extreme ranges do not overflow; r / 32768 is exact in double.
    const double span = static_cast<double>(static_cast<int64_t>(hi) - static_cast<int64_t>(lo));
    const double x = span * (static_cast<double>(r) / 32768.0) + 0.5;
    const auto k = static_cast<int64_t>(x); // truncation toward zero, also for negative x
    return static_cast<int>(static_cast<int64_t>(lo) + k);
}

int RandomInRange(int lo, int hi) {
    return RandomInRangeFromDraw(lo, hi, Draw15Bits());
}

void RandomSeed(unsigned seed) {
    generator.seed(static_cast<std::mt19937::result_type>(seed));
    seeded = true;
}

unsigned SeedForWindow(unsigned seconds, unsigned processId, unsigned windowId) {
    // Each part through a multiplicative hash, so that neighbouring ids give unrelated seeds.
    uint32_t h = seconds;
    for (const uint32_t part : {processId, windowId}) {
        h ^= part + 0x9e3779b9u + (h << 6) + (h >> 2);
        h *= 0x85ebca6bu;
        h ^= h >> 13;
    }
    return h;
}
