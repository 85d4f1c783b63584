// The kiosk-lock library loader with the real library built by the project: the places it looks in, in
// their order, the failure boxes (each once) and the reasons on standard error (only when every place
// failed), and a library that lacks entry points. Without an X connection the library keeps its state
// only.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/kiosk/kiosklibrary.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testsupport::SandBoxDir;

class RecordingMessages : public NyKioskMessages {
  public:
    std::vector<std::string> shown;
    void Error(const std::string &title, const std::string &text) override {
        shown.push_back(title + ": " + text);
    }
};

void CopyLibrary(const std::string &from, const std::string &to) {
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

TEST(KioskLibrary, BesideTheProgramFirst) {
    SandBoxDir box;
    CopyLibrary(NY_KIOSK_LIBRARY, box / "prog/dwlGina3.so");
    CopyLibrary(NY_KIOSK_STUB, box / "media/dwlGina3.so");
    RecordingMessages messages;
    NyKioskLibrary library(box / "prog", messages);
    library.SetFolder(box / "media");
    EXPECT_EQ(library.IsItemDisabled(5), 0);
    EXPECT_EQ(library.LoadedFrom(), box / "prog/dwlGina3.so");
    library.DisableItem(5, 1);
    EXPECT_EQ(library.IsItemDisabled(5), 1);
    library.RestoreAll();
    EXPECT_EQ(library.IsItemDisabled(5), 0);
    EXPECT_TRUE(messages.shown.empty());
}

TEST(KioskLibrary, ThenTheGivenFolderWithItsSlashAdded) {
    SandBoxDir box;
    CopyLibrary(NY_KIOSK_STUB, box / "media/dwlGina3.so");
    RecordingMessages messages;
    NyKioskLibrary library(box / "prog", messages);
    library.SetFolder(box / "media");
    testing::internal::CaptureStderr();
    EXPECT_EQ(library.IsItemDisabled(5), 7);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the first place's failure is no news";
    EXPECT_EQ(library.LoadedFrom(), box / "media/dwlGina3.so");
    // The missing entry points are named, each once.
    library.DisableItem(5, 1);
    library.DisableItem(3, 1);
    library.DisableKey(0, 9, 1, 1);
    library.RestoreAll();
    library.RestoreAll();
    EXPECT_EQ(messages.shown, (std::vector<std::string>{"dWinlock Error: Could find method wlDisableItem",
                                                        "dWinlock Error: Could find method wlDisableKey",
                                                        "dWinlock Error: Could find method wlRestoreAll"}));
}

TEST(KioskLibrary, MissingEverywhereSaysSoOnceAndRetriesSilently) {
    SandBoxDir box;
    RecordingMessages messages;
    NyKioskLibrary library(box / "prog", messages);
    library.SetFolder(box / "media/");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(library.IsItemDisabled(5), 0);
        library.DisableKey(0, 9, 1, 1);
        library.RestoreAll();
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(library.IsLoaded());
    // Each place's reason, once.
    for (const std::string &place :
         {box / "prog/dwlGina3.so", box / "media/dwlGina3.so", std::string("dwlgina3.so")}) {
        const size_t at = said.find(place + ": cannot open shared object file");
        EXPECT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find(place + ":", at + 1), std::string::npos) << said;
    }
    EXPECT_EQ(messages.shown,
              (std::vector<std::string>{"dWinlock Error: Could not load dwlgina3.so library from '" +
                                            (box / "media/dwlGina3.so") + "'.2",
                                        "dWinlock Error: Could not load dwlgina3.so library"}));

    // A library put in place later is found by the next call, without a word.
    CopyLibrary(NY_KIOSK_LIBRARY, box / "prog/dwlGina3.so");
    library.DisableItem(5, 1);
    EXPECT_TRUE(library.IsLoaded());
    EXPECT_EQ(library.IsItemDisabled(5), 1);
    library.RestoreAll();
    EXPECT_EQ(messages.shown.size(), 2u);
}

// The key lock's grab is on the program's own connection only with a library that takes the connection.
TEST(KioskLibrary, TakesTheConnectionOnlyWhenItKnowsTheCall) {
    SandBoxDir box;
    CopyLibrary(NY_KIOSK_LIBRARY, box / "prog/dwlGina3.so");
    CopyLibrary(NY_KIOSK_STUB, box / "stub/dwlGina3.so");
    RecordingMessages messages;
    int connection = 0; // handed over, never used: no lock is taken
    NyKioskLibrary library(box / "prog", messages);
    library.SetXcbConnection(&connection, 1);
    EXPECT_FALSE(library.TakesXcbConnection()) << "not loaded yet";
    library.IsItemDisabled(5);
    EXPECT_TRUE(library.TakesXcbConnection());
    library.SetXcbConnection(nullptr, 0);
    EXPECT_FALSE(library.TakesXcbConnection()) << "no connection";

    NyKioskLibrary stub(box / "stub", messages);
    stub.SetXcbConnection(&connection, 1);
    EXPECT_EQ(stub.IsItemDisabled(5), 7);
    EXPECT_FALSE(stub.TakesXcbConnection()) << "a library without the call";
}

TEST(KioskLibrary, WithoutAFolderTheProgramsPathIsNamed) {
    SandBoxDir box;
    // A file that is no library: it opens, so the number says it cannot be executed.
    box.WriteFile("prog/dwlGina3.so", "not a library");
    RecordingMessages messages;
    NyKioskLibrary library(box / "prog", messages);
    library.RestoreAll();
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0], "dWinlock Error: Could not load dwlgina3.so library from '" +
                                     (box / "prog/dwlGina3.so") + "'.8");
}

} // namespace
