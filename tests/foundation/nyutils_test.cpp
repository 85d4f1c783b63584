#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "foundation/nyutils.h"
#include "tests/support/sandbox.h"

namespace {

using namespace std::string_literals;
using testsupport::SandBoxDir;

TEST(TrimClassLib, RemovesEveryByteUpToSpace) {
    std::string s = "\x01\x1F a\tb \x7F\x00 \n"s;
    TrimClassLib(s);
    EXPECT_EQ(s, "a\tb \x7F");
    std::string blank = "\x01\x02 ";
    TrimClassLib(blank);
    EXPECT_EQ(blank, "");
}

// ---- Separator splits ----

struct SeparatorCase {
    std::string text;
    std::string separator;
    bool result;
    std::string part; // head or tail
    std::string rest;
};

class SplitAtFirstSeparatorTest : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(SplitAtFirstSeparatorTest, SplitsAtFirstOccurrence) {
    const SeparatorCase &c = GetParam();
    std::string text = c.text;
    std::string head = "stale";
    EXPECT_EQ(SplitAtFirstSeparator(text, head, c.separator), c.result);
    EXPECT_EQ(head, c.part);
    EXPECT_EQ(text, c.rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitAtFirstSeparatorTest,
                         ::testing::ValuesIn(std::vector<SeparatorCase>{
                             {"key=value=x", "=", true, "key", "value=x"},
                             {"abc", "=", true, "abc", ""},
                             {"", "=", false, "", ""},
                             {"=x", "=", true, "", "x"},
                             {"x=", "=", true, "x", ""},
                             {" a :: b ", "::", true, "a", "b"},
                             {"\x01"
                              "a\x02=\x03"
                              "b",
                              "=", true, "a", "b"},
                             {"\"a=b\"=c", "=", true, "\"a", "b\"=c"},
                             // An empty separator is no match (it used to loop forever).
                             {"a=b", "", true, "a=b", ""},
                         }));

class SplitAtLastSeparatorTest : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(SplitAtLastSeparatorTest, SplitsAtLastOccurrence) {
    const SeparatorCase &c = GetParam();
    std::string text = c.text;
    std::string tail = "stale";
    EXPECT_EQ(SplitAtLastSeparator(text, tail, c.separator), c.result);
    EXPECT_EQ(tail, c.part);
    EXPECT_EQ(text, c.rest);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitAtLastSeparatorTest,
                         ::testing::ValuesIn(std::vector<SeparatorCase>{
                             {" /a/b.txt ", "/", true, "b.txt", "/a"},
                             {"abc", "/", true, "abc", ""},
                             {"", "/", false, "", ""},
                             {"/x", "/", true, "x", ""},
                             {"x/", "/", true, "", "x"},
                             {"a b  c", " ", true, "c", "a b"},
                             {"a/b", "", true, "a/b", ""},
                         }));

struct FolderNameExtCase {
    std::string path;
    std::string folder;
    std::string name;
    std::string ext;
};

class SplitFolderNameExtTest : public ::testing::TestWithParam<FolderNameExtCase> {};

TEST_P(SplitFolderNameExtTest, Splits) {
    const FolderNameExtCase &c = GetParam();
    std::string folder = "x", name = "x", ext = "x";
    SplitFolderNameExt(c.path, folder, name, ext);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(ext, c.ext);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitFolderNameExtTest,
                         ::testing::ValuesIn(std::vector<FolderNameExtCase>{
                             {"/Prog/tool.exe", "/Prog", "tool", "exe"},
                             {"/Prog/README", "/Prog", "README", ""},
                             {"tool.tar.gz", "", "tool.tar", "gz"},
                             {"/dir/.cfg", "/dir", "", "cfg"},
                             {"", "", "", ""},
                         }));

TEST(GetExtensionNoDot, TakesDotAfterLastSlash) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.scr", "scr"},      {"/dir.x/file", ""}, {"a.", ""},
        {"/d/f.tar.gz", "gz"}, {"noext", ""},       {"/d/.cfg", "cfg"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(GetExtensionNoDot(in), out) << in;
}

TEST(ChangeCase, UpperCasesAsciiOnly) {
    std::string s = "abc 123 xyz";
    ChangeCase(s, 2, false);
    EXPECT_EQ(s, "ABC 123 XYZ");
    std::string accented = "caf\xC3\xA9 \xE9";
    ChangeCase(accented, 2, false);
    EXPECT_EQ(accented, "CAF\xC3\xA9 \xE9");
}

// ---- Command-line program ----

class GetCommandLineProgramTest : public ::testing::Test {
  protected:
    SandBoxDir sb;
    std::string app = sb.WriteFile("Program Files/App/app.sh", "#!/bin/sh\n");
    std::string noExt = sb.WriteFile("bin/runme", "");
};

TEST_F(GetCommandLineProgramTest, FindsExistingFileWithBlanksInPath) {
    struct Case {
        std::string line;
        std::string prog;
        std::string args;
    };
    const std::vector<Case> cases = {
        {app + " -x y", app, "-x y"},    {app, app, ""}, {app + " ", app, ""},
        {"  " + app + " -q", app, "-q"}, // leading blanks do not shift the arguments
        {noExt + " a", noExt, "a"},      // no trailing '.' for a file without extension
    };
    for (const Case &c : cases) {
        std::string args = "stale";
        EXPECT_EQ(GetCommandLineProgram(c.line, args), c.prog) << c.line;
        EXPECT_EQ(args, c.args) << c.line;
    }
}

TEST_F(GetCommandLineProgramTest, WithoutFileTakesFirstWord) {
    struct Case {
        std::string line;
        std::string prog;
        std::string args;
    };
    const std::vector<Case> cases = {
        {"notepad.exe", "notepad.exe", ""},
        {"tool -v", "tool", "-v"},
        {"\"" + sb.Path() + "/no such/app.bin\" -x \"a b\"", sb.Path() + "/no such/app.bin", "-x \"a b\""},
        {sb.Path() + "/missing/app arg", sb.Path() + "/missing/app", "arg"},
        {"/nonexistent-program-q7", "/nonexistent-program-q7", ""},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        std::string args = "stale";
        EXPECT_EQ(GetCommandLineProgram(c.line, args), c.prog) << c.line;
        EXPECT_EQ(args, c.args) << c.line;
    }
}

// ---- Text files ----

class TextFileTest : public ::testing::Test {
  protected:
    SandBoxDir sb;
};

TEST_F(TextFileTest, LoadTextFileLinesEndsEveryLineWithCrLf) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a\r\nb\nc", "a\r\nb\r\nc\r\n"},
        {"a\n\nb\n", "a\r\n\r\nb\r\n"},
        {"a\rb", "a\rb\r\n"},
        {"", ""},
        {"caf\xE9\n", "caf\xC3\xA9\r\n"},
        {"caf\xC3\xA9\n", "caf\xC3\xA9\r\n"},
        {"\xEF\xBB\xBFhi\n", "hi\r\n"},
    };
    for (const auto &[content, expected] : cases) {
        const std::string path = sb.WriteFile("f.txt", content);
        std::string out = "stale";
        EXPECT_TRUE(LoadTextFileLines(out, path)) << ::testing::PrintToString(content);
        EXPECT_EQ(out, expected) << ::testing::PrintToString(content);
    }
}

