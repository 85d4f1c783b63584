#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "catalogue/nyconfigmanager.h"
#include "platform/processending.h"
#include "tests/support/patience.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;
using testsupport::SandBoxDir;

namespace {

// ---- Entry names ----

struct NameCase {
    std::string path;
    std::string root;
    std::string name;
};

class EntryName : public ::testing::TestWithParam<NameCase> {};

TEST_P(EntryName, FollowsTheNamingRule) {
    const NameCase &c = GetParam();
    EXPECT_EQ(EntryNameFromPath(c.path, c.root), c.name);
    const ConfigEntry entry(c.path, c.root);
    EXPECT_EQ(entry.GetName(), c.name);
    EXPECT_EQ(entry.GetPath(), c.path);
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryName,
                         ::testing::ValuesIn(std::vector<NameCase>{
                             {"/pics/cat_3.jpg", "", "cat_3"},
                             {"/pics/a.b.txt", "", "a"},
                             {"/my.pics/readme", "", "readme"},
                             {"noslash.jpg", "", "noslash"},
                             {"/pics/.hidden", "", ""},
                             {"/pics/", "", ""},
                             {"/pics/sub/cat.jpg", "/pics", "sub/cat"},
                             {"/pics/zoo/lion.old.jpg", "/pics", "zoo/lion"},
                             // The root's length is cut whether or not the path begins with it.
                             {"/other/xyz.jpg", "/pics", "r/xyz"},
                             // A path shorter than the root is named from its start.
                             {"cat.jpg", "/a/long/root", "cat"},
                             {"back\\slash.jpg", "", "back\\slash"},
                         }));

TEST(ConfigEntryTest, DefaultAndSetPath) {
    ConfigEntry entry;
    EXPECT_EQ(entry.GetName(), "");
    EXPECT_EQ(entry.GetPath(), "");
    EXPECT_FALSE(entry.GetDuplicateName());

    ConfigEntry named("/pics/cat_1.jpg");
    named.SetPath("/pics/dog_1.jpg");
    EXPECT_EQ(named.GetPath(), "/pics/dog_1.jpg");
    EXPECT_EQ(named.GetName(), "cat_1"); // the name is not remade
}

struct FolderCase {
    std::string path;
    std::string folder;
};

class EntryFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(EntryFolder, IsThePathUpToTheLastSlash) {
    EXPECT_EQ(ConfigEntry(GetParam().path).GetFolder(), GetParam().folder);
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryFolder,
                         ::testing::ValuesIn(std::vector<FolderCase>{
                             {"/pics/sub/cat.jpg", "/pics/sub"},
                             {"/cat.jpg", "/"},
                             {"cat.jpg", ""},
                             // Not quote-aware, not trimmed: such names are real on Linux.
                             {"/my \"pics/a|b /c.txt", "/my \"pics/a|b "},
                         }));

// ---- The walk ----

class RecordingCatalogue : public NyConfigEntryManager {
  public:
    using NyConfigEntryManager::NyConfigEntryManager;
    void HandleFoundFile(const std::string &path) override { filesSeen.push_back(path); }
    void HandleFoundFolder(const std::string &path) override {
        foldersSeen.push_back(path);
        if (onFolder)
            onFolder(path);
    }
    bool AcceptSubfolder(const std::string &path) override {
        return refuse.empty() || path.find(refuse) == std::string::npos;
    }

