// The default-picture scan and the "runimages.dat" scripts of dynamic picture folders, with the real
// meta-quote processor and process runner.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_dynamicimages.h"
#include "app/main_processmetaquotes.h"
#include "foundation/ttamapprunner.h"
#include "tests/support/optiondefaults.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::SandBoxDir;
using testsupport::ScopedEnv;

// D is the default pictures folder, E an additional one; every script appends its name to the log.
struct ImagesRig : public NyMetaQuoteHost {
    SandBoxDir box;
    ScopedEnv home{"HOME", box / "home"};
    std::string defaultdir = box / "D";
    NyConfigManager<ConfigEntry> imagelist;
    // Nothing checked and no lines unless a test sets them.
    testsupport::FakeOptionReader options{testsupport::FakeOptionReader::Unset::Blank};
    TTamAppRunner runner;
    TMainMetaQuotes meta{*this, runner};
    TMainDynamicImages images{imagelist, defaultdir, meta, options};

    ImagesRig() {
        for (const char *name :
             {"D/a.jpg", "D/B.PNG", "D/sub/c.gif", "D/x.jpeg", "D/Junk/j.jpg", "D/private/p.jpg", "E/e.jpg"})
            box.WriteFile(name, "picture");
        box.WriteFile("D/runimages.dat", Logs("D"));
        box.WriteFile("D/private/runimages.dat", Logs("P"));
    }

    std::string AppDir() const override { return box / "root/"; }
    std::string ConfigDir() const override { return box / "cfg/"; }
    int ScanDefaultImages() override { return images.ScanDefaultImages(); }

    std::string Logs(const std::string &name) const {
        return "$$$appcap sh -c \"echo " + name + " >> '" + box / "log" + "'\"\n";
    }
    std::string Log() const { return testsupport::ReadWholeFile(box / "log"); }

    std::vector<std::string> Pictures() const {
        std::vector<std::string> out;
        for (int i = 0; i < imagelist.GetCount(); ++i)
            out.push_back(imagelist.GetEntry(i)->GetPath().substr(box.Path().size() + 1));
        return out;
    }
};

bool Exists(const std::string &path) {
    return access(path.c_str(), F_OK) == 0;
}

using Names = std::vector<std::string>;

TEST(DefaultImages, ScanFindsTheDefaultPicturesSorted) {
    ImagesRig rig;
    EXPECT_EQ(rig.images.ScanDefaultImages(), 4);
    EXPECT_EQ(rig.Pictures(), (Names{"D/B.PNG", "D/a.jpg", "D/private/p.jpg", "D/sub/c.gif"}));
}

TEST(DefaultImages, AdditionalFoldersCountOnlyWhenTheirGroupIsChecked) {
    ImagesRig rig;
    rig.box.WriteFile("E2/e2.jpg", "picture");
    rig.options.lines[nyoption::MemoAdditionalDefaultDirectories] = {rig.box / "E", "\\\\srv\\x", "",
                                                                     "/" + rig.box / "E2"};
    rig.images.ScanDefaultImages();
    EXPECT_EQ(rig.imagelist.GetCount(), 4);
    rig.options.numbers[nyoption::CheckGroupBoxAdditionalDefaultDirectories] = true;
    rig.images.ScanDefaultImages();
    // A network path and a line switched off with "//" are left out.
    const Names pictures = rig.Pictures();
    EXPECT_EQ(pictures.size(), 5u);
    EXPECT_NE(std::find(pictures.begin(), pictures.end(), "E/e.jpg"), pictures.end());
}

TEST(DefaultImages, IgnorePatternsLeaveOutPicturesAndScripts) {
    ImagesRig rig;
    rig.options.lines[nyoption::MemoIgnoreImagePatterns] = {"private"};
    rig.options.numbers[nyoption::CheckGroupBoxIgnoreImagePatterns] = true;
    rig.images.ScanDefaultImages();
    EXPECT_EQ(rig.Pictures(), (Names{"D/B.PNG", "D/a.jpg", "D/sub/c.gif"}));
    EXPECT_TRUE(rig.images.DoDynamicImageManagerRefresh(&rig.imagelist));
    EXPECT_EQ(rig.Log(), "D\n");
}

TEST(DynamicImages, NoScriptRunsBeforeTheFirstScan) {
    ImagesRig rig;
    EXPECT_FALSE(rig.images.RunDynamicImageScriptsOf(rig.imagelist));
    EXPECT_EQ(rig.Log(), "");
}

