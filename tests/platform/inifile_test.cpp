#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/inifile.h"
#include "tests/support/sandbox.h"

namespace {

struct LookupCase {
    const char *name;
    const char *text;
    const char *section;
    const char *key;
    bool found;
    const char *value;
};

const LookupCase kLookups[] = {
    {"plain", "[S]\nk=v\n", "S", "k", true, "v"},
    {"section ignores case", "[Software\\Maker]\nk=v\n", "SOFTWARE\\maker", "k", true, "v"},
    {"key ignores case", "[S]\nInstallLocation=x\n", "S", "installlocation", true, "x"},
    {"backslashes kept", "[S]\nk=C:\\a\\b\\\n", "S", "k", true, "C:\\a\\b\\"},
    {"value trimmed, inner blanks kept", "[S]\n  k =  a  b \t\n", "S", "k", true, "a  b"},
    {"CR LF lines", "[S]\r\nk=v\r\nj=w\r\n", "S", "j", true, "w"},
    {"comments skipped", "; k=no\n[S]\n# k=no\n  ; k=no\nk=yes\n", "S", "k", true, "yes"},
    {"semicolon inside value kept", "[S]\nk=a;b # c\n", "S", "k", true, "a;b # c"},
    {"only first '=' splits", "[S]\nk=a=b\n", "S", "k", true, "a=b"},
    {"empty value", "[S]\nk=\n", "S", "k", true, ""},
    {"last line without break", "[S]\nk=v", "S", "k", true, "v"},
    {"first key wins", "[S]\nk=1\nk=2\n", "S", "k", true, "1"},
    {"repeated section continues", "[S]\na=1\n[T]\nb=2\n[s]\nc=3\n", "S", "c", true, "3"},
    {"byte-order mark", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", true, "v"},
    {"keys before first section", "k=v\n[S]\n", "", "k", true, "v"},
    {"key in other section", "[S]\nk=v\n[T]\n", "T", "k", false, ""},
    {"missing section", "[S]\nk=v\n", "X", "k", false, ""},
    {"line without '='", "[S]\nk\n", "S", "k", false, ""},
    {"UTF-8 bytes kept", "[S]\nk=/home/\xC3\xA9l\xC3\xA8ve\n", "S", "k", true, "/home/\xC3\xA9l\xC3\xA8ve"},
};

class IniLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(IniLookup, FindsValue) {
    const LookupCase &c = GetParam();
    IniFile ini;
    ini.Parse(c.text);
    std::string value = "unchanged";
    EXPECT_EQ(ini.Get(c.section, c.key, value), c.found);
    if (c.found) {
        EXPECT_EQ(value, c.value);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IniLookup, testing::ValuesIn(kLookups), [](const auto &info) {
    std::string n = info.param.name;
    for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST(IniFile, RepeatedSectionIsOneSection) {
    IniFile ini;
    ini.Parse("[A]\nx=1\n[a]\ny=2\n");
    EXPECT_EQ(ini.SectionNames(), std::vector<std::string>{"A"});
    EXPECT_EQ(ini.Entries("A").size(), 2u);
}

// What a rewrite keeps: everything as read, apart from the values set, each line with its own line end;
// new lines take the file's first line end (CR LF in a file without one).
struct RewriteCase {
    const char *name;
    const char *text;
    std::vector<std::array<const char *, 3>> sets; // section, key, value
    const char *written;
};

const RewriteCase kRewrites[] = {
    {"nothing set keeps every line",
     "; top\n[S]\n  k = v \ngarbage\n\n# c\nk=second\n[T]\n",
     {},
     "; top\n[S]\n  k = v \ngarbage\n\n# c\nk=second\n[T]\n"},
    {"same value keeps its spacing", "[S]\r\n k = v\r\n", {{"s", "K", "v"}}, "[S]\r\n k = v\r\n"},
    {"changed value in place", "[S]\na=1\nb=2\n", {{"S", "a", "9"}}, "[S]\na=9\nb=2\n"},
    {"changed value keeps CR LF", "[S]\r\na=1\r\nb=2\r\n", {{"S", "a", "9"}}, "[S]\r\na=9\r\nb=2\r\n"},
    {"mixed line ends each kept",
     "[S]\r\na=1\nb=2\r\n",
     {{"S", "b", "3"}, {"S", "n", "x"}},
     "[S]\r\na=1\nb=3\r\nn=x\r\n"},
    {"first of duplicates changed", "[S]\nk=1\nk=2\n", {{"S", "k", "3"}}, "[S]\nk=3\nk=2\n"},
    {"new key after last key, before comments",
     "[S]\na=1\n\n; about T\n[T]\nb=2\n",
     {{"S", "n", "x"}},
     "[S]\na=1\nn=x\n\n; about T\n[T]\nb=2\n"},
    {"new key into the later block of a repeated section",
     "[S]\na=1\n[T]\n[S]\nb=2\n",
     {{"S", "n", "x"}},
     "[S]\na=1\n[T]\n[S]\nb=2\nn=x\n"},
    {"last line without break stays so", "[S]\r\na=1", {{"S", "a", "2"}}, "[S]\r\na=2"},
    {"new key after a last line without break", "[S]\na=1", {{"S", "n", "x"}}, "[S]\na=1\nn=x\n"},
    {"last line ending in a lone CR stays so", "[S]\na=1\r", {{"S", "a", "2"}}, "[S]\na=2\r"},
    {"new key after a last line ending in a lone CR", "[S]\na=1\r", {{"S", "n", "x"}}, "[S]\na=1\r\nn=x\n"},
    {"nothing but CRs", "\r\r", {}, "\r\r"},
    {"new section at the end after a blank line",
     "[S]\na=1",
     {{"New", "k", "v"}, {"New", "j", ""}},
     "[S]\na=1\n\n[New]\nk=v\nj=\n"},
    {"new section into an empty file", "", {{"New", "k", "v"}}, "[New]\r\nk=v\r\n"},
    {"new section into a file without line break", "; c", {{"New", "k", "v"}}, "; c\r\n\r\n[New]\r\nk=v\r\n"},
    {"line breaks in a value become blanks", "", {{"S", "k", "a\r\nb"}}, "[S]\r\nk=a  b\r\n"},
    {"nameless section first", "; c\n[S]\n", {{"", "k", "v"}}, "k=v\n; c\n[S]\n"},
};

class IniRewrite : public testing::TestWithParam<RewriteCase> {};

TEST_P(IniRewrite, KeepsWhatWasRead) {
    const RewriteCase &c = GetParam();
    IniFile ini;
    ini.Parse(c.text);
    for (const auto &[section, key, value] : c.sets)
        ini.Set(section, key, value);
    EXPECT_EQ(ini.Serialize(), c.written);
    // What was set reads back, and so does the rewrite.
    IniFile again;
    again.Parse(ini.Serialize());
    for (const auto &[section, key, value] : c.sets) {
        std::string read;
        ASSERT_TRUE(again.Get(section, key, read)) << key;
        std::string expected = value;
        for (char &ch : expected)
            if (ch == '\r' || ch == '\n')
                ch = ' ';
        EXPECT_EQ(read, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IniRewrite, testing::ValuesIn(kRewrites), [](const auto &info) {
    std::string n = info.param.name;
    for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST(IniFile, ManySectionsLoadAndResolve) {
    std::string text;
    for (int i = 0; i < 40000; ++i)
        text += "[Section" + std::to_string(i) + "]\nkey=" + std::to_string(i) + "\n";
    IniFile ini;
    ini.Parse(text);
    std::string value;
    ASSERT_TRUE(ini.Get("section39999", "KEY", value));
    EXPECT_EQ(value, "39999");
    ini.Set("Section20000", "key", "x");
    ASSERT_TRUE(ini.Get("Section20000", "key", value));
    EXPECT_EQ(value, "x");
}

TEST(IniFile, ReadFileTellsMissingFromUnreadable) {
    testsupport::SandBoxDir box;
    std::string bytes;
    EXPECT_EQ(IniFile::ReadFileBytes(box / "none.ini", bytes), IniFile::ReadResult::Missing);
    EXPECT_EQ(IniFile::ReadFileBytes(box / "none/deeper.ini", bytes), IniFile::ReadResult::Missing);
    EXPECT_EQ(IniFile::ReadFileBytes(box.Path(), bytes), IniFile::ReadResult::Failed);
    const std::string path = box.WriteFile("a.ini", std::string("x\0y", 3));
    ASSERT_EQ(IniFile::ReadFileBytes(path, bytes), IniFile::ReadResult::Read);
    EXPECT_EQ(bytes, std::string("x\0y", 3));
    std::string why;
    EXPECT_EQ(IniFile::ReadFileBytes(box.Path(), bytes, 100, &why), IniFile::ReadResult::Failed);
    EXPECT_EQ(why, "it is a folder");
}

// A limit refuses a larger file before reading it; a file of exactly the limit is read.
TEST(IniFile, ReadFileRefusesMoreBytesThanTheLimit) {
    testsupport::SandBoxDir box;
    const std::string path = box.WriteFile("a.ini", std::string(1000, 'x'));
    std::string bytes = "old";
    EXPECT_EQ(IniFile::ReadFileBytes(path, bytes, 999), IniFile::ReadResult::TooLarge);
    EXPECT_TRUE(bytes.empty());
    ASSERT_EQ(IniFile::ReadFileBytes(path, bytes, 1000), IniFile::ReadResult::Read);
    EXPECT_EQ(bytes.size(), 1000u);
}

TEST(IniFile, LoadReadsFileAndRejectsMissingOrFolder) {
    testsupport::SandBoxDir box;
    const std::string path = box.WriteFile("a.ini", "[S]\r\nk = v \r\n");
    IniFile ini;
    ASSERT_TRUE(ini.Load(path));
    std::string v;
    EXPECT_TRUE(ini.Get("s", "K", v));
    EXPECT_EQ(v, "v");

    EXPECT_FALSE(ini.Load(box / "missing.ini"));
    EXPECT_TRUE(ini.SectionNames().empty());
    EXPECT_FALSE(ini.Load(box.Path()));
}

} // namespace
