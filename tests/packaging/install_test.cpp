// `make install` into a DESTDIR: the tree, the links, the .desktop files (as desktop-file-validate
// judges them), stripped programs, the registry store entry, and the installed program started from
// another folder finding its media, beside itself and through the store. Runs the real install of this
// build folder; the programs run under Xvfb.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/programrun.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadWholeFile;
using testsupport::SandBoxDir;

int RunShell(const std::string &command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a command prints on its standard output and error, and its exit code.
std::string ShellOutput(const std::string &command, int *code = nullptr) {
    std::string out;
    if (std::FILE *pipe = popen((command + " 2>&1").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            out.append(buffer, n);
        const int status = pclose(pipe);
        if (code)
            *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return out;
}

class InstallTest : public ::testing::Test {
  protected:
    // Installs the build under <folder>/root, as a package build would; its output goes to the log.
    static int InstallInto(const std::string &folder, const std::string &log = "/dev/null") {
        return RunShell("DESTDIR='" + folder + "/root' '" NY_CMAKE "' --install '" NY_BUILD_DIR "' >'" + log +
                        "' 2>&1");
    }

    static void SetUpTestSuite() {
        box_ = new SandBoxDir;
        installed_ = InstallInto(box_->Path(), box_->Path() + "/install.log");
    }
    static void TearDownTestSuite() {
        delete box_;
        box_ = nullptr;
    }
    static std::string Root(const std::string &path) { return box_->Path() + "/root" + path; }

    // Starts the program in a home of its own from a folder that is not its own, and tells whether it
    // found a media root: Tindrel then makes the user's own KsMedia folder in its configuration folder
    // (without one it shows a message box and waits). It is ended afterwards.
    static bool FindsItsMedia(const std::string &program, const std::string &configDirs,
                              int patienceMs = testsupport::kProgramPatienceMs) {
        return StartsAndMakes(program, configDirs, "Documents/Halvarn/Tindrel/KsMedia", nullptr, patienceMs);
    }
    // Starts the program as above and tells whether the file or folder `made` (in its home) appeared.
    static bool StartsAndMakes(const std::string &program, const std::string &configDirs,
                               const std::string &made, std::string *homeUsed = nullptr,
                               int patienceMs = testsupport::kProgramPatienceMs) {
        static int run = 0;
        const std::string home = box_->Path() + "/home" + std::to_string(++run);
        if (homeUsed)
            *homeUsed = home;
        fs::create_directories(home + "/Documents");
        fs::create_directories(home + "/run");
        fs::permissions(home + "/run", fs::perms::owner_all, fs::perm_options::replace);
        testsupport::ProgramRun started({program, "/window"},
                                        testsupport::ChildEnvironment({{"HOME", home},
                                                                       {"XDG_CONFIG_HOME", home + "/.config"},
                                                                       {"XDG_CONFIG_DIRS", configDirs},
                                                                       {"XDG_RUNTIME_DIR", home + "/run"},
                                                                       {"XDG_DOCUMENTS_DIR", std::nullopt},
                                                                       {"SDL_AUDIODRIVER", "dummy"}}),
                                        home);
        const std::string path = home + "/" + made;
        testsupport::WaitUntil([&] { return fs::exists(path) || !started.Running(); }, patienceMs);
        return fs::exists(path);
    }

    static SandBoxDir *box_;
    static int installed_;
};

SandBoxDir *InstallTest::box_ = nullptr;
int InstallTest::installed_ = -1;

TEST_F(InstallTest, GivesTheTreeTheLinksAndTheDesktopFiles) {
    ASSERT_EQ(installed_, 0) << ReadWholeFile(box_->Path() + "/install.log");
    for (const std::string program : {"Tindrel", "Solvane"}) {
        const std::string dir = Root("/opt/" + program);
        EXPECT_TRUE(fs::is_regular_file(dir + "/" + program)) << dir;
        EXPECT_EQ(access((dir + "/" + program).c_str(), X_OK), 0);
        EXPECT_TRUE(fs::is_regular_file(dir + "/dwlGina3.so"));
        EXPECT_TRUE(fs::is_directory(dir + "/KsMedia"));
        EXPECT_TRUE(fs::is_directory(dir + "/SolMedia/DefaultImages"));
        EXPECT_FALSE(fs::is_symlink(dir + "/KsMedia")) << "the media itself, not a link into the build";

        const std::string link = Root(std::string(NY_INSTALL_PREFIX) + "/bin/" + program);
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link).is_relative(), true);
        EXPECT_TRUE(fs::equivalent(link, dir + "/" + program)) << "resolves inside the DESTDIR tree too";
    }
    const std::string tindrel =
        ReadWholeFile(Root(std::string(NY_INSTALL_PREFIX) + "/share/applications/tindrel.desktop"));
    EXPECT_NE(tindrel.find("Exec=/opt/Tindrel/Tindrel\n"), std::string::npos) << tindrel;
    const std::string solvane =
        ReadWholeFile(Root(std::string(NY_INSTALL_PREFIX) + "/share/applications/solvane.desktop"));
    EXPECT_NE(solvane.find("Exec=/opt/Solvane/Solvane /s\n"), std::string::npos) << solvane;

    EXPECT_EQ(ReadWholeFile(Root("/etc/xdg/Halvarn/registry.ini")),
              "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tindrel_is1]\n"
              "InstallLocation=/opt/Tindrel/\n"
              "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Solvane_is1]\n"
              "InstallLocation=/opt/Solvane/\n");
}

// The menus' own checker finds nothing wrong in them: no error, no warning.
TEST_F(InstallTest, DesktopFilesPassTheDesktopEntryChecker) {
    ASSERT_EQ(installed_, 0);
    for (const std::string name : {"tindrel.desktop", "solvane.desktop"}) {
        const std::string file = Root(std::string(NY_INSTALL_PREFIX) + "/share/applications/" + name);
        ASSERT_TRUE(fs::is_regular_file(file)) << file;
        int code = -1;
        const std::string said = ShellOutput("desktop-file-validate '" + file + "'", &code);
        EXPECT_EQ(code, 0) << said;
        EXPECT_EQ(said.find("error:"), std::string::npos) << said;
        EXPECT_EQ(said.find("warning:"), std::string::npos) << said;
    }
}

// The build keeps its debug information; what is installed carries none, nor a symbol table.
TEST_F(InstallTest, ProgramsAndTheLockLibraryAreStripped) {
    ASSERT_EQ(installed_, 0);
    for (const std::string program : {"Tindrel", "Solvane"}) {
        for (const std::string &file : {program, std::string("dwlGina3.so")}) {
            const std::string path = Root("/opt/" + program + "/" + file);
            int code = -1;
            const std::string sections = ShellOutput("readelf -S -W '" + path + "'", &code);
            ASSERT_EQ(code, 0) << sections;
            EXPECT_EQ(sections.find(".debug_"), std::string::npos) << path;
            EXPECT_EQ(sections.find(".symtab"), std::string::npos) << path;
        }
        // Stripped, the library still names its entry points to the loader.
        const std::string library = Root("/opt/" + program + "/dwlGina3.so");
        EXPECT_NE(ShellOutput("readelf --dyn-syms -W '" + library + "'").find("wlDisableKey"),
                  std::string::npos);
    }
}

TEST_F(InstallTest, ReinstallReplacesEverySectionOfTheProgramAndKeepsTheRest) {
    ASSERT_EQ(installed_, 0);
    SandBoxDir again;
    fs::create_directories(again / "root/etc/xdg/Halvarn");
    const std::string store = again / "root/etc/xdg/Halvarn/registry.ini";
    {
        std::FILE *f = std::fopen(store.c_str(), "w");
        // The program's section twice (the store is read by people too): a later start would follow the
        // first one.
        std::fputs(
            "[Mine]\nKeep=a;b\n[software\\microsoft\\windows\\currentversion\\uninstall\\TINDREL_IS1]\n"
            "InstallLocation=/old/\n[After]\nAlso=1\n"
            " [SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tindrel_is1] \r\n"
            "InstallLocation=/older/\r\n[Last]\nz=[1]\\",
            f);
        std::fclose(f);
    }
    ASSERT_EQ(InstallInto(again.Path()), 0);
    EXPECT_EQ(ReadWholeFile(store), "[Mine]\nKeep=a;b\n[After]\nAlso=1\n[Last]\nz=[1]\\\n"
                                    "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tindrel_is1]\n"
                                    "InstallLocation=/opt/Tindrel/\n"
                                    "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Solvane_is1]\n"
                                    "InstallLocation=/opt/Solvane/\n");
}

// A store saved by an editor that marks UTF-8 and ends lines with CR LF: the program's section is still
// found behind the mark, the mark stays first, and each kept line keeps its own line end.
TEST_F(InstallTest, ReinstallOverAStoreWithAByteOrderMarkAndCrLfLines) {
    ASSERT_EQ(installed_, 0);
    SandBoxDir again;
    fs::create_directories(again / "root/etc/xdg/Halvarn");
    const std::string store = again / "root/etc/xdg/Halvarn/registry.ini";
    again.WriteFile("root/etc/xdg/Halvarn/registry.ini",
                    "\xEF\xBB\xBF[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tindrel_is1]\r\n"
                    "InstallLocation=/old/place/\r\n[Mine]\r\nKeep=1\r\nLf=2\n");
    ASSERT_EQ(InstallInto(again.Path()), 0);
    EXPECT_EQ(ReadWholeFile(store), "\xEF\xBB\xBF[Mine]\r\nKeep=1\r\nLf=2\n"
                                    "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tindrel_is1]\n"
                                    "InstallLocation=/opt/Tindrel/\n"
                                    "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Solvane_is1]\n"
                                    "InstallLocation=/opt/Solvane/\n");
}

TEST_F(InstallTest, InstalledProgramFindsItsMediaThroughTheLink) {
    ASSERT_EQ(installed_, 0);
    EXPECT_TRUE(FindsItsMedia(Root(std::string(NY_INSTALL_PREFIX) + "/bin/Tindrel"), box_->Path() + "/none"));
}

// Solvane's settings for a new user come from the file installed beside it (quotes on every screen).
TEST_F(InstallTest, NewSolvaneUserStartsFromTheInstalledSettings) {
    ASSERT_EQ(installed_, 0);
    const std::string seed = Root("/opt/Solvane/Solvane.ini");
    ASSERT_TRUE(fs::is_regular_file(seed)) << "the file itself, not a link into the sources";
    ASSERT_FALSE(fs::is_symlink(seed));
    std::string home;
    ASSERT_TRUE(StartsAndMakes(Root(std::string(NY_INSTALL_PREFIX) + "/bin/Solvane"), box_->Path() + "/none",
                               "Documents/Halvarn/Kestrum/Solvane.ini", &home));
    // The program may have saved it since, keeping the values it started from (the default is 1).
    const std::string settings = ReadWholeFile(home + "/Documents/Halvarn/Kestrum/Solvane.ini");
    EXPECT_NE(settings.find("acNumberEditMaxQuoteCells.Value=0"), std::string::npos) << settings;
}

TEST_F(InstallTest, ProgramAwayFromItsMediaFindsItThroughTheStore) {
    ASSERT_EQ(installed_, 0);
    // The program file alone in another folder; the store as installed, with its location where this
    // DESTDIR tree put it.
    const std::string elsewhere = box_->Path() + "/elsewhere";
    fs::create_directories(elsewhere);
    fs::copy_file(Root("/opt/Tindrel/Tindrel"), elsewhere + "/Tindrel");
    std::string store = ReadWholeFile(Root("/etc/xdg/Halvarn/registry.ini"));
    for (size_t at; (at = store.find("=/opt/")) != std::string::npos;)
        store.replace(at, 6, "=" + Root("/opt/"));
    fs::create_directories(box_->Path() + "/xdg/Halvarn");
    std::FILE *f = std::fopen((box_->Path() + "/xdg/Halvarn/registry.ini").c_str(), "w");
    std::fputs(store.c_str(), f);
    std::fclose(f);

    // Without the store it says so in a message box and waits there.
    EXPECT_FALSE(FindsItsMedia(elsewhere + "/Tindrel", box_->Path() + "/none", testsupport::Patience(4000)))
        << "nothing beside it";
    EXPECT_TRUE(FindsItsMedia(elsewhere + "/Tindrel", box_->Path() + "/xdg"));
}

} // namespace
