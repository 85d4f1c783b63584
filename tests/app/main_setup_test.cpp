#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_setup.h"
#include "platform/nyfolders.h"
#include "platform/registrystore.h"
#include "tests/app/app_fakes.h"
#include "tests/support/sandbox.h"

namespace {

using apptest::FakeSetupHost;
using testsupport::SandBoxDir;
using testsupport::ScopedEnv;

const NyBranding kTindrel{"Tindrel", NyProduct::Tindrel, "Tindrel", "Solvane Screensaver"};
const NyBranding kSolvane{"Solvane", NyProduct::Solvane, "Kestrum", "Solvane Screensaver"};

std::string Expanded(std::string text) {
    ExpandPathMacros(text);
    return text;
}

// A sandbox with its own home and registry store; the current folder is given back afterwards.
class SetupTest : public ::testing::Test {
  protected:
    SetupTest()
        : home_("HOME", box / "home"), config_("XDG_CONFIG_HOME", box / "home/.config"),
          dirs_("XDG_CONFIG_DIRS", box / "etc"), cwd_(std::filesystem::current_path()) {
        registrystore::SetStoreFileForTests(box / "registry.ini");
        for (const char *file : {"prog/Tindrel", "prog/Tindrel.exe", "prog/ssTindrel.scr", "prog/Solvane"})
            box.WriteFile(file, "program");
    }
    ~SetupTest() override {
        registrystore::ClearStoreFileForTests();
        std::filesystem::current_path(cwd_);
    }

    void WriteInstallLocation(const std::string &key, const std::string &location) {
        registry_ += "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + key +
                     "_is1]\nInstallLocation=" + location + "\n";
        box.WriteFile("registry.ini", registry_);
    }

    SandBoxDir box;
    ScopedEnv home_, config_, dirs_;
    std::filesystem::path cwd_;
    std::string registry_;
    NyFolders folders;
    NyRunMode mode;
    FakeSetupHost host;
};

// ---------------------------------------------------------------------------------------------------------

TEST(ProgramName, DropsOnlyLowerCaseSs) {
    const std::vector<std::pair<std::string, std::string>> cases = {{"ssTindrel", "Tindrel"},
                                                                    {"Tindrel", "Tindrel"},
                                                                    {"SSTindrel", "SSTindrel"},
                                                                    {"sSolvane", "sSolvane"},
                                                                    {"ss", ""},
                                                                    {"s", "s"}};
    for (const auto &[file, name] : cases)
        EXPECT_EQ(ProgramNameFromFileName(file), name) << file;
}

TEST_F(SetupTest, ScreensaverAndProgramFileShareNameAndSettings) {
    box.MakeDir("prog/KsMedia");
    TMainSetup scr(kTindrel, box / "prog/ssTindrel.scr", {}, folders, mode, host);
    ASSERT_TRUE(scr.SetupDirectories());
    const NyFolders fromScr = folders;

    TMainSetup exe(kTindrel, box / "prog/Tindrel.exe", {}, folders, mode, host);
    ASSERT_TRUE(exe.SetupDirectories());
    EXPECT_EQ(fromScr.programname, "Tindrel");
    EXPECT_EQ(folders.programname, "Tindrel");
    EXPECT_EQ(fromScr.settingsfile, folders.settingsfile);
    EXPECT_EQ(host.caption, "Tindrel powered by halvarn.example");
}

TEST_F(SetupTest, FoldersBesideTheProgram) {
    box.MakeDir("prog/KsMedia");
    box.WriteFile("prog/Tindrel.ini", "[x]\n");
    // An install location that would also do is not looked at.
    box.MakeDir("inst/KsMedia");
    WriteInstallLocation("Tindrel", box / "inst");
    TMainSetup setup(kTindrel, box / "prog/Tindrel", {}, folders, mode, host);
    ASSERT_TRUE(setup.SetupDirectories());

    const std::string config = box / "home/Documents/Halvarn/Tindrel/";
    EXPECT_EQ(folders.appdir, box / "prog/");
    EXPECT_EQ(folders.configdir, config);
    EXPECT_EQ(folders.defaultimagesdir, box / "prog/SolMedia/DefaultImages");
    EXPECT_EQ(folders.ininame, "Tindrel.ini");
    EXPECT_EQ(folders.settingsfile, config + "Tindrel.ini");
    EXPECT_FALSE(folders.portable);
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(box / "prog"));
    // The default settings file is copied once; the user's KsMedia folder is made, empty.
    EXPECT_EQ(testsupport::ReadWholeFile(config + "Tindrel.ini"), "[x]\n");
    EXPECT_TRUE(std::filesystem::is_directory(config + "KsMedia"));
    EXPECT_TRUE(host.messages.empty());
}