TEST(DynamicImages, ScriptsRunOncePerScreenPerList) {
    ImagesRig rig;
    rig.images.ScanDefaultImages();
    EXPECT_TRUE(rig.images.DoDynamicImageManagerRefresh(&rig.imagelist));
    EXPECT_FALSE(rig.images.DoDynamicImageManagerRefresh(&rig.imagelist));
    EXPECT_EQ(rig.Log(), "D\nP\n");
    rig.images.ClearRefreshedImageLists();
    EXPECT_TRUE(rig.images.DoDynamicImageManagerRefresh(&rig.imagelist));
    EXPECT_EQ(rig.Log(), "D\nP\nD\nP\n");
}

TEST(DynamicImages, CommentsBlankAndPlainLinesDoNothing) {
    ImagesRig rig;
    rig.box.WriteFile("D/runimages.dat", "// $$$createdir %imagedir%comment\r\n\r\n  plain\r\n"
                                         "/$$$createdir %imagedir%slash\n  $$$createdir %imagedir%made  \n");
    rig.images.ScanDefaultImages();
    rig.images.DoDynamicImageManagerRefresh(&rig.imagelist);
    EXPECT_TRUE(Exists(rig.box / "D/made"));
    EXPECT_FALSE(Exists(rig.box / "D/comment"));
    EXPECT_FALSE(Exists(rig.box / "D/slash"));
}

TEST(DynamicImages, AScriptCanAddPicturesAndRescanBeforeTheyAreDrawn) {
    ImagesRig rig;
    rig.box.WriteFile("new.jpg", "picture");
    rig.box.WriteFile("D/runimages.dat",
                      "$$$appcap cp " + rig.box / "new.jpg" + " %imagedir%\n$$$refreshdefaultimages\n");
    rig.images.ScanDefaultImages();
    EXPECT_EQ(rig.imagelist.GetCount(), 4);
    rig.images.DoDynamicImageManagerRefresh(&rig.imagelist);
    EXPECT_EQ(rig.imagelist.GetCount(), 5);
}

TEST(DynamicImages, SetImageDirPointsTheLaterLinesAndTheScreenAtItsFolder) {
    ImagesRig rig;
    rig.box.WriteFile("dyn/one.jpg", "picture");
    rig.box.WriteFile("dyn/two.gif", "picture");
    rig.box.WriteFile("D/runimages.dat",
                      "$$$setimagedir " + rig.box / "dyn" + "\n$$$createdir %imagedir%/m\n");
    rig.images.ScanDefaultImages();
    rig.images.DoDynamicImageManagerRefresh(&rig.imagelist);
    EXPECT_TRUE(Exists(rig.box / "dyn/m"));
    EXPECT_EQ(rig.meta.DynamicBookEntry().GetImageCount(), 2);
}

// The search for a list's scripts runs before every screen that draws from it, so it keeps the list's
// bounds but never walks longer than a screen may wait: here the list allows far more, and the search
// stops entering folders once 50 ms have gone by on its clock (after four of two hundred).
TEST(DynamicImages, TheScriptSearchIsBoundedLikeAScreen) {
    ImagesRig rig;
    for (int i = 0; i < 200; ++i)
        rig.box.WriteFile("many/d" + std::to_string(100 + i) + "/runimages.dat",
                          "$$$createdir " + rig.box / "ran/d" + std::to_string(100 + i) + "\n");
    NyConfigManager<ConfigEntry> list;
    list.SetFolders(rig.box / "many");
    list.SetScanOptions("*.jpg", false, true);
    int looks = 0;
    NyWalkGuard guard;
    guard.maxMs = 1000000;
    guard.clockMs = [&]() -> int64_t { return ++looks >= 6 ? TMainDynamicImages::kScriptSearchMaxMs : 0; };
    list.SetWalkGuard(guard);
    EXPECT_TRUE(rig.images.RunDynamicImageScriptsOf(list));
    EXPECT_TRUE(Exists(rig.box / "ran/d100"));
    EXPECT_FALSE(Exists(rig.box / "ran/d110"));
}

TEST(DynamicImages, TheScriptNameMatchesInAnyLetterCase) {
    ImagesRig rig;
    unlink((rig.box / "D/runimages.dat").c_str());
    rig.box.WriteFile("D/RunImages.DAT", rig.Logs("upper"));
    rig.images.ScanDefaultImages();
    rig.images.DoDynamicImageManagerRefresh(&rig.imagelist);
    EXPECT_EQ(rig.Log(), "upper\nP\n");
}

} // namespace