    std::vector<std::string> filesSeen;
    std::vector<std::string> foldersSeen;
    std::string refuse;
    std::function<void(const std::string &)> onFolder;
};

class CatalogueWalk : public ::testing::Test {
  protected:
    // Entry paths relative to the sandbox.
    std::vector<std::string> Found(const NyConfigEntryManager &catalogue) const {
        std::vector<std::string> out;
        for (int i = 0; i < catalogue.GetCount(); ++i)
            out.push_back(Rel(catalogue.GetEntry(i)->GetPath()));
        return out;
    }
    std::string Rel(const std::string &path) const {
        const std::string prefix = sb.Path() + "/";
        return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
    }
    std::vector<std::string> Scan(RecordingCatalogue &c, const std::string &folders, const std::string &masks,
                                  bool recurse = true) const {
        c.SetFolders(folders);
        c.SetScanOptions(masks, false, recurse);
        c.Rescan();
        return Found(c);
    }
    void Touch(const std::vector<std::string> &files) const {
        for (const std::string &f : files)
            sb.WriteFile(f, "x");
    }
    // p/d100, p/d101, ... each holding the files.
    void ManyFolders(int count, const std::vector<std::string> &files) const {
        for (int i = 0; i < count; ++i)
            for (const std::string &f : files)
                sb.WriteFile("p/d" + std::to_string(100 + i) + "/" + f, "x");
    }
    static NyWalkGuard AtMostFolders(size_t folders) {
        NyWalkGuard guard;
        guard.maxFolders = folders;
        return guard;
    }
    // The walk dwells on each folder it enters, so that the readers get ahead of it if they may.
    std::vector<std::string> ScanWithReadersAhead(RecordingCatalogue &c, const std::string &masks) const {
        c.onFolder = [](const std::string &) { testsupport::Pause(20); };
        return Scan(c, sb / "p", masks);
    }

    SandBoxDir sb;
};

TEST_F(CatalogueWalk, MasksMatchWithoutRegardToCase) {
    Touch({"p/CAT.JPG", "p/dog.jpg", "p/x.png", "p/readme.txt", "p/Animals.KSDirective", "p/jpg"});
    RecordingCatalogue c;
    EXPECT_EQ(Scan(c, sb / "p", "*.jpg"), (std::vector<std::string>{"p/CAT.JPG", "p/dog.jpg"}));
    EXPECT_EQ(Scan(c, sb / "p", "*.KSDIRECTIVE"), (std::vector<std::string>{"p/Animals.KSDirective"}));
    EXPECT_EQ(Scan(c, sb / "p", "?at.*|read*"), (std::vector<std::string>{"p/CAT.JPG", "p/readme.txt"}));
}

TEST_F(CatalogueWalk, OrderIsMaskByMaskThenFolderThenSubfoldersDepthFirst) {
    Touch({"p/top.png", "p/a/deep/d.bmp", "p/a/a.png", "p/B/b.bmp", "p/b.bmp", "p/z.jpg"});
    RecordingCatalogue c;
    const auto found = Scan(c, sb / "p", "*.bmp|*.png|*.jpg2000|*.tif|*.tiff|*.gif|*.jpg");
    EXPECT_EQ(found, (std::vector<std::string>{"p/b.bmp", "p/a/deep/d.bmp", "p/B/b.bmp", "p/top.png",
                                               "p/a/a.png", "p/z.jpg"}));
}

TEST_F(CatalogueWalk, NamesComeInCaseFoldedOrderWithTiesByBytes) {
    Touch({"p/b.jpg", "p/a.jpg", "p/A.jpg", "p/C.jpg", "p/_x.jpg", "p/a_b.jpg"});
    RecordingCatalogue c;
    EXPECT_EQ(Scan(c, sb / "p", "*.jpg"), (std::vector<std::string>{"p/_x.jpg", "p/A.jpg", "p/a.jpg",
                                                                    "p/a_b.jpg", "p/b.jpg", "p/C.jpg"}));
}

TEST_F(CatalogueWalk, LongNamesSharingTheirStartAreOrderedByTheWholeName) {
    // Names that agree, case aside, well past their first eight bytes; a name that is the start of
    // another; bytes above 127 (a Windows-1252 name that is not UTF-8) after every letter.
    Touch({"p/photograph_b.jpg", "p/PHOTOGRAPH_a.jpg", "p/photograph_A.jpg", "p/photographs.jpg",
           "p/photo.jpg", "p/Photo.jpg", "p/photograph.jpg", "p/photograph_a.jpg", "p/photo\xe9.jpg",
           "p/ph.jpg"});
    RecordingCatalogue c;
    EXPECT_EQ(Scan(c, sb / "p", "*.jpg"),
              (std::vector<std::string>{"p/ph.jpg", "p/Photo.jpg", "p/photo.jpg", "p/photograph.jpg",
                                        "p/PHOTOGRAPH_a.jpg", "p/photograph_A.jpg", "p/photograph_a.jpg",
                                        "p/photograph_b.jpg", "p/photographs.jpg", "p/photo\xe9.jpg"}));
}

TEST_F(CatalogueWalk, AFolderOfThousandsOfFilesIsReadWhole) {
    // Far more names than one read of the folder returns.
    std::vector<std::string> expected;
    for (int i = 0; i < 3000; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "p/a_rather_long_picture_name_%05d.JPG", i);
        expected.push_back(name);
    }
    Touch(expected);
    Touch({"p/other.txt", "p/.hidden.jpg"});
    RecordingCatalogue c;
    EXPECT_EQ(Scan(c, sb / "p", "*.jpg"), expected);
}