TEST_F(TextFileTest, UnreadableSourcesGiveNothing) {
    const std::string folder = sb.MakeDir("folder");
    const std::string fifo = sb / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {sb / "missing.txt", folder, fifo}) {
        std::string out = "stale";
        EXPECT_FALSE(LoadTextFileLines(out, path)) << path;
        EXPECT_EQ(out, "") << path;
        EXPECT_EQ(ReadSmallTextFile(path), "") << path;
    }
}

TEST_F(TextFileTest, ReadSmallTextFileStripsTrailingControlsAndStopsAtNul) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"text\r\n\r\n", "text"},
        {"caf\xE9", "caf\xC3\xA9"}, // a final byte above 127 stays (and is decoded)
        {"\tab\x00"
         "cd\n"s,
         "\tab"},
        {"\xEF\xBB\xBF"
         "x y \t\x00"s,
         "x y "},
        {"", ""},
    };
    for (const auto &[content, expected] : cases) {
        const std::string path = sb.WriteFile("f.txt", content);
        EXPECT_EQ(ReadSmallTextFile(path), expected) << ::testing::PrintToString(content);
    }
}

TEST_F(TextFileTest, ReadSmallTextFileCapsAt128000Bytes) {
    const std::string big = sb.WriteFile("big.txt", std::string(130000, 'x'));
    EXPECT_EQ(ReadSmallTextFile(big), std::string(128000, 'x'));

    // A UTF-8 letter across the cap is dropped whole instead of turning the text into Windows-1252.
    const std::string utf8 = sb.WriteFile("utf8.txt", std::string(127999, 'x') + "\xC3\xA9" + "yyyy");
    EXPECT_EQ(ReadSmallTextFile(utf8), std::string(127999, 'x'));

    // A Windows-1252 letter as the last byte under the cap is kept.
    const std::string cp1252 = sb.WriteFile("1252.txt", std::string(127999, 'x') + "\xE9" + "yyyy");
    EXPECT_EQ(ReadSmallTextFile(cp1252), std::string(127999, 'x') + "\xC3\xA9");
}

// ---- Canonical path ----

TEST(GetCanonicalLongPath, KeepsLongestExistingPrefix) {
    SandBoxDir sb;
    sb.MakeDir("a/b");
    const std::string root = sb.Path();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {root + "/a/b", root + "/a/b"},
        {root + "/a/b/", root + "/a/b"},
        {root + "//a///b", root + "/a/b"},
        {root + "/a/b/missing/c", root + "/a/b"},
        {root + "/a/B", root + "/a"}, // names are case-sensitive
        {"/nonexistent-root-q7/x", "/nonexistent-root-q7/x"},
        {"no/such/relative", "no/such/relative"},
        {"/", "/"},
        {"", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(GetCanonicalLongPath(in), out) << in;
}

// ---- Memo lines ----

TEST(JoinMemoPathLines, AppendsNonEmptyLocalLines) {
    std::string out = "/first";
    JoinMemoPathLines(out, {"/a", "", "\\\\server\\share", "/b ", "//home/me/pics", "///x", "/c//d"}, "|");
    EXPECT_EQ(out, "/first|/a|/b |/c//d") << "lines beginning with // are switched off";

    std::string fresh;
    JoinMemoPathLines(fresh, {"", "/a", "/b"}, "|");
    EXPECT_EQ(fresh, "/a|/b");
}

} // namespace
