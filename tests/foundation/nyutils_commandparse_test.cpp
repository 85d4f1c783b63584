#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/nyutils_commandparse.h"

namespace {

struct ParseCase {
    std::string text;
    std::string name;
    std::vector<std::string> args;
    std::string argText;
};

class ParseCommandTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandTest, SplitsNameAndArguments) {
    const ParseCase &c = GetParam();
    std::string name = "stale";
    std::string argText = "stale";
    std::vector<std::string> args = {"stale"};
    ParseCommand(c.text, name, args, argText);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(args, c.args);
    EXPECT_EQ(argText, c.argText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandTest,
    ::testing::ValuesIn(std::vector<ParseCase>{
        {"Echo", "echo", {}, ""},
        {"f()", "f", {}, ""},
        {"f(a,,b)", "f", {"a", "", "b"}, "a,,b"},
        {"Run \"/my dir/x.sh\" -q", "run", {"/my dir/x.sh", "-q"}, "\"/my dir/x.sh\" -q"},
        {"Open(a, \"b,c\", )", "open", {"a", "b,c"}, "a, \"b,c\","},
        {" x  y", "", {"x", "y"}, "x  y"},
        {"show a b)", "show", {"a", "b"}, "a b"},
        {"say \"\"", "say", {""}, "\"\""},
        {"say \"", "say", {"\""}, "\""},
        {"", "", {}, ""},
    }));

} // namespace
