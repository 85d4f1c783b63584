// Registration with the updater, finding it and starting it, and falling back to the built-in check.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/nyutils_mini.h"
#include "foundation/nyutils_win.h"
#include "platform/nyfolders.h"
#include "platform/registrystore.h"
#include "tests/support/sandbox.h"
#include "tests/support/stateguard.h"
#include "tests/update/updatefakes.h"
#include "update/nyutils_hvu.h"

using testsupport::NoDownloads;
using testsupport::ReadWholeFile;
using testsupport::RecordingUpdateUi;
using testsupport::SandBoxDir;
using testsupport::ScopedEnv;

namespace {

// The store file a test sets for itself is the process's: the test clears it again.
[[maybe_unused]] const bool kStoreGuarded =
    testsupport::GuardState("the registry store", registrystore::StoreFile);

// A sandbox with its own home, data folder and registry store.
class UpdaterTest : public ::testing::Test {
  protected:
    UpdaterTest()
        : home_("HOME", box / "home"), data_("XDG_DATA_HOME", box / "home/.local/share"),
          cache_("XDG_CACHE_HOME", box / "home/.cache") {
        registrystore::SetStoreFileForTests(box / "registry.ini");
    }
    ~UpdaterTest() override { registrystore::ClearStoreFileForTests(); }

    std::string RedirectFile(const std::string &program) const {
        return box / ("home/.local/share/Halvarn/Kardon/RedirectFiles/" + program + ".hvupdateredirect");
    }
    // An executable shell script.
    std::string WriteScript(const std::string &relative, const std::string &body) const {
        const std::string path = box.WriteFile(relative, body);
        chmod(path.c_str(), 0755);
        return path;
    }
    void SetInstallLocation(const std::string &location) const {
        box.WriteFile("registry.ini",
                      "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kardon_is1]\n"
                      "InstallLocation=" +
                          location + "\n");
    }