// A settings folder that cannot be made (here a file stands where the documents folder would be, which
// stops root too) is said at start-up in one line of standard error, after the program's name; the start
// goes on.
TEST_F(SetupTest, SettingsFolderThatCannotBeMadeIsSaidAtStart) {
    box.MakeDir("prog/KsMedia");
    box.WriteFile("home/Documents", "not a folder");
    for (const NyBranding *branding : {&kTindrel, &kSolvane}) {
        TMainSetup setup(*branding, box / "prog/Tindrel", {}, folders, mode, host);
        testing::internal::CaptureStderr();
        const bool started = setup.SetupDirectories();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(started);
        EXPECT_EQ(said, std::string(branding->title) + ": cannot create the settings folder " +
                            box / "home/Documents/Halvarn/" + branding->productName + "/: Not a directory\n");
        EXPECT_TRUE(host.messages.empty());
    }
}

// An installed program tells the maker's updater where it lives at every start; a portable one does not.
TEST_F(SetupTest, InstalledProgramLeavesTheUpdaterRedirectFile) {
    const std::string redirect =
        box / "home/.local/share/Halvarn/Kardon/RedirectFiles/Tindrel.hvupdateredirect";
    ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    box.MakeDir("prog/KsMedia");
    TMainSetup setup(kTindrel, box / "prog/Tindrel", {}, folders, mode, host);
    ASSERT_TRUE(setup.SetupDirectories());
    EXPECT_EQ(testsupport::ReadWholeFile(redirect), box / "prog");

    std::filesystem::remove(redirect);
    box.WriteFile("prog/ConfigDir.ini", "PORTABLE=1\n");
    TMainSetup portable(kTindrel, box / "prog/Tindrel", {}, folders, mode, host);
    ASSERT_TRUE(portable.SetupDirectories());
    ASSERT_TRUE(folders.portable);
    EXPECT_FALSE(std::filesystem::exists(redirect));
}

TEST_F(SetupTest, ScreensaverHasItsOwnConfigurationFolderAndNoUserMedia) {
    box.MakeDir("prog/KsMedia");
    TMainSetup setup(kSolvane, box / "prog/Solvane", {}, folders, mode, host);
    ASSERT_TRUE(setup.SetupDirectories());
    EXPECT_EQ(folders.configdir, box / "home/Documents/Halvarn/Kestrum/");
    EXPECT_FALSE(std::filesystem::exists(folders.configdir + "KsMedia"));
}

TEST_F(SetupTest, MediaRootFromInstallLocationWithoutTrailingSeparator) {
    box.MakeDir("inst/KsMedia");
    WriteInstallLocation("Tindrel", box / "inst");
    TMainSetup setup(kTindrel, box / "prog/Tindrel", {}, folders, mode, host);
    ASSERT_TRUE(setup.SetupDirectories());
    EXPECT_EQ(folders.appdir, box / "inst/");
    EXPECT_EQ(folders.defaultimagesdir, box / "inst/SolMedia/DefaultImages");
}

TEST_F(SetupTest, ScreensaverAlsoSearchesItsDisplayNameKey) {
    box.MakeDir("inst/KsMedia");
    WriteInstallLocation("Solvane Screensaver", box / "inst/");
    TMainSetup setup(kSolvane, box / "prog/Solvane", {}, folders, mode, host);
    ASSERT_TRUE(setup.SetupDirectories());
    EXPECT_EQ(folders.appdir, box / "inst/");
}

