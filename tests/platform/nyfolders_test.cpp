#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/nyutils_win.h"
#include "platform/nyfolders.h"
#include "platform/programfile.h"
#include "tests/support/addresslimit.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::SandBoxDir;
using testsupport::ScopedEnv;

std::string TestName(std::string n) {
    for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

// The program's folder as the kernel names it, with its trailing '/'.
std::string ExeFolder() {
    char buf[PATH_MAX + 1] = {};
    const ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    const std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return exe.substr(0, exe.find_last_of('/') + 1);
}

std::string AppDir() {
    return programfile::ExecutableDir();
}
std::string AppDrive() {
    std::string m = programfile::MountPointOf(AppDir());
    return m == "/" ? m : m + "/";
}

// A home of its own: HOME and the XDG variables point into the sandbox.
class FolderEnv : public testing::Test {
  protected:
    SandBoxDir box;
    std::string home = box.MakeDir("home");
    std::string docs = home + "/Documents";
    ScopedEnv homeEnv{"HOME", home};
    ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv data{"XDG_DATA_HOME", std::nullopt};
    ScopedEnv systemRoot{"SystemRoot", std::nullopt};
    ScopedEnv winDir{"WinDir", std::nullopt};
    ScopedEnv foo{"FOO", std::nullopt};

    // "<HOME>", "<DOCS>", "<APPDIR>", "<APPDRIVE>" in expectations.
    std::string Fill(std::string text) const {
        const std::pair<std::string, std::string> marks[] = {
            {"<HOME>", home}, {"<DOCS>", docs}, {"<APPDIR>", AppDir()}, {"<APPDRIVE>", AppDrive()}};
        for (const auto &[mark, value] : marks)
            for (size_t p; (p = text.find(mark)) != std::string::npos;)
                text.replace(p, mark.size(), value);
        return text;
    }
};

struct ExpandCase {
    const char *name;
    const char *in;
    const char *out;
};

const ExpandCase kExpands[] = {
    {"case-sensitive match", "%windir%/x", "%windir%/x"},
    {"unset environment variable removed", "%SystemRoot%/x", "/x"},
    {"documents", "%MyDocuments%/a", "<DOCS>/a"},
    {"every occurrence", "%MYDOCUMENTS%/a;%MYDOCUMENTS%/b", "<DOCS>/a;<DOCS>/b"},
    {"pictures", "%MYPICTURES%", "<HOME>/Pictures"},
    {"missing config folder falls back to documents", "%APPDATA%/Sub", "<DOCS>/Sub"},
    {"profile", "%PROFILE%/x", "<HOME>/x"},
    {"missing data folder falls back to documents", "%COMMONAPPDATA%", "<DOCS>"},
    {"no favorites or drives", "a%Favorites%b%Drives%c", "abc"},
    {"program folder", "%APPDIR%/KsMedia", "<APPDIR>/KsMedia"},
    {"program mount point", "%APPDRIVE%x", "<APPDRIVE>x"},
    {"unknown variable before APPDIR", "%FOO%%APPDIR%", "%FOO%<APPDIR>"},
    {"lone percent before APPDIR", "100% sure: %APPDIR% and %APPDIR%", "100% sure: <APPDIR> and <APPDIR>"},
    {"lower-case APPDIR unchanged", "%appdir%", "%appdir%"},
    {"EXEDIR is no folder variable", "%EXEDIR%x", "%EXEDIR%x"},
    {"plain text", "/srv/media", "/srv/media"},
};

class Expand : public FolderEnv, public testing::WithParamInterface<ExpandCase> {};

TEST_P(Expand, Cases) {
    std::string text = GetParam().in;
    ExpandPathMacros(text);
    EXPECT_EQ(text, Fill(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(Table, Expand, testing::ValuesIn(kExpands),
                         [](const auto &info) { return TestName(info.param.name); });

TEST_F(FolderEnv, ExistingFoldersAndEnvironment) {
    box.MakeDir("home/.config");
    box.MakeDir("home/.local/share/applications");
    box.WriteFile("home/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    ScopedEnv root("SystemRoot", "/win");
    struct Case {
        const char *in;
        std::string out;
    } cases[] = {
        {"%APPDATA%/Sub", home + "/.config/Sub"},
        {"%COMMONAPPDATA%", home + "/.local/share"},
        {"%StartMenu%", home + "/.local/share/applications"},
        {"%MYDOCUMENTS%", home + "/Papers"},
        {"%SystemRoot%%SystemRoot%", "/win/win"},
    };
    for (const Case &c : cases) {
        std::string text = c.in;
        ExpandPathMacros(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_PERSONAL, "/x"), home + "/Papers/x");
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_DRIVES), "");
}

// A text made of folder variables fills in to many times its size; with a bound it stops there, never
// cutting a character. Each case fills 16 MB of one variable under an address-space limit of 48 MB, so a
// variable that is not bounded fails, even though the text is cut in the end.
struct BoundCase {
    const char *name;
    const char *variable;
};

class ExpandBounded : public FolderEnv, public testing::WithParamInterface<BoundCase> {};

bool ExpandsWithinTheBound(const std::string &variable, const std::string &value, bool limited) {
    std::string text;
    while (text.size() < (size_t{16} << 20))
        text += variable;
    if (limited && !testsupport::LimitAddressSpaceGrowth(size_t{48} << 20))
        return false;
    // The program folder on its own too: ExpandPathMacros cuts the text before it comes to it.
    if (variable == "%APPDIR%")
        ExpandAppDirMacros(text, 100001);
    else
        ExpandPathMacros(text, 100001);
    // As many whole values as fit, then the part of the next that fits.
    std::string expected;
    while (expected.size() < 100001)
        expected += value;
    expected.resize(100001);
    return text == expected;
}

TEST_P(ExpandBounded, StopsAtTheBound) {
    const std::string longValue = "/" + std::string(3999, 'v');
    ScopedEnv root("SystemRoot", longValue);
    ScopedEnv longHome("HOME", longValue);
    const std::string variable = GetParam().variable;
    const std::string value = variable == "%APPDIR%"        ? AppDir()
                              : variable == "%MyDocuments%" ? longValue + "/Documents"
                                                            : longValue;
    if (!testsupport::kAddressLimitWorks) {
        EXPECT_TRUE(ExpandsWithinTheBound(variable, value, false));
        return;
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(ExpandsWithinTheBound(variable, value, true) ? 0 : 1), testing::ExitedWithCode(0),
                "");
}

INSTANTIATE_TEST_SUITE_P(Table, ExpandBounded,
                         testing::ValuesIn(std::vector<BoundCase>{
                             {"EnvironmentVariable", "%SystemRoot%"},
                             {"SpecialFolder", "%MyDocuments%"},
                             {"ProgramFolder", "%APPDIR%"},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

struct IniCase {
    const char *name;
    std::string content;
    const char *key;
    bool found;
    std::string value;
};

const IniCase kIni[] = {
    {"last line without break", "CONFIGDIR=/cfg", "CONFIGDIR", true, "/cfg"},
    {"CR LF", "PORTABLE=1\r\nCONFIGDIR=/cfg\r\n", "CONFIGDIR", true, "/cfg"},
    {"blanks around key and value", "  CONFIGDIR  =  /c f g \t\n", "CONFIGDIR", true, "/c f g"},
    {"comment line", "//CONFIGDIR=/no\nCONFIGDIR=/yes\n", "CONFIGDIR", true, "/yes"},
    {"first line wins", "CONFIGDIR=/one\nCONFIGDIR=/two\n", "CONFIGDIR", true, "/one"},
    {"keys are case-sensitive", "configdir=/cfg\n", "CONFIGDIR", false, ""},
    {"quotes protect equals", "CONFIGDIR=\"/a=b\"\n", "CONFIGDIR", true, "\"/a=b\""},
    {"line without equals is all key", "PORTABLE\n", "PORTABLE", true, ""},
    {"short line ignored", "P=\nPO\n", "P", false, ""},
    {"long line read whole", "CONFIGDIR=/" + std::string(5000, 'x') + "\n", "CONFIGDIR", true,
     "/" + std::string(5000, 'x')},
    {"Windows-1252 value", "CONFIGDIR=/caf\xE9\n", "CONFIGDIR", true, "/caf\xC3\xA9"},
};

class IniKey : public testing::TestWithParam<IniCase> {};

TEST_P(IniKey, Cases) {
    SandBoxDir box;
    const std::string path = box.WriteFile("ConfigDir.ini", GetParam().content);
    std::string value = "stale";
    EXPECT_EQ(ReadIniKeyValue(path, GetParam().key, value), GetParam().found);
    EXPECT_EQ(value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Table, IniKey, testing::ValuesIn(kIni),
                         [](const auto &info) { return TestName(info.param.name); });

TEST(IniKeyFile, MissingFileHasNoKeys) {
    SandBoxDir box;
    std::string value = "stale";
    EXPECT_FALSE(ReadIniKeyValue(box / "ConfigDir.ini", "PORTABLE", value));
    EXPECT_EQ(value, "");
}

long EntryCount(const std::string &dir) {
    return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
}

TEST(FolderWritable, ProbeLeavesNothingBehind) {
    SandBoxDir box;
    EXPECT_TRUE(IsFolderWritable(box.Path()));
    EXPECT_TRUE(IsFolderWritable(box.Path() + "/"));
    EXPECT_EQ(EntryCount(box.Path()), 0);
    EXPECT_FALSE(IsFolderWritable(box / "missing"));
    EXPECT_EQ(EntryCount(box.Path()), 0);
}

TEST(FolderWritable, UsersFileOfTheProbeNameIsUntouched) {
    SandBoxDir box;
    const std::string mine = box.WriteFile("testing_configdir_writability.dat", "user data");
    const std::string alsoMine = box.WriteFile("testing_configdir_writability.dat.1", "more");
    EXPECT_TRUE(IsFolderWritable(box.Path()));
    EXPECT_EQ(ReadWholeFile(mine), "user data");
    EXPECT_EQ(ReadWholeFile(alsoMine), "more");
    EXPECT_EQ(EntryCount(box.Path()), 2);
}

// ResolveConfigDir with a sandbox program folder; "<PROG>" and "<CFG>" (the XDG config home) in
// expectations besides FolderEnv's marks.
class ConfigDir : public FolderEnv {
  protected:
    std::string prog = box.MakeDir("prog") + "/";

    void Resolve(const std::string &ini, std::string &dir, bool &portable, bool create = true) {
        if (!ini.empty())
            box.WriteFile("prog/ConfigDir.ini", ini);
        ResolveConfigDir(prog, dir, create, "Tindrel", "Halvarn/Tindrel", portable);
    }
};

struct PortableCase {
    const char *ini;
    bool portable;
};

class Portable : public ConfigDir, public testing::WithParamInterface<PortableCase> {};

TEST_P(Portable, Cases) {
    std::string dir;
    bool portable = !GetParam().portable;
    Resolve(GetParam().ini, dir, portable);
    EXPECT_EQ(portable, GetParam().portable);
    EXPECT_EQ(dir, portable ? prog : docs + "/Halvarn/Tindrel/");
    EXPECT_TRUE(FolderExists(dir));
}

const PortableCase kPortable[] = {
    {"", false},
    {"PORTABLE=False\n", true},
    {"PORTABLE=false\n", false},
    {"PORTABLE=FALSE\n", false},
    {"PORTABLE\n", true},
    {"PORTABLE=\n", true},
    {"PORTABLE=1", true},
    {"portable=1\n", false},
};
INSTANTIATE_TEST_SUITE_P(Table, Portable, testing::ValuesIn(kPortable));

struct ConfigDirCase {
    const char *name;
    const char *ini;
    const char *dir;
    bool created = true; // the fallback after a failed creation is not created
};

const ConfigDirCase kConfigDirs[] = {
    {"dot", "CONFIGDIR=.\n", "<PROG>"},
    {"dot slash", "CONFIGDIR=./Settings\n", "<PROG>Settings/"},
    {"dot backslash", "CONFIGDIR=.\\Settings\n", "<PROG>Settings/"},
    {"EXEDIR", "CONFIGDIR=%EXEDIR%Settings\n", "<PROG>Settings/"},
    {"bare APPDATA gets default subfolder", "CONFIGDIR=%APPDATA%\n", "<CFG>/Halvarn/Tindrel/"},
    {"APPDATA with own subfolder", "CONFIGDIR=%APPDATA%\\Mine\n", "<CFG>/Mine/"},
    {"absolute path created", "CONFIGDIR=<HOME>/My Cfg/deep\n", "<HOME>/My Cfg/deep/"},
    {"quoted absolute path", "CONFIGDIR=\"<HOME>/My Cfg\"\n", "<HOME>/My Cfg/"},
    {"quoted relative path", "CONFIGDIR= \"My Settings\" \n", "<PROG>My Settings/"},
    {"bare relative path beside the ini", "CONFIGDIR=Settings\n", "<PROG>Settings/"},
    {"relative path with backslashes", "CONFIGDIR=Cfg\\Deep\n", "<PROG>Cfg/Deep/"},
    {"relative path above the program", "CONFIGDIR=../Shared\n", "<PROG>../Shared/"},
    {"last line without break", "PORTABLE=false\nCONFIGDIR=<HOME>/cfg", "<HOME>/cfg/"},
    {"empty value keeps default", "CONFIGDIR=%Favorites%\n", "<DOCS>/Halvarn/Tindrel/"},
    {"uncreatable falls back to default", "CONFIGDIR=<PROG>ConfigDir.ini/sub\n", "<DOCS>/Halvarn/Tindrel/",
     false},
    {"portable default is program folder", "PORTABLE=1\nCONFIGDIR=<PROG>ConfigDir.ini/x\n", "<PROG>"},
};

class ConfigDirValue : public ConfigDir, public testing::WithParamInterface<ConfigDirCase> {};

TEST_P(ConfigDirValue, Cases) {
    box.MakeDir("home/.config");
    auto fill = [&](std::string text) {
        for (const auto &[mark, value] : {std::pair<std::string, std::string>{"<PROG>", prog},
                                          std::pair<std::string, std::string>{"<CFG>", home + "/.config"}})
            for (size_t p; (p = text.find(mark)) != std::string::npos;)
                text.replace(p, mark.size(), value);
        return Fill(text);
    };
    std::string dir;
    bool portable = false;
    Resolve(fill(GetParam().ini), dir, portable);
    EXPECT_EQ(dir, fill(GetParam().dir));
    EXPECT_EQ(FolderExists(dir), GetParam().created);
}

INSTANTIATE_TEST_SUITE_P(Table, ConfigDirValue, testing::ValuesIn(kConfigDirs),
                         [](const auto &info) { return TestName(info.param.name); });

TEST_F(ConfigDir, ProductNameInFolderSkipsDefaultSubfolder) {
    const std::string cfg = box.MakeDir("Tindrel-config");
    ScopedEnv c("XDG_CONFIG_HOME", cfg);
    std::string dir;
    bool portable = false;
    Resolve("CONFIGDIR=%APPDATA%\n", dir, portable);
    EXPECT_EQ(dir, cfg + "/");
}

TEST_F(ConfigDir, MissingFolderNotCreatedFallsBackToDocuments) {
    std::string dir;
    bool portable = false;
    Resolve("CONFIGDIR=" + home + "/absent\n", dir, portable, false);
    EXPECT_EQ(dir, docs + "/Halvarn/Tindrel/");
    EXPECT_FALSE(FolderExists(home + "/absent"));
    EXPECT_FALSE(FolderExists(dir)); // the last fallback is neither created nor tested
}

TEST_F(ConfigDir, EmptyProgramDirMeansProgramFolder) {
    std::string dir;
    bool portable = true;
    ResolveConfigDir("", dir, false, "Tindrel", "Halvarn/Tindrel", portable);
    // Unless the test program's folder holds a ConfigDir.ini, the default is under the documents.
    if (!FileExistsOrUnc(GetExeDirectory() + "ConfigDir.ini")) {
        EXPECT_FALSE(portable);
        EXPECT_EQ(dir, docs + "/Halvarn/Tindrel/");
    }
}

// A settings folder that cannot be made is said at start-up in one line: the folder, why, and where the
// settings go instead when another folder takes them.
struct NotMadeCase {
    const char *name;
    const char *ini;
    const char
        *documents; // "file": a file in its place; "locked": mode 555; "settings": holds the default folder
    bool asOrdinaryUser;
    const char *problem;
};

void PrintTo(const NotMadeCase &c, std::ostream *os) {
    *os << c.name;
}

class ConfigDirNotMade : public ConfigDir, public testing::WithParamInterface<NotMadeCase> {};

TEST_P(ConfigDirNotMade, Cases) {
    const NotMadeCase &c = GetParam();
    const std::string documents = c.documents;
    if (documents == "file")
        box.WriteFile("home/Documents", "not a folder");
    else if (documents == "settings")
        box.MakeDir("home/Documents/Halvarn/Tindrel");
    else
        box.MakeDir("home/Documents");
    if (documents == "locked") {
        ASSERT_EQ(::chmod(box.Path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(docs.c_str(), 0555), 0);
    }
    std::string ini = c.ini;
    for (size_t p; (p = ini.find("<PROG>")) != std::string::npos;)
        ini.replace(p, 6, prog);
    if (!ini.empty())
        box.WriteFile("prog/ConfigDir.ini", ini);
    std::string dir, problem = "left from before";
    bool portable = false;
    // Root may write into any folder: such cases take an ordinary user's file-system identity.
    const bool root = c.asOrdinaryUser && ::geteuid() == 0;
    if (root)
        ::setfsuid(65534);
    ResolveConfigDir(prog, dir, true, "Tindrel", "Halvarn/Tindrel", portable, &problem);
    if (root)
        ::setfsuid(0);
    ::chmod(docs.c_str(), 0755);
    std::string expected = Fill(c.problem);
    for (size_t p; (p = expected.find("<PROG>")) != std::string::npos;)
        expected.replace(p, 6, prog);
    EXPECT_EQ(problem, expected);
}

const NotMadeCase kNotMade[] = {
    {"made", "", "", false, ""},
    {"documents is a file", "", "file", false,
     "cannot create the settings folder <DOCS>/Halvarn/Tindrel/: Not a directory"},
    {"documents read only", "", "locked", true,
     "cannot create the settings folder <DOCS>/Halvarn/Tindrel/: Permission denied"},
    {"named folder under a file", "CONFIGDIR=<PROG>ConfigDir.ini/sub\n", "settings", false,
     "cannot create the settings folder <PROG>ConfigDir.ini/sub/: Not a directory; the settings are kept in "
     "<DOCS>/Halvarn/Tindrel/"},
};
INSTANTIATE_TEST_SUITE_P(Table, ConfigDirNotMade, testing::ValuesIn(kNotMade),
                         [](const auto &info) { return TestName(info.param.name); });

class CopyIfMissing : public testing::Test {
  protected:
    SandBoxDir box;
    std::string src = box.MakeDir("src") + "/";
    std::string dst = box / "dst/deep/";
    void SetUp() override { box.WriteFile("src/settings.ini", "defaults"); }
};

TEST_F(CopyIfMissing, CopiesIntoNewFolder) {
    CopyFileIfMissing(src, "settings.ini", box / "dst/deep", true);
    EXPECT_EQ(ReadWholeFile(dst + "settings.ini"), "defaults");
}

TEST_F(CopyIfMissing, CasesThatCopyNothing) {
    // Missing folder without permission to create it.
    CopyFileIfMissing(src, "settings.ini", dst, false);
    EXPECT_FALSE(FolderExists(dst));
    // Missing source.
    CopyFileIfMissing(src, "absent.ini", dst, true);
    EXPECT_FALSE(FolderExists(dst));
    // Same folder, spelled without the trailing slash.
    CopyFileIfMissing(box / "src", "settings.ini", src, true);
    EXPECT_EQ(EntryCount(src), 1);
    // Existing target, even one the source would overwrite.
    const std::string target = box.WriteFile("dst/deep/settings.ini", "user edits");
    CopyFileIfMissing(src, "settings.ini", dst, true);
    EXPECT_EQ(ReadWholeFile(target), "user edits");
}

TEST(EnsureSubfolder, CreatesEveryLevel) {
    SandBoxDir box;
    EnsureSubfolder("KsMedia/inner", box.Path());
    EXPECT_TRUE(FolderExists(box / "KsMedia/inner"));
    EnsureSubfolder("KsMedia", box.Path() + "/");
    EXPECT_EQ(EntryCount(box / "KsMedia"), 1);
}

TEST(ExeDirectory, ProgramFolderWithAndWithoutSubPath) {
    const std::string dir = ExeFolder();
    EXPECT_EQ(GetExeDirectory(), dir);
    EXPECT_EQ(GetExeDirectory(""), dir);
    EXPECT_EQ(GetExeDirectory("sub/deeper"), dir + "sub/deeper/");
    EXPECT_EQ(GetExeDirectory("sub/"), dir + "sub/");
}

} // namespace
