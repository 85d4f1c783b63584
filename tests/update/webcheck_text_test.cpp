// Tags, version comparison and the what's-new section: text work without the network.
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/tamapprunner.h"
#include "tests/support/sandbox.h"
#include "update/nyutils_hvu.h"
#include "update/nyutils_hvuwebcheck.h"

using testsupport::SandBoxDir;

namespace {

struct TagCase {
    const char *name;
    std::string file;
    bool found;
    std::string value;
};

void PrintTo(const TagCase &c, std::ostream *os) {
    *os << c.name;
}

class TagValue : public ::testing::TestWithParam<TagCase> {};

TEST_P(TagValue, FirstLineWithThePairWins) {
    SandBoxDir box;
    const std::string path = box.WriteFile("v.txt", GetParam().file);
    std::string value = "stale";
    EXPECT_EQ(GetTagValue(path, &value, "Program_Version"), GetParam().found);
    EXPECT_EQ(value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TagValue,
    ::testing::ValuesIn(std::vector<TagCase>{
        {"OnItsLine", "x\n<Program_Version>1.37</Program_Version>\ny\n", true, "1.37"},
        {"LastLineWithoutLineBreak", "x\n<Program_Version>1.37</Program_Version>", true, "1.37"},
        {"NotTrimmed", "<Program_Version> 1.37 </Program_Version>\r\n", true, " 1.37 "},
        {"FirstWins", "<Program_Version>1</Program_Version>\n<Program_Version>2</Program_Version>\n", true,
         "1"},
        {"OpeningOnly", "<Program_Version>1.37\n</Program_Version>\n", false, ""},
        {"ClosingBeforeOpening", "</Program_Version>x<Program_Version>1</Program_Version>\n", false, ""},
        {"EmptyValue", "<Program_Version></Program_Version>\n", true, ""},
        {"LongLine", std::string(3000, 'x') + "<Program_Version>9.1</Program_Version>\n", true, "9.1"},
        {"Missing", "<WhatsNewFile>a.txt</WhatsNewFile>\n", false, ""},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TagValue, UnreadableFileGivesNothing) {
    std::string value = "stale";
    EXPECT_FALSE(GetTagValue("/nonexistent/v.txt", &value, "Program_Version"));
    EXPECT_EQ(value, "");
}

struct InfoCase {
    const char *name;
    std::string file;
    bool result;
    std::string webPage, version, remote;
};

void PrintTo(const InfoCase &c, std::ostream *os) {
    *os << c.name;
}

class UpdateInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(UpdateInfo, ReadsTheThreeTags) {
    SandBoxDir box;
    const std::string path = box.WriteFile("Tindrel.hvupdate", GetParam().file);
    std::string w = "stale", v = "stale", r = "stale";
    EXPECT_EQ(ReadUpdateInfoFile(path, &w, &v, &r), GetParam().result);
    EXPECT_EQ(w, GetParam().webPage);
    EXPECT_EQ(v, GetParam().version);
    EXPECT_EQ(r, GetParam().remote);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateInfo,
    ::testing::ValuesIn(std::vector<InfoCase>{
        {"AllThree",
         "<WebPage>https://a/</WebPage>\n<Version>1.36.1</Version>\n"
         "<VersionFileRemote>http://h/v.txt</VersionFileRemote>\n",
         true, "https://a/", "1.36.1", "http://h/v.txt"},
        {"WebPageOnLastLineWithoutLineBreak", "<Version>1.2</Version>\n<WebPage>https://a/</WebPage>", true,
         "https://a/", "1.2", ""},
        {"LaterLineWins", "<Version>1</Version>\n<Version>2</Version>\n", false, "", "2", ""},
        {"OpeningTagOnly", "<Version>1.36.1\n", false, "", "", ""},
        {"ClosingBeforeOpening", "</Version>x<Version>1</Version>\n", false, "", "", ""},
        {"NotTrimmedCrLf", "<Version> 1.2 </Version>\r\n", false, "", " 1.2 ", ""},
        {"RemoteTagIsNotVersionTag", "<VersionFileRemote>http://h/v</VersionFileRemote>\n", false, "", "",
         "http://h/v"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(UpdateInfo, FolderChoosesDescriptionInNameOrderOrTheProgramsOwn) {
    SandBoxDir box;
    box.MakeDir("prog/A.hvupdate"); // a folder never counts
    box.WriteFile("prog/Solvane.hvupdate", "<WebPage>s</WebPage>\n");
    box.WriteFile("prog/TINDREL.HVUPDATE", "<WebPage>t</WebPage>\n");
    std::string w, v, r;
    ASSERT_TRUE(FindUpdateInfoFile(box / "prog", &w, &v, &r));
    EXPECT_EQ(w, "s");
    ASSERT_TRUE(FindUpdateInfoFile(box / "prog/", &w, &v, &r, "Tindrel"));
    EXPECT_EQ(w, "t");

    std::string untouched = "kept";
    EXPECT_FALSE(FindUpdateInfoFile(box.MakeDir("empty"), &untouched, &v, &r));
    EXPECT_EQ(untouched, "kept");
}

struct CompareCase {
    std::string local, remote;
    int rc;
    std::string message;
};

// Long versions by their length: the name of each case lands in the list of tests.
std::string ShortVersion(const std::string &version) {
    return version.size() <= 16 ? version
                                : version.substr(0, 8) + "... (" + std::to_string(version.size()) + " chars)";
}

void PrintTo(const CompareCase &c, std::ostream *os) {
    *os << ShortVersion(c.local) << " vs " << ShortVersion(c.remote);
}

class Compare : public ::testing::TestWithParam<CompareCase> {};

TEST_P(Compare, ResultAndMessage) {
    std::string message = "untouched";
    EXPECT_EQ(CompareVersionInfo(GetParam().local, GetParam().remote, &message), GetParam().rc);
    EXPECT_EQ(message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Compare,
    ::testing::ValuesIn(std::vector<CompareCase>{
        {"1.36", "1.36.0", 0, "untouched"},
        {"1.36.1", "1.36.1", 0, "untouched"},
        {"1.36", "1.36.1", 1, "A new version is available (v1.36.1)."},
        {"1.36", "1.37", 1, "A new version is available (v1.37)."},
        {"1.9", "1.10", 1, "A new version is available (v1.10)."},
        {"1.36.1", "1.36", 2, "You have a newer version (v1.36.1) than what's on the web (v1.36)."},
        {"1.36", "", -1, "Remote version information not found."},
        {"", "1.36", -1, "Local version information not found."},
        {"1.-1", "1.0", -1, "Version information in wrong format."},
        {"1.x", "1.0", 0, "untouched"},
        {"1..2", "1..3", 0, "untouched"},
        {" 1 . 37 ", "1.37", 0, "untouched"},
        // Versions are quoted whole in the messages: a longer one is no version.
        {"1.36", std::string(kMaxVersionLength, '7'), 1,
         "A new version is available (v" + std::string(kMaxVersionLength, '7') + ")."},
        {"1.36", std::string(kMaxVersionLength + 1, '7'), -1, "Version information in wrong format."},
        {std::string(1 << 20, '7'), "1.36", -1, "Version information in wrong format."},
        {"1.36", "1." + std::string(1 << 20, '0') + "37", -1, "Version information in wrong format."},
    }));

// Versions of any length are compared in time that grows with their length: two versions of a
// million parts each take milliseconds (cutting part after part off a copy of the rest took more than
// half a minute; the test's time-out in CMakeLists.txt catches that).
TEST(Compare, LongVersionsPartByPart) {
    std::string many;
    for (int i = 0; i < 1000000; ++i)
        many += "1.";
    EXPECT_EQ(CompareVersionNumbers(many + "1", many + "1"), kUpdateUpToDate);
    EXPECT_EQ(CompareVersionNumbers(many + "1", many + "2"), kUpdateRemoteNewer);
    EXPECT_EQ(CompareVersionNumbers(many + "2", many + "1.9"), kUpdateLocalNewer);
    EXPECT_EQ(CompareVersionNumbers(many + "-1", many + "1"), kUpdateFailed);
}

struct SectionCase {
    const char *name;
    std::string text, local, remote;
    int rc;
    std::string section;
};

void PrintTo(const SectionCase &c, std::ostream *os) {
    *os << c.name;
}

class WhatsNew : public ::testing::TestWithParam<SectionCase> {};

TEST_P(WhatsNew, SectionNewerThanInstalled) {
    std::string section;
    EXPECT_EQ(ExtractWhatsNewSection(&GetParam().text, GetParam().local, GetParam().remote, &section),
              GetParam().rc);
    EXPECT_EQ(section, GetParam().section);
}

const std::string kNewestFirst = "Changes:\n@1.38\nthirty-eight\n@v1.37\nthirty-seven\n@1.36\nthirty-six\n";
const std::string kOldestFirst =
    "Changes:\r\n@1.36\r\nthirty-six\r\n@1.37\r\nthirty-seven\r\n@1.38\r\nthirty-eight\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, WhatsNew,
    ::testing::ValuesIn(std::vector<SectionCase>{
        {"NewestFirst", kNewestFirst, "1.36", "1.38", 1,
         "Changes:\n@1.38\nthirty-eight\n@v1.37\nthirty-seven\n"},
        {"OldestFirst", kOldestFirst, "1.36", "1.38", 1,
         "@1.37\r\nthirty-seven\r\n@1.38\r\nthirty-eight\r\n"},
        {"VHeaderForLocal", kNewestFirst, "1.37", "1.38", 1, "Changes:\n@1.38\nthirty-eight\n"},
        {"NoHeaderForRemote", kNewestFirst, "1.36", "1.39", 1, kNewestFirst},
        {"InstalledIsNewest", "@1.36\nthirty-six\n", "1.36", "1.36", -1, ""},
        // A header of 1.36 is no header of 1.3: the 1.3 section is found on its own line.
        {"PrefixIsNoHeader", "@1.36 (May)\nthirty-six\n@1.3\nthree\n", "1.3", "1.36", 1,
         "@1.36 (May)\nthirty-six\n"},
        {"HeaderOnlyAtLineStart", "see @1.36\n@1.37\nnew\n@1.36\nold\n", "1.36", "1.37", 1,
         "see @1.36\n@1.37\nnew\n"},
        {"OldestFirstLastSection", "@1.36\nx\n@1.37", "1.36", "1.37", 1, "@1.37"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CrLf, EveryLineFeedGetsCarriageReturn) {
    EXPECT_EQ(ConvertToCrLf("a\nb\r\nc"), "a\r\nb\r\r\nc");
    EXPECT_EQ(ConvertToCrLf(""), "");
}

TEST(UpdaterArguments, OptionsThenTheCheckOfThisFolder) {
    EXPECT_EQ(UpdaterArguments("-show", "/T/Apps/My Prog"),
              (std::vector<std::string>{"-show", "-check", "-closexits", "-scandir=/T/Apps/My Prog"}));
    EXPECT_EQ(UpdaterArguments("", "/p"), (std::vector<std::string>{"-check", "-closexits", "-scandir=/p"}));
    EXPECT_EQ(UpdaterArguments("-a  \"-b c\"", "/p"),
              (std::vector<std::string>{"-a", "-b c", "-check", "-closexits", "-scandir=/p"}));
}

// The built-in check reads the options as the updater would get them: the same arguments, as text.
TEST(UpdaterArguments, OptionsTextHoldsTheSameArguments) {
    EXPECT_EQ(UpdaterOptionsText("-show", "/T/Apps/My Prog"),
              "-show -check -closexits \"-scandir=/T/Apps/My Prog\"");
    EXPECT_EQ(UpdaterOptionsText("", "/p"), "-check -closexits \"-scandir=/p\"");
    for (const std::string folder : {"/p", "/T/Apps/My Prog", "/a-b/c_d.e"})
        EXPECT_EQ(SplitCommandLineArgs(UpdaterOptionsText("-a \"-b c\"", folder)),
                  UpdaterArguments("-a \"-b c\"", folder))
            << folder;
}

} // namespace