TEST_F(SetupTest, NoMediaRootNamesEveryPlaceLookedIn) {
    WriteInstallLocation("Tindrel", box / "inst");
    WriteInstallLocation("Solvane Screensaver", box / "never");
    TMainSetup setup(kTindrel, box / "prog/Tindrel", {}, folders, mode, host);
    EXPECT_FALSE(setup.SetupDirectories());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              "Error: Could not find the KsMedia subdirectory required by the Program (looked in " +
                  box / "prog/" + ";" + box / "inst/" + ";" + Expanded("%ProgramFiles%/Tindrel/") + ").");
    EXPECT_TRUE(folders.configdir.empty());
    EXPECT_FALSE(std::filesystem::exists(box / "home/Documents"));
}

TEST_F(SetupTest, EmptyInstallLocationIsNotListed) {
    WriteInstallLocation("Tindrel", "");
    TMainSetup setup(kTindrel, box / "prog/Tindrel", {}, folders, mode, host);
    EXPECT_FALSE(setup.SetupDirectories());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].find("(looked in " + box / "prog/" + ";" +
                                    Expanded("%ProgramFiles%/Tindrel/") + ")"),
              std::string::npos)
        << host.messages[0];
}

// ---------------------------------------------------------------------------------------------------------
// The command line, both passes as the start-up reads them

struct CommandLineCase {
    std::vector<std::string> args;
    const char *programFile;
    // Expected run mode.
    bool windowed, previewmode, screensaver, configonly, wakeupallowed, oneinstancecheck;
    NyWindowId previewparent, watchedwindow;
    bool splitgiven;
    int splitcolumns, splitrows;
    const char *awaymessage;
    std::vector<std::string> calls;
};

void PrintTo(const CommandLineCase &c, std::ostream *os) {
    *os << "args:";
    for (const std::string &a : c.args)
        *os << " " << a;
}

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, BothPasses) {
    const CommandLineCase &c = GetParam();
    NyFolders folders;
    folders.programpath = c.programFile;
    NyRunMode mode;
    FakeSetupHost host;
    TMainSetup setup(kTindrel, c.programFile, c.args, folders, mode, host);
    EXPECT_TRUE(setup.ParseCommandLine(true));
    EXPECT_TRUE(setup.ParseCommandLine(false));

    EXPECT_EQ(mode.windowed, c.windowed);
    EXPECT_EQ(mode.previewmode, c.previewmode);
    EXPECT_EQ(mode.screensaver, c.screensaver);
    EXPECT_EQ(mode.configonly, c.configonly);
    EXPECT_EQ(mode.wakeupallowed, c.wakeupallowed);
    EXPECT_EQ(mode.oneinstancecheck, c.oneinstancecheck);
    EXPECT_EQ(mode.previewparent, c.previewparent);
    EXPECT_EQ(mode.watchedwindow, c.watchedwindow);
    EXPECT_EQ(mode.splitgiven, c.splitgiven);
    EXPECT_EQ(mode.splitcolumns, c.splitcolumns);
    EXPECT_EQ(mode.splitrows, c.splitrows);
    EXPECT_EQ(mode.awaymessage, c.awaymessage);
    EXPECT_EQ(host.calls, c.calls);
}

