#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/nyrandom.h"

namespace {

constexpr int kDraws = 32768;

// How often each value lo..hi comes over all 32768 draws: exact, since every draw is equally likely.
std::vector<int> CountsOverAllDraws(int lo, int hi) {
    std::vector<int> counts(static_cast<size_t>(hi - lo + 1), 0);
    for (int r = 0; r < kDraws; ++r) {
        const int v = RandomInRangeFromDraw(lo, hi, r);
        EXPECT_GE(v, lo);
        EXPECT_LE(v, hi);
        if (v >= lo && v <= hi)
            ++counts[static_cast<size_t>(v - lo)];
    }
    return counts;
}

struct DistributionCase {
    int lo;
    int hi;
    std::vector<int> counts; // per value lo..hi
};

class RandomDistribution : public ::testing::TestWithParam<DistributionCase> {};

TEST_P(RandomDistribution, EndsGetHalfTheWeightOfInnerValues) {
    const auto &c = GetParam();
    EXPECT_EQ(CountsOverAllDraws(c.lo, c.hi), c.counts);
}

INSTANTIATE_TEST_SUITE_P(SmallSpans, RandomDistribution,
                         ::testing::ValuesIn(std::vector<DistributionCase>{
                             {0, 1, {16384, 16384}},
                             {0, 2, {8192, 16384, 8192}},
                             {-1, 2, {5462, 10922, 10923, 5461}},
                             {1, 10, {1821, 3641, 3641, 3641, 3640, 3641, 3641, 3641, 3641, 1820}},
                             {5, 5, {32768}},
                         }));

// Value k of a span n belongs to the draws with (k - 0.5) * 32768 / n <= r < (k + 0.5) * 32768 / n,
// checked here in exact integer arithmetic for every draw.
TEST(RandomInRangeFromDraw, EveryDrawFallsInItsRoundedBucket) {
    for (const int lo : {-7, 0, 1000}) {
        for (const int64_t n : {1, 2, 3, 7, 9, 100, 1000, 16383, 16384}) {
            for (int r = 0; r < kDraws; ++r) {
                const int64_t k = RandomInRangeFromDraw(lo, static_cast<int>(lo + n), r) - lo;
                ASSERT_LE((2 * k - 1) * kDraws, 2 * n * r) << "lo " << lo << " n " << n << " r " << r;
                ASSERT_LT(2 * n * r, (2 * k + 1) * kDraws) << "lo " << lo << " n " << n << " r " << r;
            }
        }
    }
}

struct EdgeCase {
    int lo;
    int hi;
    std::set<int> values; // every value that some draw gives
};

class RandomEdgeSpans : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(RandomEdgeSpans, GiveExactlyTheseValues) {
    const auto &c = GetParam();
    std::set<int> seen;
    for (int r = 0; r < kDraws; ++r)
        seen.insert(RandomInRangeFromDraw(c.lo, c.hi, r));
    EXPECT_EQ(seen, c.values);
}

INSTANTIATE_TEST_SUITE_P(Spans, RandomEdgeSpans,
                         ::testing::ValuesIn(std::vector<EdgeCase>{
                             {5, 5, {5}},
                             {0, -1, {0}},      // the range of an empty list
                             {10, 9, {10}},     // the same with another lo
                             {5, 2, {3, 4, 5}}, // hi < lo - 1: truncation toward zero, never hi
                         }));

TEST(RandomInRangeFromDraw, SpanAbove16384NeverReachesHi) {
    int highest = 0;
    for (int r = 0; r < kDraws; ++r)
        highest = std::max(highest, RandomInRangeFromDraw(0, 20000, r));
    EXPECT_EQ(highest, 19999);
}

TEST(RandomInRangeFromDraw, ExtremeRangeDoesNotOverflow) {
    EXPECT_EQ(RandomInRangeFromDraw(INT32_MIN, INT32_MAX, 0), INT32_MIN);
    EXPECT_EQ(RandomInRangeFromDraw(INT32_MIN, INT32_MAX, 16384), 0);
}

std::vector<int> Sequence(int count) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(RandomInRange(0, 1000000));
    return values;
}

TEST(RandomInRange, SameSeedRepeatsTheSequence) {
    RandomSeed(42);
    const auto first = Sequence(50);
    RandomSeed(7);
    const auto other = Sequence(50);
    RandomSeed(42);
    EXPECT_EQ(Sequence(50), first);
    EXPECT_NE(other, first);
}

TEST(RandomInRange, DrawsSpreadOverAll15Bits) {
    // With a span of 32768 the result is the draw itself.
    RandomSeed(1);
    int lowest = kDraws;
    int highest = -1;
    for (int i = 0; i < 2000; ++i) {
        const int r = RandomInRange(0, kDraws);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    EXPECT_GE(lowest, 0);
    EXPECT_LT(lowest, 1000);
    EXPECT_LE(highest, kDraws - 1);
    EXPECT_GT(highest, kDraws - 1000);
}

// Programs started in the same second for the daemon's windows (neighbouring process ids, neighbouring
// window ids) draw different sequences; the same start repeats its own.
TEST(SeedForWindow, SameSecondDifferentProcessOrWindowDrawsDifferently) {
    const unsigned second = 1765600000;
    const unsigned seeds[] = {SeedForWindow(second, 4100, 0x200006), SeedForWindow(second, 4101, 0x200006),
                              SeedForWindow(second, 4100, 0x400006), SeedForWindow(second, 4101, 0x400006)};
    std::vector<std::vector<int>> sequences;
    for (const unsigned seed : seeds) {
        RandomSeed(seed);
        sequences.push_back(Sequence(20));
    }
    for (size_t i = 0; i < sequences.size(); ++i)
        for (size_t j = i + 1; j < sequences.size(); ++j)
            EXPECT_NE(sequences[i], sequences[j]) << i << " and " << j;
    EXPECT_EQ(SeedForWindow(second, 4100, 0x200006), seeds[0]);
}

} // namespace
