#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/nyutils_mini.h"
#include "tests/support/addresslimit.h"

namespace {

// ---- SplitOffToken: one step ----

struct SplitStepCase {
    std::string text;
    char delim;
    bool result;
    std::string token;
    std::string rest;
};

class SplitOffTokenStep : public ::testing::TestWithParam<SplitStepCase> {};

TEST_P(SplitOffTokenStep, CutsFirstTokenOutsideQuotes) {
    const SplitStepCase &c = GetParam();
    std::string text = c.text;
    std::string token = "stale";
    EXPECT_EQ(SplitOffToken(text, token, c.delim), c.result);
    EXPECT_EQ(token, c.token);
    EXPECT_EQ(text, c.rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitOffTokenStep,
                         ::testing::ValuesIn(std::vector<SplitStepCase>{
                             {"", '|', false, "", ""},
                             {"   ", '|', true, "", ""},
                             {" a | b ", '|', true, "a", "b"},
                             {"\"/pics/a,b\",x", ',', true, "\"/pics/a,b\"", "x"},
                             {"a\"b,c", ',', true, "a\"b,c", ""},
                             {",a", ',', true, "", "a"},
                             {"a,", ',', true, "a", ""},
                             {"\ta\r\n", ',', true, "a", ""},
                             {"a\xC2\xA0", ',', true, "a\xC2\xA0", ""},
                         }));

// ---- SplitOffToken: a whole list ----

struct SplitListCase {
    std::string text;
    char delim;
    std::vector<std::string> tokens;
};

std::vector<std::string> SplitAll(std::string text, char delim) {
    std::vector<std::string> out;
    std::string token;
    while (SplitOffToken(text, token, delim))
        out.push_back(token);
    return out;
}

class SplitOffTokenList : public ::testing::TestWithParam<SplitListCase> {};

TEST_P(SplitOffTokenList, YieldsTokensThenFalse) {
    EXPECT_EQ(SplitAll(GetParam().text, GetParam().delim), GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitOffTokenList,
                         ::testing::ValuesIn(std::vector<SplitListCase>{
                             {"a|b|c", '|', {"a", "b", "c"}},
                             {"a, b", ',', {"a", "b"}},
                             {"a,,b", ',', {"a", "", "b"}},
                             {"a,", ',', {"a"}},
                             {",a", ',', {"", "a"}},
                             {"a    b  c", ' ', {"a", "b", "c"}},
                             {"  ", ' ', {""}},
                             {"", ',', {}},
                             {"x \"a b\" y", ' ', {"x", "\"a b\"", "y"}},
                         }));

// ---- SplitOffLastToken ----

struct LastTokenCase {
    std::string text;
    char delim;
    std::string token;
    std::string rest;
};

class SplitOffLastTokenTest : public ::testing::TestWithParam<LastTokenCase> {};

TEST_P(SplitOffLastTokenTest, CutsLastTokenOutsideQuotes) {
    const LastTokenCase &c = GetParam();
    std::string text = c.text;
    std::string token = "stale";
    SplitOffLastToken(text, token, c.delim);
    EXPECT_EQ(token, c.token);
    EXPECT_EQ(text, c.rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitOffLastTokenTest,
                         ::testing::ValuesIn(std::vector<LastTokenCase>{
                             {"/dir/file.jpg", '/', "file.jpg", "/dir"},
                             {"file", '/', "file", ""},
                             {"name.", '.', "", "name"},
                             {"", '/', "", ""},
                             {" a , b ", ',', "b", "a"},
                             {"a,\"b,c\"", ',', "\"b,c\"", "a"},
                             {"a,b\"c", ',', "a,b\"c", ""},
                         }));

// ---- SplitOffTokenAtString ----

TEST(SplitOffTokenAtString, SplitsAtEveryDelimiterOutsideQuotes) {
    struct Case {
        std::string text;
        std::string delim;
        std::vector<std::string> tokens;
    };
    const std::vector<Case> cases = {
        {"a;;;b;;;c", ";;;", {"a", "b", "c"}},
        {"ab", "abc", {"ab"}},
        {"\"x;;;y\";;; z ", ";;;", {"\"x;;;y\"", "z"}},
        {";;;a", ";;;", {"", "a"}},
        {"a;;;", ";;;", {"a"}},
        // An empty delimiter matches nowhere (it used to loop forever).
        {"a b", "", {"a b"}},
        {"", ";;;", {}},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        std::string token;
        std::vector<std::string> got;
        while (SplitOffTokenAtString(text, token, c.delim) && got.size() < 10)
            got.push_back(token);
        EXPECT_EQ(got, c.tokens) << "text '" << c.text << "' delim '" << c.delim << "'";
    }
}

// ---- Trims and case ----

TEST(Trim, RemovesOnlySpaceTabCrLf) {
    std::string s = " \t\r\n\va b\f\n ";
    TrimWhitespace(s);
    EXPECT_EQ(s, "\va b\f");
    std::string blank = " \t\r\n";
    TrimWhite(blank);
    EXPECT_EQ(blank, "");
    std::string right = "  x \r\n";
    TrimWhitespaceRight(right);
    EXPECT_EQ(right, "  x");
    std::string allBlank = "  \t";
    TrimWhitespaceRight(allBlank);
    EXPECT_EQ(allBlank, "");
}

TEST(LowerAscii, ChangesOnlyAsciiLetters) {
    EXPECT_EQ(LowerAscii("AbZ-09 \xC3\x89T\xC3\xA9"), "abz-09 \xC3\x89t\xC3\xA9");
}

// ---- Numbers ----

struct StringToLongCase {
    const char *text;
    long value;
};

class StringToLongTest : public ::testing::TestWithParam<StringToLongCase> {};

TEST_P(StringToLongTest, ConvertsLeadingDecimal) {
    EXPECT_EQ(StringToLong(GetParam().text), GetParam().value)
        << (GetParam().text ? GetParam().text : "null");
}

INSTANTIATE_TEST_SUITE_P(Cases, StringToLongTest,
                         ::testing::ValuesIn(std::vector<StringToLongCase>{
                             {"42", 42},
                             {" \t\n\v\f\r-17abc", -17},
                             {"+8", 8},
                             {"abc", 0},
                             {"", 0},
                             {"- 5", 0},
                             {nullptr, 0},
                             {"2147483647", INT32_MAX},
                             {"-2147483648", INT32_MIN},
                             {"3000000000", INT32_MAX},
                             {"-3000000000", INT32_MIN},
                             {"99999999999999999999999999", INT32_MAX},
                         }));

TEST(LongToString, FormatsDecimal) {
    EXPECT_EQ(LongToString(-123), "-123");
    EXPECT_EQ(LongToString(0), "0");
    EXPECT_EQ(StringToLong(std::string("77")), 77);
}

struct PadCase {
    int value;
    int width;
    std::string text;
};

class IntToZeroPaddedTest : public ::testing::TestWithParam<PadCase> {};

TEST_P(IntToZeroPaddedTest, PadsToWidth) {
    EXPECT_EQ(IntToZeroPadded(GetParam().value, GetParam().width), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, IntToZeroPaddedTest,
                         ::testing::ValuesIn(std::vector<PadCase>{
                             {7, 3, "007"},
                             {-5, 3, "-05"},
                             {1234, 2, "1234"},
                             {42, 0, "42"},
                             // Wider than the old fixed buffer held.
                             {5, 100, std::string(99, '0') + "5"},
                         }));

// ---- Editing ----

struct ReplaceCase {
    std::string text;
    std::string find;
    std::string repl;
    bool skipEscaped;
    std::string result;
};

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTest, ReplacesLeftToRight) {
    const ReplaceCase &c = GetParam();
    std::string text = c.text;
    ReplaceAllOccurrences(text, c.find, c.repl, c.skipEscaped);
    EXPECT_EQ(text, c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceAllTest,
                         ::testing::ValuesIn(std::vector<ReplaceCase>{
                             {"aaa", "a", "aa", false, "aaaaaa"},
                             {"\\\\n", "\\n", "\n", true, "\\\\n"},
                             {"\\\\n", "\\n", "\n", false, "\\\n"},
                             {"x\\ny", "\\n", "\n", true, "x\ny"},
                             {"\\nx", "\\n", "\n", true, "\nx"},
                             {"abcabc", "bc", "", false, "aa"},
                             // An empty find text is no match (it used to loop forever).
                             {"abc", "", "x", false, "abc"},
                         }));

// A bounded replacement stops replacing once the text passes its bound: the cut at the end alone would
// give the same text after asking for gigabytes. Here sixty thousand matches each replaced by sixty
// thousand bytes (3.6 GB) under a limit of 512 MB.
void ReplaceManyUnderAnAddressLimit() {
    if (!testsupport::LimitAddressSpaceGrowth(size_t{512} << 20))
        std::_Exit(2);
    std::string text(60000, 'x');
    const bool whole = ReplaceAllOccurrences(text, "x", std::string(60000, 'y'), false, 131072);
    std::_Exit(!whole && text == std::string(131072, 'y') ? 0 : 1);
}

TEST(ReplaceAllBounded, StopsReplacingAtTheBound) {
    if (!testsupport::kAddressLimitWorks)
        GTEST_SKIP() << "no address-space limit under AddressSanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReplaceManyUnderAnAddressLimit(), ::testing::ExitedWithCode(0), "");
}

// A text, its bound, and what it becomes: whole or cut.
struct BoundCase {
    const char *name;
    std::string text;
    size_t maxBytes;
    std::string result;
    bool whole;
};

void PrintTo(const BoundCase &c, std::ostream *os) {
    *os << c.name;
}

class ReplaceAllBoundTest : public ::testing::TestWithParam<BoundCase> {};

// "a" becomes "bb".
TEST_P(ReplaceAllBoundTest, CutsWhereTheResultWouldPassTheBound) {
    const BoundCase &c = GetParam();
    std::string text = c.text;
    EXPECT_EQ(ReplaceAllOccurrences(text, "a", "bb", false, c.maxBytes), c.whole);
    EXPECT_EQ(text, c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceAllBoundTest,
                         ::testing::ValuesIn(std::vector<BoundCase>{
                             {"ExactlyTheBound", "aa", 4, "bbbb", true},
                             {"OneOver", "aax", 4, "bbbb", false},
                             {"WithinTheBound", "a-a", 8, "bb-bb", true},
                             {"NoMatchOverTheBound", "xxxxx", 4, "xxxx", false},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

// A text of exactly the bound is whole; one byte more is cut, never inside a character.
class CutUtf8TextTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(CutUtf8TextTest, KeepsWholeCharactersUpToTheBound) {
    const BoundCase &c = GetParam();
    std::string text = c.text;
    EXPECT_EQ(CutUtf8Text(text, c.maxBytes), c.whole);
    EXPECT_EQ(text, c.result);
}

INSTANTIATE_TEST_SUITE_P(Cases, CutUtf8TextTest,
                         ::testing::ValuesIn(std::vector<BoundCase>{
                             {"ExactlyTheBound", "abcd", 4, "abcd", true},
                             {"OneByteOver", "abcde", 4, "abcd", false},
                             {"ShorterThanTheBound", "abc", 4, "abc", true},
                             {"TwoByteCharacterAcrossTheBound", "abc\xC3\x96", 4, "abc", false},
                             {"TwoByteCharacterEndingAtTheBound", "ab\xC3\x96z", 4, "ab\xC3\x96", false},
                             {"ThreeByteCharacterAcrossTheBound", "a\xE2\x80\x94z", 3, "a", false},
                             {"NothingKept", "a", 0, "", false},
                             {"EmptyText", "", 0, "", true},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RemoveTrailingSlash, RemovesOneSlashFromLongerTexts) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\\", "\\"}, {"/", "/"}, {"C:\\", "C:"}, {"/dir//", "/dir/"}, {"/dir", "/dir"}, {"", ""},
    };
    for (const auto &[in, out] : cases) {
        std::string s = in;
        RemoveTrailingSlash(s);
        EXPECT_EQ(s, out) << in;
    }
}

class CleanupHtmlTextTest : public ::testing::TestWithParam<std::pair<std::string, std::string>> {};

TEST_P(CleanupHtmlTextTest, ReplacesTableEntries) {
    EXPECT_EQ(CleanupHtmlText(GetParam().first), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Cases, CleanupHtmlTextTest,
                         ::testing::ValuesIn(std::vector<std::pair<std::string, std::string>>{
                             {"&amp;quot;", "&amp;quot;"},
                             {"a<BR />b", "a\nb"},
                             {"1<br/>2<BR/>3<br />4", "1\n2\n3\n4"},
                             {"&lt;br/&gt;", "<br/>"},
                             {"&quot;hi&quot; &#39;", "\"hi\" &#39;"},
                             {"it\xE2\x80\x99s", "it's"},
                             {"wait\xE2\x80\xA6", "wait..."},
                             {"a\xE2\x80\x94"
                              "b\xE2\x80\x93"
                              "c",
                              "a--b--c"},
                             {"caf\xC3\xA9 \xE2\x80\x93 x", "caf\xC3\xA9 -- x"},
                             // Letters whose UTF-8 form holds the bytes 133, 146, 150 and 151 stay intact.
                             {"\xC3\x85\xC3\x92\xC4\x96\xC4\x97", "\xC3\x85\xC3\x92\xC4\x96\xC4\x97"},
                         }));

// ---- Paths as text ----

struct SplitPathCase {
    std::string path;
    std::string folder;
    std::string name;
    std::string ext;
};

class SplitPathTest : public ::testing::TestWithParam<SplitPathCase> {};

TEST_P(SplitPathTest, SplitsFolderNameExt) {
    const SplitPathCase &c = GetParam();
    std::string folder = "x", name = "x", ext = "x";
    SplitPath(c.path, folder, name, ext);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(ext, c.ext);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitPathTest,
                         ::testing::ValuesIn(std::vector<SplitPathCase>{
                             {"/pics/cat_2.JPG", "/pics", "cat_2", "JPG"},
                             {"/pics/README", "/pics", "README", ""},
                             {".hidden", "", "hidden", ""},
                             {"file.tar.gz", "", "file.tar", "gz"},
                             {" /pics/ cat.jpg ", "/pics", "cat", "jpg"},
                             {"/pics/name.", "/pics", "name", ""},
                             // File names may hold double quotes: no quote handling here.
                             {"/a/b\"c/d\"e.jpg", "/a/b\"c", "d\"e", "jpg"},
                         }));

TEST(GetLowerExtension, TakesTextAfterLastDotOfWholePath) {
    EXPECT_EQ(GetLowerExtension("/My.Pics/readme"), "pics/readme");
    EXPECT_EQ(GetLowerExtension("photo.JPEG"), "jpeg");
    EXPECT_EQ(GetLowerExtension("README"), "readme");
    EXPECT_EQ(GetLowerExtension("a."), "");
    EXPECT_EQ(GetLowerExtension("/x/say\"hi\".PNG"), "png");
}

TEST(EndsWithNoCase, LowersTextOnlyAndNeedsLongerText) {
    EXPECT_TRUE(EndsWithNoCase("Book.TXT", ".txt"));
    EXPECT_FALSE(EndsWithNoCase(".txt", ".txt"));
    EXPECT_FALSE(EndsWithNoCase("book.txt", ".TXT"));
    EXPECT_FALSE(EndsWithNoCase("txt", ".txt"));
}

TEST(IsPathInList, ComparesNormalisedLowerCasePaths) {
    EXPECT_TRUE(IsPathInList("/Data/Pics/|\\More", "\\data\\pics"));
    EXPECT_TRUE(IsPathInList("/Data/Pics/|\\More", "/more/"));
    EXPECT_FALSE(IsPathInList("", "/pics"));
    EXPECT_FALSE(IsPathInList("/pics", "/pics/sub"));
    EXPECT_TRUE(IsPathInList("/x| / ", "/"));
}

// ---- Text-file decoding ----

TEST(IsValidUtf8, AcceptsWellFormedOnly) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"abc", true},
        {"caf\xC3\xA9", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xEF\xBB\xBF", true},
        {"caf\xE9", false},
        {"\xC3", false},
        {"\xE2\x80", false},
        {"\xC0\xAF", false},         // overlong '/'
        {"\xE0\x80\xAF", false},     // overlong '/'
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\x80", false},
        {"\xC3\x28", false},
    };
    for (const auto &[bytes, valid] : cases)
        EXPECT_EQ(IsValidUtf8(bytes), valid) << ::testing::PrintToString(bytes);
}

TEST(Windows1252ToUtf8, MapsEveryByte) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A~", "A~"},
        {"\xE9", "\xC3\xA9"},
        {"\x80", "\xE2\x82\xAC"},
        {"\x92", "\xE2\x80\x99"},
        {"\x85", "\xE2\x80\xA6"},
        {"\x96\x97", "\xE2\x80\x93\xE2\x80\x94"},
        {"\x8A\x9F", "\xC5\xA0\xC5\xB8"},
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(Windows1252ToUtf8(in), out) << ::testing::PrintToString(in);

    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_TRUE(IsValidUtf8(Windows1252ToUtf8(all)));
}

TEST(Utf8ToWindows1252, TurnsEveryByteBackAndMarksWhatDoesNotFit) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::string back;
    EXPECT_TRUE(Utf8ToWindows1252(Windows1252ToUtf8(all), back));
    EXPECT_EQ(back, all);
    // Cyrillic, an emoji and a stray continuation byte have no Windows-1252 byte.
    EXPECT_FALSE(Utf8ToWindows1252("a\xD0\xB6"
                                   "b\xF0\x9F\x98\x80"
                                   "c\x80",
                                   back));
    EXPECT_EQ(back, "a?b?c?");
}

TEST(DecodeTextFileBytes, KeepsUtf8DropsBomConverts1252) {
    EXPECT_EQ(DecodeTextFileBytes("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(DecodeTextFileBytes("\xEF\xBB\xBF"
                                  "caf\xC3\xA9"),
              "caf\xC3\xA9");
    EXPECT_EQ(DecodeTextFileBytes("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(DecodeTextFileBytes("\xEF\xBB\xBF"), "");
    EXPECT_EQ(DecodeTextFileBytes(""), "");
}

// The trace of a release program: every kind of value goes in, nothing comes out on either stream.
TEST(NyDebugStream, AcceptsAnyInsertionAndWritesNothing) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    NyDebugStreamT &after = NyDebugStream << "text" << std::string("s") << 42 << 1.5 << true << size_t{3};
    std::fflush(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(&after, &NyDebugStream);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

} // namespace