// Columns: args, program file; windowed, preview, screensaver, configonly, wakeupallowed, oneinstance;
// previewparent, watchedwindow; splitgiven, columns, rows; away message; host calls.
INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLine,
    ::testing::Values(
        CommandLineCase{
            {}, "/p/Tindrel.exe", false, false, false, false, true, true, 0, 0, false, 0, 0, "", {}},
        CommandLineCase{
            {}, "/p/ssTindrel.SCR", true, false, false, true, true, true, 0, 0, false, 0, 0, "", {}},
        CommandLineCase{{"/c:1234", "/window"},
                        "/p/T",
                        true,
                        false,
                        false,
                        true,
                        false,
                        false,
                        0,
                        1234,
                        false,
                        0,
                        0,
                        "",
                        {"watch"}},
        CommandLineCase{{"/c", "1234"},
                        "/p/T",
                        true,
                        false,
                        false,
                        true,
                        true,
                        false,
                        0,
                        1234,
                        false,
                        0,
                        0,
                        "",
                        {"watch"}},
        CommandLineCase{
            {"-c:0x10"}, "/p/T", true, false, false, true, true, false, 0, 16, false, 0, 0, "", {"watch"}},
        CommandLineCase{
            {"/c", "-x"}, "/p/T", true, false, false, true, true, true, 0, 0, false, 0, 0, "", {}},
        CommandLineCase{{"c"}, "/p/T", true, false, false, true, true, true, 0, 0, false, 0, 0, "", {}},
        CommandLineCase{
            {"/update"}, "/p/T", true, false, false, true, true, true, 0, 0, false, 0, 0, "", {"updater -show"}},
        CommandLineCase{{"/P", "5678"},
                        "/p/T",
                        false,
                        true,
                        false,
                        false,
                        false,
                        false,
                        5678,
                        5678,
                        false,
                        0,
                        0,
                        "",
                        {"embed 5678", "watch", "rebuild"}},
        CommandLineCase{{"/p"}, "/p/T", false, true, false, false, true, true, 0, 0, false, 0, 0, "", {}},
        // A handle that does not convert is still taken, and nothing of the handle's work is done.
        CommandLineCase{{"/l", "abc", "/window"},
                        "/p/T",
                        true,
                        true,
                        false,
                        false,
                        false,
                        false,
                        0,
                        0,
                        false,
                        0,
                        0,
                        "",
                        {}},
        CommandLineCase{{"/S"}, "/p/T", false, false, true, false, true, true, 0, 0, false, 0, 0, "", {}},
        CommandLineCase{
            {"/sx", "-a", "/a"}, "/p/T", false, false, false, false, true, true, 0, 0, false, 0, 0, "", {}},
        CommandLineCase{
            {"/s", "/window"}, "/p/T", true, false, true, false, false, false, 0, 0, false, 0, 0, "", {}},
        CommandLineCase{
            {"/hsplit"}, "/p/T", false, false, false, false, true, true, 0, 0, true, 2, 0, "", {}},
        CommandLineCase{{"/hsplit", "4", "/vsplit", "3"},
                        "/p/T",
                        false,
                        false,
                        false,
                        false,
                        true,
                        true,
                        0,
                        0,
                        true,
                        4,
                        3,
                        "",
                        {}},
        CommandLineCase{
            {"/vsplit", "x"}, "/p/T", false, false, false, false, true, true, 0, 0, true, 0, 2, "", {}},
        CommandLineCase{{"/away", "Hello"},
                        "/p/T",
                        false,
                        false,
                        false,
                        false,
                        true,
                        true,
                        0,
                        0,
                        false,
                        0,
                        0,
                        "Hello",
                        {}},
        // The first pass reads c as the configuration switch before the second takes it as the message.
        CommandLineCase{
            {"/away", "c"}, "/p/T", true, false, false, true, true, true, 0, 0, false, 0, 0, "c", {}}));

TEST(ClassLibInteger, Conversions) {
    struct Case {
        const char *text;
        bool ok;
        int64_t value;
    };
    const Case cases[] = {{"1234", true, 1234},
                          {" -5", true, -5},
                          {"+7", true, 7},
                          {"$1F", true, 31},
                          {"0x10", true, 16},
                          {"2147483647", true, 2147483647},
                          {"2147483648", false, 0},
                          {"0xFFFFFFFF", true, 0xFFFFFFFFLL},
                          {"0x100000000", false, 0},
                          {"12px", false, 0},
                          {"", false, 0},
                          {"0x", false, 0},
                          {"5 ", false, 0}};
    for (const Case &c : cases) {
        int64_t value = -1;
        EXPECT_EQ(ConvertClassLibInteger(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

} // namespace
