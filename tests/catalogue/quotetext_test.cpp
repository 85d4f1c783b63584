#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/quotetext.h"

namespace {

struct UnescapeCase {
    std::string text;
    std::string shown;
};

class Unescape : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(Unescape, ShownForm) {
    EXPECT_EQ(UnescapeQuoteText(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Table, Unescape,
                         ::testing::ValuesIn(std::vector<UnescapeCase>{
                             {"", ""},
                             {"plain text", "plain text"},
                             {R"(a\nb)", "a\r\nb"},
                             {R"(\n\n)", "\r\n\r\n"},
                             {R"(a\tb)", "a   b"},
                             // A doubled backslash is one backslash, and the n after it no escape.
                             {R"(a\\nb)", R"(a\nb)"},
                             {R"(a\\tb)", R"(a\tb)"},
                             {R"(C:\\pics\\new)", R"(C:\pics\new)"},
                             // Three backslashes: the escape's backslash follows another, so none.
                             {R"(a\\\nb)", R"(a\\nb)"},
                             {R"(\\\\)", R"(\\)"},
                             // A single backslash before anything else stays.
                             {R"(a\b\)", R"(a\b\)"},
                             // Overstrike: underlined and bold letters show as the letters.
                             {"_\bn_\be_\bv_\be_\br", "never"},
                             {"n\bne\be", "ne"},
                             {"n\b_e\b_", "ne"},
                             {"_\b\xC3\xA9t\xC3\xA9\b\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
                             {"\bstart", "start"},
                             // Real line breaks pass through; UTF-8 is untouched.
                             {"line\r\nnext \xC3\xA9\\n", "line\r\nnext \xC3\xA9\r\n"},
                         }));

} // namespace
