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
    ASSERT_EQ(ini.Sections().size(), 1u);
    EXPECT_EQ(ini.Sections()[0].entries.size(), 2u);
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
    EXPECT_TRUE(ini.Sections().empty());
    EXPECT_FALSE(ini.Load(box.Path()));
}

} // namespace