TEST_F(CatalogueWalk, EveryMaskOfALongListMatches) {
    // More masks than the listing keeps match bits for: the later ones are matched as the walk goes.
    std::string masks;
    for (int i = 0; i < 70; ++i)
        masks += "*.m" + std::to_string(i) + "|";
    masks += "?.JPG|*.m3";
    Touch({"p/a.jpg", "p/bb.jpg", "p/c.m3", "p/sub/d.m69", "p/sub/e.jpg"});
    RecordingCatalogue c;
    EXPECT_EQ(Scan(c, sb / "p", masks),
              (std::vector<std::string>{"p/c.m3", "p/sub/d.m69", "p/a.jpg", "p/sub/e.jpg", "p/c.m3"}));
}

TEST_F(CatalogueWalk, UnreadableSubfolderIsLeftOutAndTheWalkGoesOn) {
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every folder";
    Touch({"p/a/x.jpg", "p/locked/y.jpg", "p/z/w.jpg"});
    fs::permissions(sb / "p/locked", fs::perms::none);
    RecordingCatalogue c;
    EXPECT_EQ(Scan(c, sb / "p", "*.jpg|*.png"), (std::vector<std::string>{"p/a/x.jpg", "p/z/w.jpg"}));
    fs::permissions(sb / "p/locked", fs::perms::owner_all);
}

struct SkipCase {
    std::string folderName;
    bool entered;
};

