#include <cctype>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "foundation/nyinteger.h"

namespace {

struct IntegerCase {
    const char *text;
    bool ok;
    int64_t value = 0;
    bool hex = false;
};

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

const IntegerCase kIntegers[] = {
    {"0", true, 0},
    {"-0", true, 0},
    {"+7", true, 7},
    {"-5", true, -5},
    {"$1F", true, 31, true},
    {"0X1f", true, 31, true},
    {"-$10", true, -16, true},
    // The edges of 64 bits: the last value in range is read, the first one beyond is refused.
    {"9223372036854775807", true, kMax},
    {"9223372036854775808", false},
    {"-9223372036854775808", true, kMin},
    {"-9223372036854775809", false},
    {"$7FFFFFFFFFFFFFFF", true, kMax, true},
    {"$8000000000000000", false},
    {"-0x8000000000000000", true, kMin, true},
    {"-0x8000000000000001", false},
    {"0xFFFFFFFFFFFFFFFF", false},
    {"18446744073709551616", false},
    {"99999999999999999999999", false},
    {"000000000000000000000000000042", true, 42},
    // Nothing but the number: blanks, a second sign or a bare prefix are no number.
    {"", false},
    {"-", false},
    {"$", false},
    {"0x", false},
    {" 5", false},
    {"5 ", false},
    {"12px", false},
    {"--5", false},
    {"+-5", false},
    {"0x-5", false},
    {"$+5", false},
    {"1.5", false},
};

class ClassLibInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(ClassLibInteger, ReadsInRangeAndRefusesTheRest) {
    const IntegerCase &c = GetParam();
    int64_t value = -1;
    bool hex = !c.hex;
    ASSERT_EQ(ParseClassLibInteger(c.text, value, &hex), c.ok);
    if (c.ok) {
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(hex, c.hex);
    } else {
        EXPECT_EQ(value, -1) << "a refused text leaves the value alone";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ClassLibInteger, testing::ValuesIn(kIntegers),
                         [](const testing::TestParamInfo<IntegerCase> &info) {
                             std::string name = std::to_string(info.index) + "_";
                             for (const char c : std::string(info.param.text))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

} // namespace
