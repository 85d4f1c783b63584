// The settings file in the main form's life: read at start-up between the two command-line passes,
// written on the first start, and written at close only when dirty and only by a start that did not
// fail. Offscreen, on a sandbox media root with its own home.
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/mainformunit.h"
#include "options/optionsform.h"
#include "tests/support/mainformfixture.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::ReadWholeFile;

class MainSettingsTest : public testsupport::MainFormFixture {
  protected:
    std::unique_ptr<TMainForm> Start(std::vector<std::string> args = {}) {
        auto form = NewForm(std::move(args));
        form->SetQuitHandler([] {});
        if (form->IsExitRequested())
            return form;
        form->SetOptionsForm(&options);
        form->StartupAfterFormsCreated();
        return form;
    }

    TOptionsForm options{NyProduct::Tindrel};
};

TEST_F(MainSettingsTest, FirstStartWritesTheFileAndTheNextStartReadsIt) {
    auto form = Start();
    ASSERT_FALSE(form->IsExitRequested());
    const std::string first = ReadWholeFile(SettingsPath());
    ASSERT_NE(first.find("CheckBoxFirstUse.Checked=False\r\n"), std::string::npos);
    EXPECT_FALSE(form->SettingsDirty());
    form->close();
    EXPECT_EQ(ReadWholeFile(SettingsPath()), first) << "nothing changed, nothing saved at close";

    // A value in the file reaches the options before they are first applied.
    std::string edited = first;
    edited.replace(edited.find("NumberEditSplitRows.Value=2"), 27, "NumberEditSplitRows.Value=3");
    box.WriteFile("home/Documents/Halvarn/Tindrel/Tindrel.ini", edited);
    TOptionsForm fresh(NyProduct::Tindrel);
    auto second = NewForm();
    second->SetQuitHandler([] {});
    second->SetOptionsForm(&fresh);
    second->StartupAfterFormsCreated();
    EXPECT_EQ(fresh.Value(nyoption::NumberEditSplitRows), 3);
    EXPECT_EQ(second->Mode().splitrows, 3);
    second->close();
    EXPECT_EQ(ReadWholeFile(SettingsPath()), edited);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(MainSettingsTest, DirtySettingsAreSavedOnceAtCloseWithTheWindowPlacement) {
    auto form = Start({"/window"});
    form->setGeometry(120, 90, 800, 600);
    form->show();
    options.SetLines(nyoption::MemoQuickAwayHistory, {"back soon"});
    form->SetSettingsDirty(true);
    form->close();
    const std::string saved = ReadWholeFile(SettingsPath());
    EXPECT_NE(saved.find("MemoQuickAwayHistory.Lines=\"back soon\"\r\n"), std::string::npos);
    EXPECT_NE(saved.find("[MainForm.rsPropSaver]\r\nFormPlacement="), std::string::npos);
    EXPECT_NE(saved.find(",800,600,0\r\n"), std::string::npos);
    EXPECT_FALSE(form->SettingsDirty());
}

struct FileStamp {
    ino_t inode = 0;
    timespec modified{};
};

FileStamp StampOf(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {st.st_ino, st.st_mtim};
}

// Set back a day, so that a rewrite in the same clock tick still shows.
void AgeFile(const std::string &path) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec -= 24 * 3600;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// At close the file is written only when something changed: a clean close leaves the very file (same
// inode, same modification time), a dirty one replaces it.
TEST_F(MainSettingsTest, CloseWritesTheFileOnlyWhenDirty) {
    {
        auto form = Start();
        ASSERT_FALSE(form->IsExitRequested());
        AgeFile(SettingsPath());
        const FileStamp before = StampOf(SettingsPath());
        form->close();
        const FileStamp after = StampOf(SettingsPath());
        EXPECT_EQ(after.inode, before.inode) << "a clean close leaves the file alone";
        EXPECT_EQ(after.modified.tv_sec, before.modified.tv_sec);
        EXPECT_EQ(after.modified.tv_nsec, before.modified.tv_nsec);
    }
    TOptionsForm fresh(NyProduct::Tindrel);
    auto form = NewForm();
    form->SetQuitHandler([] {});
    form->SetOptionsForm(&fresh);
    form->StartupAfterFormsCreated();
    AgeFile(SettingsPath());
    const FileStamp before = StampOf(SettingsPath());
    fresh.SetLines(nyoption::MemoQuickAwayHistory, {"at the park"});
    form->SetSettingsDirty(true);
    form->close();
    const FileStamp after = StampOf(SettingsPath());
    EXPECT_NE(after.inode, before.inode) << "a dirty close writes a new file";
    EXPECT_GT(after.modified.tv_sec, before.modified.tv_sec);
    EXPECT_NE(ReadWholeFile(SettingsPath()).find("MemoQuickAwayHistory.Lines=\"at the park\"\r\n"),
              std::string::npos);
}

TEST_F(MainSettingsTest, AFailedStartSavesNothingAtClose) {
    auto form = Start();
    const std::string first = ReadWholeFile(SettingsPath());
    options.SetLines(nyoption::MemoQuickAwayHistory, {"back soon"});
    form->SetSettingsDirty(true);
    form->EndWithoutSaving();
    EXPECT_EQ(ReadWholeFile(SettingsPath()), first);
}

TEST_F(MainSettingsTest, ReadOnlyConfigurationFolderSaysSoOnceAndGoesOn) {
    auto form = Start();
    const std::string folder = box / "home/Documents/Halvarn/Tindrel";
    const std::string first = ReadWholeFile(SettingsPath());
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    ::chmod(box.Path().c_str(), 0755);
    // Root writes anywhere: take an ordinary user's file-system identity for the save.
    if (::geteuid() == 0)
        ::setfsuid(65534);
    options.SetValue(nyoption::NumberEditSplitRows, 4);
    form->SetSettingsDirty(true);
    EXPECT_FALSE(form->SaveSettings());
    EXPECT_TRUE(form->SettingsDirty()) << "a failed save leaves the settings dirty";
    form->close();
    if (::geteuid() == 0)
        ::setfsuid(0);
    ::chmod(folder.c_str(), 0755);
    // The reason: the file (as root, who saves as another user here) or the folder may not be written.
    ASSERT_EQ(messages.shown.size(), 2u) << "once for the save, once more for the save at close";
    for (const std::string &shown : messages.shown)
        EXPECT_TRUE(shown == "ERROR: settings could not be saved.\ncannot write " + SettingsPath() +
                                 ": Permission denied" ||
                    shown == "ERROR: settings could not be saved.\ncannot create a temporary file in " + folder +
                                 "/: Permission denied")
            << shown;
    EXPECT_EQ(ReadWholeFile(SettingsPath()), first);
}

} // namespace