class SkippedFolders : public CatalogueWalk, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(SkippedFolders, OnlyExactSpellingsAreSkipped) {
    Touch({"p/top.jpg", "p/" + GetParam().folderName + "/inner.jpg"});
    RecordingCatalogue c;
    std::vector<std::string> expected{"p/top.jpg"};
    if (GetParam().entered)
        expected.push_back("p/" + GetParam().folderName + "/inner.jpg");
    EXPECT_EQ(Scan(c, sb / "p", "*.jpg"), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SkippedFolders,
                         ::testing::ValuesIn(std::vector<SkipCase>{
                             {"Junk", false},
                             {"JUNK", false},
                             {"junk", false},
                             {"Old", false},
                             {"OLD", false},
                             {"old", false},
                             {"Disabled", false},
                             {"Junk2", true},
                             {"disabled", true},
                             {"DISABLED", true},
                             {"oLD", true},
                         }));

TEST_F(CatalogueWalk, SkippedNamesAreEnteredWhenGivenAsTheFolderItself) {
    Touch({"Junk/a.jpg"});
    RecordingCatalogue c;
    EXPECT_EQ(Scan(c, sb / "Junk", "*.jpg"), (std::vector<std::string>{"Junk/a.jpg"}));
}

TEST_F(CatalogueWalk, HiddenFilesAndFoldersAreSkipped) {
    Touch({"p/.hidden.jpg", "p/.secret/a.jpg", "p/shown.jpg", "p/sub/.x.jpg"});
    RecordingCatalogue c;
    EXPECT_EQ(Scan(c, sb / "p", "*.jpg"), (std::vector<std::string>{"p/shown.jpg"}));
}

TEST_F(CatalogueWalk, SymlinkLoopsAreNotFollowed) {
    Touch({"p/a/x.jpg", "p/top.jpg"});
    fs::create_directory_symlink("..", sb / "p/a/up");
    fs::create_directory_symlink(sb / "p", sb / "p/a/self");
    fs::create_directory_symlink("a", sb / "p/b"); // the same folder under a second name
    RecordingCatalogue c;
    EXPECT_EQ(Scan(c, sb / "p", "*.jpg|*.png"), (std::vector<std::string>{"p/top.jpg", "p/a/x.jpg"}));
}

// A link that leads back up (to the folder the walk started from, a folder above it, "/") or round (a
// second name of a folder inside) ends the walk there: each folder is entered once, and nothing above
// the starting folder at all.
struct LinkCase {
    const char *name;
    std::string target; // "{T}" for the sandbox, which holds the starting folder p
};

void PrintTo(const LinkCase &c, std::ostream *os) {
    *os << c.name;
}

class WalkThroughALink : public CatalogueWalk, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(WalkThroughALink, EntersEachFolderOnceAndNothingAbove) {
    Touch({"p/top.jpg", "p/a/x.jpg", "p/a/b/y.jpg", "beside/z.jpg"});
    std::string target = GetParam().target;
    if (target.rfind("{T}", 0) == 0)
        target = sb.Path() + target.substr(3);
    fs::create_directory_symlink(target, sb / "p/a/b/link");
    RecordingCatalogue c;
    EXPECT_EQ(Scan(c, sb / "p", "*.jpg"),
              (std::vector<std::string>{"p/top.jpg", "p/a/x.jpg", "p/a/b/y.jpg"}));
    std::vector<std::string> folders;
    for (const auto &f : c.foldersSeen)
        folders.push_back(Rel(f));
    EXPECT_EQ(folders, (std::vector<std::string>{"p", "p/a", "p/a/b"}));
    EXPECT_EQ(c.GetLastWalk().folders, 2u);
    EXPECT_FALSE(c.GetLastWalk().cut);
}

INSTANTIATE_TEST_SUITE_P(Cases, WalkThroughALink,
                         ::testing::ValuesIn(std::vector<LinkCase>{
                             {"ToTheRoot", "/"},
                             {"ToTheFolderAboveTheStart", "{T}"},
                             {"ToTheStart", "{T}/p"},
                             {"ToItsOwnParent", ".."},
                             {"ToAFolderInside", "{T}/p/a"},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

// The readers that list folders ahead of the walk do not take a link up either: a walk whose tree
// links to "/" reads its own few folders, not the file system.
TEST_F(CatalogueWalk, ReadersDoNotReadAboveTheStart) {
    ManyFolders(10, {"x.jpg"});
    fs::create_directory_symlink("/", sb / "p/d100/root");
    RecordingCatalogue c;
    EXPECT_EQ(ScanWithReadersAhead(c, "*.jpg").size(), 10u);
    // p, its ten folders and the one listing of "/" that tells what the link is.
    EXPECT_LE(c.GetLastWalk().listingsRead, 12u);
}

// The bounds of a walk that a folder text, a setting or a quote may point at anything.
TEST_F(CatalogueWalk, AFolderBoundEndsTheWalkKeepingWhatItFound) {
    ManyFolders(30, {"x.jpg", "x.png"});
    RecordingCatalogue c;
    c.SetWalkGuard(AtMostFolders(10));
    const auto found = Scan(c, sb / "p", "*.jpg|*.png");
    // The same ten folders for each mask: a folder counts once, however many masks walk it.
    ASSERT_EQ(found.size(), 20u);
    EXPECT_EQ(found[9], "p/d109/x.jpg");
    EXPECT_EQ(found[19], "p/d109/x.png");
    EXPECT_EQ(c.GetLastWalk().folders, 10u);
    EXPECT_TRUE(c.GetLastWalk().cut);
}

// The readers ahead of the walk read no more folders than it may enter.
TEST_F(CatalogueWalk, ReadersReadNoMoreThanTheWalkMayEnter) {
    ManyFolders(200, {"x.jpg"});
    RecordingCatalogue c;
    c.SetWalkGuard(AtMostFolders(10));
    EXPECT_EQ(ScanWithReadersAhead(c, "*.jpg").size(), 10u);
    // The start, and ten more by the readers or the walk, whichever got there first.
    EXPECT_LE(c.GetLastWalk().listingsRead, 21u);
}

// The program's end and the owner's stop each end a walk at the folder where they come: here after the
// start and four of its thirty folders. Time ends it there too, but the later masks still walk the
// folders the first one entered, so that each folder gives all its files.
enum class Ender { Time, ProgramEnding, Stop };

class WalkEndedBy : public CatalogueWalk, public ::testing::WithParamInterface<Ender> {};

TEST_P(WalkEndedBy, ItsBoundKeepingWhatItFound) {
    Touch({"p/top.jpg", "p/top.png", "q/q.jpg"});
    ManyFolders(30, {"x.jpg", "x.png"});
    RecordingCatalogue c;
    const auto over = [&] { return c.foldersSeen.size() >= 5; };
    NyWalkGuard guard;
    guard.maxMs = 100;
    guard.clockMs = [&]() -> int64_t { return GetParam() == Ender::Time && over() ? 100 : 0; };
    if (GetParam() == Ender::Stop)
        guard.stop = over;
    if (GetParam() == Ender::ProgramEnding)
        c.onFolder = [&](const std::string &) {
            if (over())
                MarkProcessEnding();
        };
    c.SetWalkGuard(guard);
    const auto found = Scan(c, sb / "p|" + sb / "q|" + sb / "q/q.jpg", "*.jpg|*.png");
    gNyProcessEnding = false;
    const std::vector<std::string> firstMask{"p/top.jpg", "p/d100/x.jpg", "p/d101/x.jpg", "p/d102/x.jpg",
                                             "p/d103/x.jpg"};
    if (GetParam() != Ender::Time) {
        // No mask after the first either, and no later item of the folder text.
        EXPECT_EQ(found, firstMask);
    } else {
        std::vector<std::string> expected = firstMask;
        for (const char *path : {"p/top.png", "p/d100/x.png", "p/d101/x.png", "p/d102/x.png", "p/d103/x.png",
                                 "q/q.jpg", "q/q.jpg"})
            expected.push_back(path);
        EXPECT_EQ(found, expected);
    }
    EXPECT_TRUE(c.GetLastWalk().cut);
}

INSTANTIATE_TEST_SUITE_P(Cases, WalkEndedBy,
                         ::testing::Values(Ender::Time, Ender::ProgramEnding, Ender::Stop),
                         [](const auto &info) {
                             return std::string(info.param == Ender::Time            ? "Time"
                                                : info.param == Ender::ProgramEnding ? "ProgramEnding"
                                                                                     : "Stop");
                         });

TEST_F(CatalogueWalk, FollowsSymlinksToFilesAndOutsideFolders) {
    Touch({"p/real.jpg", "elsewhere/e.jpg"});
    fs::create_symlink(sb / "p/real.jpg", sb / "p/link.jpg");
    fs::create_directory_symlink(sb / "elsewhere", sb / "p/more");
    fs::create_symlink(sb / "missing.jpg", sb / "p/broken.jpg");
    RecordingCatalogue c;
    EXPECT_EQ(Scan(c, sb / "p", "*.jpg"),
              (std::vector<std::string>{"p/link.jpg", "p/real.jpg", "p/more/e.jpg"}));
}

TEST_F(CatalogueWalk, ManyFoldersGiveTheSameOrderOnEveryScan) {
    // Enough folders for the listings to be read on several threads.
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 6; ++b)
            Touch({"p/f" + std::to_string(a) + "/g" + std::to_string(b) + "/x.jpg",
                   "p/f" + std::to_string(a) + "/g" + std::to_string(b) + "/Y.png",
                   "p/f" + std::to_string(a) + "/z.jpg"});
    RecordingCatalogue c;
    const auto first = Scan(c, sb / "p", "*.jpg|*.png");
    ASSERT_EQ(first.size(), 12u * 6u * 2u + 12u);
    EXPECT_EQ(first[0], "p/f0/z.jpg");
    EXPECT_EQ(first[1], "p/f0/g0/x.jpg");
    EXPECT_EQ(first.back(), "p/f9/g5/Y.png");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Scan(c, sb / "p", "*.jpg|*.png"), first);
}

TEST_F(CatalogueWalk, SubfolderNamesWithListCharactersAreWalked) {
    Touch({"p/a|b/x.jpg", "p/\"q,r\"/y.jpg"});
    RecordingCatalogue c;
    EXPECT_EQ(Scan(c, sb / "p", "*.jpg"), (std::vector<std::string>{"p/\"q,r\"/y.jpg", "p/a|b/x.jpg"}));
}

TEST_F(CatalogueWalk, IgnorePatternsSkipFoldersAtAnyDepthAndFolderItems) {
    Touch({"Pics/a.jpg", "Pics/Private/b.jpg", "Pics/Private/deep/c.jpg", "Pics/sub/private/d.jpg",
           "PrivatePics/e.jpg"});
    RecordingCatalogue c;
    c.SetIgnorePatterns("Private");
    EXPECT_EQ(Scan(c, sb / "Pics|" + sb / "PrivatePics", "*.jpg"),
              (std::vector<std::string>{"Pics/a.jpg", "Pics/sub/private/d.jpg"}));
    c.SetIgnorePatterns("|Pics\\sub|");
    EXPECT_EQ(Scan(c, sb / "Pics", "*.jpg"),
              (std::vector<std::string>{"Pics/a.jpg", "Pics/Private/b.jpg", "Pics/Private/deep/c.jpg"}));
}

TEST_F(CatalogueWalk, TrailingSlashWalksTheSameFolder) {
    Touch({"p/a.jpg"});
    RecordingCatalogue c;
    c.SetFolder(sb / "p/");
    c.SetScanOptions("*.jpg", false, true);
    c.Rescan();
    EXPECT_EQ(Found(c), (std::vector<std::string>{"p/a.jpg"}));
}

TEST_F(CatalogueWalk, FileItemComesFirstAndIsNotAFolder) {
    Touch({"one.txt", "p/a.jpg", "p/s/b.jpg"});
    RecordingCatalogue c;
    EXPECT_EQ(Scan(c, sb / "one.txt|" + sb / "p", "*.jpg"),
              (std::vector<std::string>{"one.txt", "p/a.jpg", "p/s/b.jpg"}));
    std::vector<std::string> folders;
    for (const auto &f : c.foldersSeen)
        folders.push_back(Rel(f));
    EXPECT_EQ(folders, (std::vector<std::string>{"p", "p/s"}));
    std::vector<std::string> files;
    for (const auto &f : c.filesSeen)
        files.push_back(Rel(f));
    EXPECT_EQ(files, (std::vector<std::string>{"one.txt", "p/a.jpg", "p/s/b.jpg"}));
}

TEST_F(CatalogueWalk, SubfolderIsSeenOncePerMask) {
    Touch({"p/s/b.jpg"});
    RecordingCatalogue c;
    Scan(c, sb / "p", "*.jpg|*.png");
    std::vector<std::string> folders;
    for (const auto &f : c.foldersSeen)
        folders.push_back(Rel(f));
    EXPECT_EQ(folders, (std::vector<std::string>{"p", "p/s", "p/s"}));
}

TEST_F(CatalogueWalk, RefusedAndUnrecursedSubfoldersAreNotWalked) {
    Touch({"p/a.jpg", "p/keep/b.jpg", "p/drop/c.jpg"});
    RecordingCatalogue c;
    c.refuse = "drop";
    EXPECT_EQ(Scan(c, sb / "p", "*.jpg"), (std::vector<std::string>{"p/a.jpg", "p/keep/b.jpg"}));
    EXPECT_EQ(Scan(c, sb / "p", "*.jpg", false), (std::vector<std::string>{"p/a.jpg"}));
}

TEST_F(CatalogueWalk, FoldersAsEntriesMakesEntriesOfMatchingFolders) {
    Touch({"p/set1/a.jpg", "p/set2/b.jpg", "p/other/c.jpg", "p/set3.jpg"});
    RecordingCatalogue c;
    c.SetFolders(sb / "p");
    c.SetScanOptions("set*", true, false);
    c.Rescan();
    EXPECT_EQ(Found(c), (std::vector<std::string>{"p/set1", "p/set2"}));
    EXPECT_TRUE(c.GetFoldersAsEntries());
    EXPECT_FALSE(c.GetRecurse());
}

TEST_F(CatalogueWalk, EmptyOrMissingFoldersGiveNoEntries) {
    Touch({"p/a.jpg"});
    RecordingCatalogue c;
    EXPECT_EQ(Scan(c, "", "*.jpg").size(), 0u);
    EXPECT_EQ(Scan(c, sb / "missing|" + sb / "gone", "*.jpg").size(), 0u);
    EXPECT_EQ(Scan(c, sb / "p", "").size(), 0u);
    EXPECT_EQ(c.GetCount(), 0);
}

TEST_F(CatalogueWalk, RescanReplacesTheEntries) {
    Touch({"p/a.jpg", "p/b.jpg"});
    RecordingCatalogue c;
    Scan(c, sb / "p", "*.jpg");
    fs::remove(sb / "p/a.jpg");
    EXPECT_EQ(Scan(c, sb / "p", "*.jpg"), (std::vector<std::string>{"p/b.jpg"}));
}

TEST_F(CatalogueWalk, EntriesAreNamedRelativeToTheFolderText) {
    Touch({"Pics/zoo/lion.old.jpg"});
    NyConfigEntryManager c;
    c.SetFolders(sb / "Pics");
    c.SetScanOptions("*.jpg", false, true);
    c.Rescan();
    ASSERT_EQ(c.GetCount(), 1);
    EXPECT_EQ(c.GetEntry(0)->GetName(), "zoo/lion");
}

TEST_F(CatalogueWalk, FileMatchingTwoMasksIsEnteredTwiceAndMarkedDuplicate) {
    Touch({"p/a.jpg", "p/b.jpg"});
    NyConfigEntryManager c;
    c.SetFolders(sb / "p");
    c.SetScanOptions("*.jpg|a.*", false, true);
    c.Rescan();
    ASSERT_EQ(c.GetCount(), 3);
    EXPECT_EQ(c.GetEntry(2)->GetPath(), sb / "p/a.jpg");
    EXPECT_FALSE(c.GetEntry(0)->GetDuplicateName());
    EXPECT_FALSE(c.GetEntry(1)->GetDuplicateName());
    EXPECT_TRUE(c.GetEntry(2)->GetDuplicateName());

    c.SetCheckDuplicates(false);
    c.Rescan();
    ASSERT_EQ(c.GetCount(), 3);
    EXPECT_FALSE(c.GetEntry(2)->GetDuplicateName());

    // Entries made while the check was off still count once it is on again.
    c.SetCheckDuplicates(true);
    EXPECT_TRUE(c.CreateEntry(sb / "p/b.jpg")->GetDuplicateName());
    EXPECT_FALSE(c.CreateEntry(sb / "p/new.jpg")->GetDuplicateName());
}

TEST(CatalogueEntries, SortEntriesIsByteOrderOfPaths) {
    NyConfigEntryManager c;
    for (const char *p : {"/p/b.jpg", "/p/B.jpg", "/p/a.jpg", "/p/\xC3\xA9.jpg", "/p/A.jpg"})
        c.CreateEntry(p);
    c.SortEntries();
    std::vector<std::string> paths;
    for (int i = 0; i < c.GetCount(); ++i)
        paths.push_back(c.GetEntry(i)->GetPath());
    EXPECT_EQ(paths,
              (std::vector<std::string>{"/p/A.jpg", "/p/B.jpg", "/p/a.jpg", "/p/b.jpg", "/p/\xC3\xA9.jpg"}));
}

TEST(CatalogueEntries, CopySettingsFromTakesSettingsNotEntries) {
    NyConfigEntryManager source;
    source.SetFolder("/a|/b");
    source.SetScanOptions("*.png", true, true);
    source.SetCheckDuplicates(false);
    source.CreateEntry("/a/x.png");

    NyConfigEntryManager copy;
    copy.CreateEntry("/old.png");
    copy.CopySettingsFrom(source);
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_EQ(copy.GetFolders(), "/a|/b");
    EXPECT_TRUE(copy.GetFoldersAsEntries());
    EXPECT_TRUE(copy.GetRecurse());
    EXPECT_FALSE(copy.GetCheckDuplicates());
}

// A copy walks within the source's bounds: the search for a picture list's scripts walks the same folders.
TEST_F(CatalogueWalk, CopySettingsFromTakesTheWalkGuard) {
    ManyFolders(12, {"x.jpg"});
    NyConfigEntryManager source;
    source.SetWalkGuard(AtMostFolders(3));
    NyConfigEntryManager copy;
    copy.CopySettingsFrom(source);
    copy.SetFolders(sb / "p");
    copy.SetScanOptions("*.jpg", false, true);
    copy.Rescan();
    EXPECT_EQ(copy.GetCount(), 3);
    EXPECT_TRUE(copy.GetLastWalk().cut);
}

// ---- Folder lists ----

TEST_F(CatalogueWalk, SetFoldersDropsRepeatsOfTheSameFolder) {
    sb.MakeDir("Pics");
    sb.MakeDir("pics");
    fs::create_directory_symlink(sb / "Pics", sb / "alias");
    NyConfigEntryManager c;
    c.SetFolders(sb / "Pics|" + sb / "Pics/|" + sb / "alias||" + sb / "pics");
    // '/Pics' and '/pics' are two folders on a case-sensitive file system.
    EXPECT_EQ(c.GetFolders(), sb / "Pics|" + sb / "pics");

    c.AddFolders("\\tmp\\none\\|" + sb / "Pics/");
    EXPECT_EQ(c.GetFolders(), sb / "Pics|" + sb / "pics|/tmp/none");
    c.ClearFolders();
    EXPECT_EQ(c.GetFolders(), "");
}

TEST_F(CatalogueWalk, SolvaneTakesTheFolderTextWhole) {
    Touch({"Pics/a.jpg"});
    RecordingCatalogue c(NyProduct::Solvane);
    c.SetFolders(sb / "Pics|" + sb / "Pics/");
    EXPECT_EQ(c.GetFolders(), sb / "Pics|" + sb / "Pics");
    c.SetScanOptions("*.jpg", false, true);
    c.Rescan();
    EXPECT_EQ(Found(c), (std::vector<std::string>{"Pics/a.jpg", "Pics/a.jpg"}));

    RecordingCatalogue t(NyProduct::Tindrel);
    EXPECT_EQ(Scan(t, sb / "Pics|" + sb / "Pics/", "*.jpg"), (std::vector<std::string>{"Pics/a.jpg"}));
}

} // namespace