    SandBoxDir box;
    ScopedEnv home_, data_, cache_;
    RecordingUpdateUi ui;
    std::shared_ptr<NoDownloads> downloadsShared = std::make_shared<NoDownloads>();
    NoDownloads &downloads = *downloadsShared;
    NyUpdateServices services{downloadsShared, ui};
};

TEST_F(UpdaterTest, RedirectFileHoldsTheFolderExactly) {
    // The data folder does not exist yet: it is made, not replaced by the documents folder.
    ASSERT_TRUE(WriteUpdaterRedirectFile("Tindrel", "/T/Apps/Prog/"));
    EXPECT_EQ(ReadWholeFile(RedirectFile("Tindrel")), "/T/Apps/Prog");
    ASSERT_TRUE(WriteUpdaterRedirectFile("Tindrel", "/T/Other Place"));
    EXPECT_EQ(ReadWholeFile(RedirectFile("Tindrel")), "/T/Other Place");
}

// Written at every start: a start stopped half-way through the write (here a full disk, as a file size
// limit of the child that writes) leaves the updater the folder it had, never a part of the new one.
TEST_F(UpdaterTest, RedirectFileCutShortLeavesTheOldOneWhole) {
    ASSERT_TRUE(WriteUpdaterRedirectFile("Tindrel", "/T/Apps/Prog/"));
    const std::string longFolder = "/T/" + std::string(4000, 'p');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(WriteUpdaterRedirectFile("Tindrel", longFolder) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the write beyond the limit fails";
    EXPECT_EQ(ReadWholeFile(RedirectFile("Tindrel")), "/T/Apps/Prog");
    std::vector<std::string> names;
    for (const auto &entry :
         std::filesystem::directory_iterator(box / "home/.local/share/Halvarn/Kardon/RedirectFiles"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Tindrel.hvupdateredirect"})
        << "no part of a file left beside it";
}

TEST_F(UpdaterTest, RedirectFileFailsQuietlyWhenItsFolderCannotBeMade) {
    box.WriteFile("home/.local/share/Halvarn", "a file where a folder must be");
    EXPECT_FALSE(WriteUpdaterRedirectFile("Tindrel", "/T/Apps/Prog/"));
}

TEST_F(UpdaterTest, UpdaterSearchOrder) {
    WriteScript("k/Karrdon", "#!/bin/sh\n");
    WriteScript("k/kardon", "#!/bin/sh\n");
    WriteScript("only/kardon", "#!/bin/sh\n");
    WriteScript("prog/kardon", "#!/bin/sh\n");
    box.MakeDir("dirs/Karrdon");                      // a folder is never the updater
    box.WriteFile("plain/Karrdon", "not executable"); // nor a file that cannot run

    SetInstallLocation(box / "k"); // recorded without its trailing '/'
    EXPECT_EQ(FindUpdaterExe(box / "prog", ""), box / "k/Karrdon");
    SetInstallLocation(box / "only/");
    EXPECT_EQ(FindUpdaterExe(box / "prog", ""), box / "only/kardon");
    SetInstallLocation(box / "dirs/");
    EXPECT_EQ(FindUpdaterExe(box / "prog/", ""), box / "prog/kardon");
    SetInstallLocation(box / "plain/");
    EXPECT_EQ(FindUpdaterExe(box / "plain", ""), "");
    // The information folder first, also as the updater's own path.
    EXPECT_EQ(FindUpdaterExe(box / "prog", box / "k"), box / "k/Karrdon");
    EXPECT_EQ(FindUpdaterExe(box / "prog", box / "only/kardon"), box / "only/kardon");
}

TEST_F(UpdaterTest, StartsTheUpdaterWithItsArgumentsInTheProgramFolder) {
    const std::string record = box / "record.txt";
    WriteScript("My Prog/kardon", "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > '" +
                                      record + ".part'\nmv '" + record + ".part' '" + record + "'\n");
    EXPECT_TRUE(RunUpdateCheck(services, "Tindrel", box / "My Prog/", "", "-show", "", false));
    for (int i = 0; i < 500 && !FileExistsOrUnc(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ReadWholeFile(record),
              box / "My Prog" + "\n[-show]\n[-check]\n[-closexits]\n[-scandir=" + box / "My Prog" + "]\n");
    EXPECT_TRUE(ui.results.empty());
}

// The program folder "." is the program's own folder, where the updater runs; an updater found in the
// current folder must still be started from there.
TEST_F(UpdaterTest, UpdaterFoundInTheCurrentFolderStartsInTheProgramsOwn) {
    const std::string record = box / "record.txt";
    WriteScript("cwd/kardon",
                "#!/bin/sh\npwd > '" + record + ".part'\nmv '" + record + ".part' '" + record + "'\n");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(box / "cwd");
    const bool started = RunUpdateCheck(services, "Tindrel", ".", "", "-show", "", false);
    std::filesystem::current_path(before);
    ASSERT_TRUE(started);
    for (int i = 0; i < 500 && !FileExistsOrUnc(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string folder = GetExeDirectory();
    RemoveTrailingSlash(folder);
    EXPECT_EQ(ReadWholeFile(record), folder + "\n");
}

TEST_F(UpdaterTest, UpdaterThatCannotStartRunsTheBuiltInCheck) {
    WriteScript("prog/kardon", "#!/nonexistent/interpreter\n");
    box.WriteFile("prog/Tindrel.hvupdate", "<WebPage>https://w/</WebPage>\n<Version>1.0</Version>\n");
    EXPECT_FALSE(RunUpdateCheck(services, "Tindrel", box / "prog/", "", "-show", "", false));
    ASSERT_EQ(ui.results.size(), 1u);
    EXPECT_EQ(ui.results[0].title, "Update Check for Tindrel");
}

TEST_F(UpdaterTest, ForcedOrMissingUpdaterRunsTheBuiltInCheck) {
    WriteScript("prog/kardon", "#!/bin/sh\ntouch '" + box / "started" + "'\n");
    box.WriteFile("prog/Tindrel.hvupdate", "<WebPage>https://w/</WebPage>\n<Version>1.0</Version>\n");
    EXPECT_FALSE(RunUpdateCheck(services, "Tindrel", box / "prog/", "", "-show", "", true));
    EXPECT_EQ(ui.results.size(), 1u);
    EXPECT_FALSE(RunUpdateCheck(services, "Tindrel", box / "empty", "", "-show", "", false));
    EXPECT_EQ(ui.results.size(), 2u);
    EXPECT_TRUE(downloads.asked.empty());
}

// An empty program folder is the program's own, with its trailing '/'; ".." its parent.
TEST_F(UpdaterTest, EmptyProgramFolderIsTheProgramsOwn) {
    EXPECT_FALSE(RunUpdateCheck(services, "Tindrel", "", "", "-show", "", false));
    EXPECT_FALSE(RunUpdateCheck(services, "Tindrel", "..", "", "-show", "", false));
    ASSERT_EQ(ui.results.size(), 2u);
    EXPECT_EQ(ui.results[0].message.substr(0, ui.results[0].message.find("\r\n")),
              "No update description (*.hvupdate) was found in " + GetExeDirectory() +
                  ", so this program cannot check for updates.");
    EXPECT_NE(ui.results[1].message.find(" found in " + ParentDirectory(GetExeDirectory()) + ", so"),
              std::string::npos);
}

// Without a remote version file nothing can be checked: the dialog says so instead of staying silent.
TEST_F(UpdaterTest, DescriptionWithoutRemoteFileSaysItCannotCheck) {
    box.WriteFile("prog/Tindrel.hvupdate", "<WebPage>https://w/</WebPage>\n<Version>1.0</Version>\n"
                                           "<VersionFileRemote></VersionFileRemote>\n");
    BuiltinUpdateCheck(services, "Tindrel", box / "prog", "", "-show -check");
    ASSERT_EQ(ui.results.size(), 1u);
    EXPECT_EQ(ui.results[0].message,
              "This program's update description names no version file on the web, so it cannot check for "
              "updates.\r\n\r\nYou may want to install the full Kardon application to support more powerful "
              "update checking (see link below).");
    EXPECT_EQ(ui.results[0].webPage, "https://w/");
    EXPECT_EQ(ui.results[0].updaterPage, kUpdaterWebPage);

    // Asked not to check the web, with no title: nothing to show.
    BuiltinUpdateCheck(services, "Tindrel", box / "prog", "", "-show -nohelperweb");
    // Errors are silent when asked.
    BuiltinUpdateCheck(services, "Tindrel", box / "prog", "", "-show -silenterror");
    EXPECT_EQ(ui.results.size(), 1u);
    EXPECT_TRUE(downloads.asked.empty());
}

TEST_F(UpdaterTest, ShippedDescriptionsCarryTheProjectVersion) {
    for (const std::string program : {"Tindrel", "Solvane"}) {
        std::string w, v, r = "stale";
        ASSERT_TRUE(FindUpdateInfoFile(NY_PROGRAMS_DIR, &w, &v, &r, program)) << program;
        EXPECT_EQ(v, NY_PROJECT_VERSION);
        EXPECT_EQ(r, "");
        EXPECT_NE(w, "");
    }
}

} // namespace
