#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/nyworder.h"
#include "foundation/nyrandom.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;
using testsupport::SandBoxDir;

namespace {

// File names of a set of paths, for readable expectations.
NyStrSetT Names(const NyStrSetT &paths) {
    NyStrSetT out;
    for (const std::string &p : paths)
        out.insert(fs::path(p).filename().string());
    return out;
}

std::vector<std::string> ValuesOf(const NyStrStrMMapT &map, const std::string &key) {
    std::vector<std::string> out;
    for (auto [it, end] = map.equal_range(key); it != end; ++it)
        out.push_back(fs::path(it->second).filename().string());
    return out;
}

void Load(NyWorderT &worder, const std::string &folders) {
    worder.Clear();
    worder.ScanBookDirectory(folders);
    worder.PostProcessWords();
}

// ---- Words from file names ----

struct FileWordCase {
    std::string path;
    std::string word;
};

class WordFromFileName : public ::testing::TestWithParam<FileWordCase> {};

TEST_P(WordFromFileName, CutsAtFirstUnderscore) {
    EXPECT_EQ(NyWorderT::WordFromFileName(GetParam().path), GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(Cases, WordFromFileName,
                         ::testing::ValuesIn(std::vector<FileWordCase>{
                             {"/m/cat_3.jpg", "cat"},
                             {"/m/Teddy Bear_02.png", "Teddy Bear"},
                             {"/m/dog.gif", "dog"},
                             {"/m/ice.cream_1.jpg", "ice.cream"},
                             {"/m/_1.jpg", ""},
                             {"/m/ cow _1_2.jpg", "cow"},
                             {"/my.media/owl_1.jpg", "owl"},
                             {"/m/\xC3\xA9t\xC3\xA9_1.jpg", "\xC3\xA9t\xC3\xA9"},
                             {"/m/noext", "noext"},
                             {"/m/.hidden", "hidden"},
                             {"/m/x.", "x"},
                             {"/m/a_", "a"},
                             {"/m/ a b .jpg", "a b"},
                             {"/m/\"a_b\"_1.jpg", "\"a_b\""},
                             {"", ""},
                         }));

// ---- Directive lines ----

struct DirectiveCase {
    const char *label;
    std::string synonymText;
    std::string isaText;
    NyStrSetT words;
    NyStrStrMMapT synonyms;
    NyStrStrMMapT isas;
};

class DirectiveLines : public ::testing::TestWithParam<DirectiveCase> {};

TEST_P(DirectiveLines, GiveWordsAndRelations) {
    const DirectiveCase &c = GetParam();
    NyWorderT worder;
    if (!c.synonymText.empty()) {
        EXPECT_TRUE(worder.AddSynonyms(c.synonymText));
    }
    if (!c.isaText.empty()) {
        EXPECT_TRUE(worder.AddIsas(c.isaText));
    }
    EXPECT_EQ(*worder.GetWords(), c.words);
    EXPECT_EQ(worder.GetSynonyms(), c.synonyms);
    EXPECT_EQ(worder.GetIsas(), c.isas);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectiveLines,
    ::testing::ValuesIn(std::vector<DirectiveCase>{
        {"Synonyms",
         "dog|puppy, doggy",
         "",
         {"dog", "doggy", "puppy"},
         {{"doggy", "dog"}, {"puppy", "dog"}},
         {}},
        {"SynonymKeyResolvesToHeadword",
         "dog|puppy\npuppy|pup",
         "",
         {"dog", "pup", "puppy"},
         {{"pup", "dog"}, {"puppy", "dog"}},
         {}},
        {"OppositeOrder",
         "puppy|pup\ndog|puppy",
         "",
         {"dog", "pup", "puppy"},
         {{"pup", "puppy"}, {"puppy", "dog"}},
         {}},
        {"ItemEqualToHeadIsSkipped", "dog|dog", "", {"dog"}, {}, {}},
        {"ItemComparedBeforeLowerCasing", "dog|Dog", "", {"dog"}, {{"dog", "dog"}}, {}},
        {"EmptyItemIsAWord", "a|b,,c", "", {"", "a", "b", "c"}, {{"", "a"}, {"b", "a"}, {"c", "a"}}, {}},
        {"EmptyItemAfterBar", "a|,b", "", {"", "a", "b"}, {{"", "a"}, {"b", "a"}}, {}},
        {"TrailingCommaAddsNothing", "a|b,", "", {"a", "b"}, {{"b", "a"}}, {}},
        {"KeyWithoutBarIsOnlyAWord", "cat", "", {"cat"}, {}, {}},
        {"QuotedItemsKeepTheirQuotes",
         "\"x|y\"|\"p,q\",r",
         "",
         {"\"p,q\"", "\"x|y\"", "r"},
         {{"\"p,q\"", "\"x|y\""}, {"r", "\"x|y\""}},
         {}},
        {"CaseAndBlanks",
         "  Teddy Bear | Bear ,TEDDY \n\n\n Cat|Kitty",
         "",
         {"bear", "cat", "kitty", "teddy", "teddy bear"},
         {{"bear", "teddy bear"}, {"kitty", "cat"}, {"teddy", "teddy bear"}},
         {}},
        {"IsAs", "", "animal|dog,cat", {"animal", "cat", "dog"}, {}, {{"animal", "dog"}, {"animal", "cat"}}},
        {"IsAParentIsNotResolved",
         "beast|animal",
         "animal|cat",
         {"animal", "beast", "cat"},
         {{"animal", "beast"}},
         {{"animal", "cat"}}},
        {"IsAKeepsSelfRelation", "", "a|a,A", {"a"}, {}, {{"a", "a"}, {"a", "a"}}},
    }),
    [](const ::testing::TestParamInfo<DirectiveCase> &info) { return std::string(info.param.label); });

TEST(DirectiveLinesStop, BlankFirstLineAppliesNothing) {
    NyWorderT worder;
    EXPECT_FALSE(worder.AddSynonyms("   "));
    EXPECT_FALSE(worder.AddSynonyms("\n dog|pup"));
    EXPECT_FALSE(worder.AddIsas(""));
    EXPECT_FALSE(worder.AddIsas(" \r\n animal|dog"));
    EXPECT_TRUE(worder.GetWords()->empty());
    EXPECT_TRUE(worder.GetSynonyms().empty());
    EXPECT_TRUE(worder.GetIsas().empty());
}

TEST(GetHeadWordByWord, IsTheEarliestHeadwordOneLevelOnly) {
    NyWorderT worder;
    worder.AddSynonyms("dog|pup\nhound|pup\nwolf|dog");
    EXPECT_EQ(worder.GetHeadWordByWord("pup"), "dog");
    EXPECT_EQ(worder.GetHeadWordByWord("dog"), "wolf");
    EXPECT_EQ(worder.GetHeadWordByWord("cat"), "cat");
    EXPECT_EQ(worder.GetHeadWordByWord("PUP"), "PUP"); // not lower-cased here
}

// ---- Directive files and the scan ----

class WorderScan : public ::testing::Test {
  protected:
    std::string Media() const { return sb / "KsMedia"; }
    void Touch(const std::vector<std::string> &files) const {
        for (const std::string &f : files)
            sb.WriteFile("KsMedia/" + f, "x");
    }
    SandBoxDir sb;
};

TEST_F(WorderScan, DirectiveFileAppliesSynonymsAndIsasOnly) {
    const std::string path = sb.WriteFile("Animals.KSDirective", "// animals\n@SYNONYMS\ndog|puppy\n"
                                                                 "@ISAS=animal|dog,cat\n@NOTES=x|y\n");
    NyWorderT worder;
    EXPECT_TRUE(worder.ParseDirectiveFile(path));
    EXPECT_EQ(*worder.GetWords(), (NyStrSetT{"animal", "cat", "dog", "puppy"}));
    EXPECT_EQ(worder.GetSynonyms(), (NyStrStrMMapT{{"puppy", "dog"}}));
    EXPECT_EQ(worder.GetIsas(), (NyStrStrMMapT{{"animal", "dog"}, {"animal", "cat"}}));

    NyWorderT missing;
    EXPECT_TRUE(missing.ParseDirectiveFile(sb / "none.ksdirective"));
    EXPECT_TRUE(missing.GetWords()->empty());
}

TEST_F(WorderScan, FilesAreSortedByExtension) {
    Touch({"a_1.jpg", "b_1.JPEG", "c_1.gif", "d_1.png", "e_1.bmp", "f_1.wav", "g_1.ogg", "h_1.MP3", "i_1.txt",
           "_1.jpg", "sub/j_1.jpg"});
    NyWorderT worder;
    EXPECT_EQ(worder.ScanBookDirectory(Media()), 8);
    EXPECT_EQ(*worder.GetWords(), (NyStrSetT{"a", "b", "c", "d", "f", "g", "h", "j"}));
    NyStrSetT pictureWords;
    for (const auto &[word, path] : worder.GetEntries())
        pictureWords.insert(word);
    EXPECT_EQ(pictureWords, (NyStrSetT{"a", "b", "c", "d", "j"}));
    NyStrSetT soundWords;
    for (const auto &[word, path] : worder.GetAudioEntries())
        soundWords.insert(word);
    EXPECT_EQ(soundWords, (NyStrSetT{"f", "g", "h"}));
    EXPECT_EQ(ValuesOf(worder.GetEntries(), "j"), (std::vector<std::string>{"j_1.jpg"}));
    EXPECT_EQ(worder.GetEntries().find("j")->second, Media() + "/sub/j_1.jpg");
}

TEST_F(WorderScan, OneWordForPicturesDifferingInCase) {
    Touch({"cat_3.jpg", "Cat_1.PNG"});
    NyWorderT worder;
    Load(worder, Media());
    EXPECT_EQ(*worder.GetWords(), (NyStrSetT{"cat"}));
    NyStrSetT pictures;
    EXPECT_TRUE(worder.FindMatchingEntriesByWord("cat", pictures, nullptr));
    EXPECT_EQ(Names(pictures), (NyStrSetT{"Cat_1.PNG", "cat_3.jpg"}));
}

TEST_F(WorderScan, DirectiveAnywhereInThePathIsNotAPicture) {
    sb.WriteFile("KsMedia/photo.ksdirective.jpg", "@SYNONYMS\nphoto|snap\n");
    NyWorderT worder;
    worder.ScanBookDirectory(Media());
    EXPECT_EQ(*worder.GetWords(), (NyStrSetT{"photo", "snap"}));
    EXPECT_TRUE(worder.GetEntries().empty());
}

TEST_F(WorderScan, DirectivesApplyInWalkOrder) {
    // Top-level files in name order, then sub-folders: the relation depends on it.
    sb.WriteFile("KsMedia/sub/0.ksdirective", "@SYNONYMS\npup|pupper\n");
    sb.WriteFile("KsMedia/2.KSDIRECTIVE", "@SYNONYMS\npuppy|pup\n");
    sb.WriteFile("KsMedia/1.ksdirective", "@SYNONYMS\ndog|puppy\n");
    NyWorderT worder;
    worder.ScanBookDirectory(Media());
    EXPECT_EQ(worder.GetSynonyms(), (NyStrStrMMapT{{"pup", "dog"}, {"pupper", "dog"}, {"puppy", "dog"}}));
}

TEST_F(WorderScan, SameFolderTwiceGivesTheSameCount) {
    Touch({"cat_1.jpg", "dog_1.jpg", "moo_1.wav"});
    NyWorderT worder;
    const int first = worder.ScanBookDirectory(Media());
    EXPECT_EQ(worder.ScanBookDirectory(Media()), first);
}

TEST_F(WorderScan, FolderListIsWalkedFolderByFolderWithoutRepeats) {
    Touch({"cat_1.jpg"});
    sb.WriteFile("Mine/KsMedia/cow_1.jpg", "x");
    NyWorderT worder;
    Load(worder, Media() + "|" + sb / "Mine/KsMedia|" + Media() + "/");
    EXPECT_EQ(*worder.GetWords(), (NyStrSetT{"cat", "cow"}));
    EXPECT_EQ(ValuesOf(worder.GetEntries(), "cat"), (std::vector<std::string>{"cat_1.jpg"}));
}

TEST_F(WorderScan, ALoadMatchesAddingTheWalksFilesOneByOne) {
    // The scan gathers its pairs and inserts them word by word at the end; the rule is the plain
    // insertion of every file in the walk's order. A tree with sub-folders, words in mixed case, a
    // word that is not UTF-8, hidden and other files, and directive files with synonyms and is-a lines.
    std::mt19937 random(7331);
    const std::vector<std::string> words{"cat", "Cat", "dog", "puppy", "pup", "caf\xe9", "x", "animal"};
    const std::vector<std::string> kinds{".jpg", ".PNG", ".jpeg", ".gif", ".wav", ".Ogg", ".mp3", ".txt"};
    const std::vector<std::string> folders{"", "b/", "a/", "a/deep/", "A2/"};
    for (int i = 0; i < 300; ++i) {
        const std::string &folder = folders[random() % folders.size()];
        const std::string name =
            words[random() % words.size()] + "_" + std::to_string(i) + kinds[random() % kinds.size()];
        Touch({folder + (i % 17 == 0 ? "." : "") + name});
    }
    sb.WriteFile("KsMedia/a/Pets.KSDirective", "@SYNONYMS\ndog|puppy,Pup\n@ISAS\nanimal|dog,cat\n");
    sb.WriteFile("KsMedia/b/more.ksdirective", "@SYNONYMS\npup|x\n");

    NyWorderT loaded;
    Load(loaded, Media());

    NyConfigEntryManager walk;
    walk.SetFolders(Media());
    walk.SetScanOptions("*.ksdirective|*.jpg|*.png|*.jpeg|*.gif|*.wav|*.ogg|*.mp3", false, true);
    walk.SetCheckDuplicates(false);
    walk.Rescan();
    NyWorderT expected;
    for (int i = 0; i < walk.GetCount(); ++i) {
        const std::string &path = walk.GetEntry(i)->GetPath();
        const std::string ext = fs::path(path).extension().string();
        if (path.find(".ksdirective") != std::string::npos || path.find(".KSDirective") != std::string::npos)
            expected.ParseDirectiveFile(path);
        else if (ext == ".wav" || ext == ".Ogg" || ext == ".mp3")
            expected.AddAudioEntryFromFile(path);
        else
            expected.AddEntryFromFile(path);
    }
    expected.PostProcessWords();

    EXPECT_EQ(*loaded.GetWords(), *expected.GetWords());
    EXPECT_EQ(loaded.GetSynonyms(), expected.GetSynonyms());
    EXPECT_EQ(loaded.GetIsas(), expected.GetIsas());
    EXPECT_EQ(loaded.GetEntries(), expected.GetEntries());
    EXPECT_EQ(loaded.GetAudioEntries(), expected.GetAudioEntries());
    EXPECT_EQ(loaded.GetWords()->count("caf\xe9"), 1u);
}

// A load puts the pairs of a synonym under its headword as it inserts them; one scan or several, with
// chains of synonyms and synonyms added between the scan and the fix-up, the result must be that of the
// plain rule: every file added one by one in walk order, then the fix-up.
TEST(WorderScanKeying, MatchesAddingFilesOneByOne) {
    std::mt19937 random(90210);
    // Few short words, so that synonyms chain and sit on both sides of their headwords.
    const std::vector<std::string> words{"a", "B", "ba", "c", "ca", "cb", "d"};
    const std::vector<std::string> kinds{".jpg", ".png", ".wav", ".ogg"};
    auto pick = [&] { return words[random() % words.size()]; };
    auto synonymLines = [&](int count) {
        std::string lines;
        for (int i = 0; i < count; ++i)
            lines += pick() + "|" + pick() + "," + pick() + "\n";
        return lines;
    };
    for (int round = 0; round < 60; ++round) {
        SandBoxDir sb;
        const int folderCount = 1 + round % 2;
        std::vector<std::string> folders;
        for (int f = 0; f < folderCount; ++f) {
            const std::string folder = "F" + std::to_string(f);
            for (int i = 0; i < 12; ++i)
                sb.WriteFile(folder + "/" + (i % 3 ? "" : "sub/") + pick() + "_" + std::to_string(i) +
                                 kinds[random() % kinds.size()],
                             "x");
            sb.WriteFile(folder + "/s.ksdirective", "@SYNONYMS\n" + synonymLines(3));
            folders.push_back(sb / folder);
        }
        const std::string later = round % 3 == 0 ? synonymLines(2) : std::string();

        NyWorderT loaded;
        loaded.Clear();
        for (const std::string &folder : folders)
            loaded.ScanBookDirectory(folder);
        if (!later.empty())
            loaded.AddSynonyms(later);
        loaded.PostProcessWords();

        NyWorderT expected;
        for (const std::string &folder : folders) {
            NyConfigEntryManager walk;
            walk.SetFolders(folder);
            walk.SetScanOptions("*.ksdirective|*.jpg|*.png|*.jpeg|*.gif|*.wav|*.ogg|*.mp3", false, true);
            walk.SetCheckDuplicates(false);
            walk.Rescan();
            for (int i = 0; i < walk.GetCount(); ++i) {
                const std::string &path = walk.GetEntry(i)->GetPath();
                const std::string ext = fs::path(path).extension().string();
                if (ext == ".ksdirective")
                    expected.ParseDirectiveFile(path);
                else if (ext == ".wav" || ext == ".ogg")
                    expected.AddAudioEntryFromFile(path);
                else
                    expected.AddEntryFromFile(path);
            }
        }
        if (!later.empty())
            expected.AddSynonyms(later);
        expected.PostProcessWords();

        ASSERT_EQ(loaded.GetSynonyms(), expected.GetSynonyms()) << "round " << round;
        ASSERT_EQ(loaded.GetEntries(), expected.GetEntries()) << "round " << round;
        ASSERT_EQ(loaded.GetAudioEntries(), expected.GetAudioEntries()) << "round " << round;
        ASSERT_EQ(*loaded.GetWords(), *expected.GetWords()) << "round " << round;
    }
}

TEST_F(WorderScan, SoundOnlyWordLastsUntilThePruning) {
    Touch({"moo_1.wav", "cat_1.jpg"});
    NyWorderT worder;
    worder.ScanBookDirectory(Media());
    EXPECT_EQ(worder.GetWords()->count("moo"), 1u);
    worder.PostProcessWords();
    EXPECT_EQ(*worder.GetWords(), (NyStrSetT{"cat"}));
}

// ---- Lookup on the example tree ----

class WordLookup : public WorderScan {
  protected:
    void SetUp() override {
        sb.WriteFile("KsMedia/animals.ksdirective",
                     "@SYNONYMS\ndog|puppy,doggy\n@ISAS\nanimal|dog,cat,bird\n");
        Touch({"dog_1.jpg", "puppy_1.jpg", "cat_1.jpg", "animal_1.jpg", "dog_1.wav", "puppy_1.wav",
               "cat_1.wav", "moo_1.wav"});
    }
    NyWorderT worder;
};

struct LookupCase {
    std::string word;
    bool found;
    NyStrSetT pictures;
    NyStrSetT sounds;
};

class WordLookupTable : public WordLookup, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(WordLookupTable, FollowsSynonymsUpAndIsAsDown) {
    Load(worder, Media());
    const LookupCase &c = GetParam();
    NyStrSetT pictures{"stale"};
    NyStrSetT sounds{"stale"};
    EXPECT_EQ(worder.FindMatchingEntriesByWord(c.word, pictures, &sounds), c.found);
    EXPECT_EQ(Names(pictures), c.pictures);
    EXPECT_EQ(Names(sounds), c.sounds);
}

INSTANTIATE_TEST_SUITE_P(Cases, WordLookupTable,
                         ::testing::ValuesIn(std::vector<LookupCase>{
                             {"puppy", true, {"dog_1.jpg", "puppy_1.jpg"}, {"dog_1.wav", "puppy_1.wav"}},
                             {"dog", true, {"dog_1.jpg", "puppy_1.jpg"}, {"dog_1.wav", "puppy_1.wav"}},
                             {"doggy", true, {"dog_1.jpg", "puppy_1.jpg"}, {"dog_1.wav", "puppy_1.wav"}},
                             {"animal",
                              true,
                              {"animal_1.jpg", "cat_1.jpg", "dog_1.jpg", "puppy_1.jpg"},
                              {"cat_1.wav", "dog_1.wav", "puppy_1.wav"}},
                             {"cat", true, {"cat_1.jpg"}, {"cat_1.wav"}},
                             {"CAT", true, {"cat_1.jpg"}, {"cat_1.wav"}},
                             {" cat", false, {}, {}},
                             {"bird", false, {}, {}},
                             {"moo", false, {}, {"moo_1.wav"}},
                             {"zebra", false, {}, {}},
                         }));

TEST_F(WordLookup, OwnSoundWinsOverTheSoundsBelow) {
    Touch({"animal_1.wav"});
    Load(worder, Media());
    NyStrSetT pictures;
    NyStrSetT sounds;
    EXPECT_TRUE(worder.FindMatchingEntriesByWord("animal", pictures, &sounds));
    EXPECT_EQ(Names(sounds), (NyStrSetT{"animal_1.wav"}));
}

TEST_F(WordLookup, FixupMovesSynonymFilesToTheHeadword) {
    Load(worder, Media());
    EXPECT_EQ(ValuesOf(worder.GetEntries(), "dog"), (std::vector<std::string>{"dog_1.jpg", "puppy_1.jpg"}));
    EXPECT_TRUE(ValuesOf(worder.GetEntries(), "puppy").empty());
    EXPECT_EQ(ValuesOf(worder.GetAudioEntries(), "dog"),
              (std::vector<std::string>{"dog_1.wav", "puppy_1.wav"}));
}

TEST_F(WordLookup, PruningKeepsWordsThatReachAPicture) {
    Load(worder, Media());
    // doggy has no files but reaches dog's; bird reaches nothing; moo has only a sound.
    EXPECT_EQ(*worder.GetWords(), (NyStrSetT{"animal", "cat", "dog", "doggy", "puppy"}));
}

std::vector<std::pair<std::string, std::string>> PairsOf(const NyStrStrMMapT &map) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &[key, path] : map)
        out.emplace_back(key, fs::path(path).filename().string());
    return out;
}

TEST(WordFixup, KeepsTheOldOrderWithinAHeadword) {
    // Pairs end up as if re-inserted one by one in their old order: grouped by old key, ascending.
    NyWorderT worder;
    worder.AddSynonyms("dog|cat,puppy\nm|a,z\npuppy|pup");
    for (const char *word : {"dog", "cat", "puppy", "dog", "cat", "pup", "z", "a"})
        worder.AddEntry("/m/" + std::string(word) + "_" + std::to_string(worder.GetEntries().size()) + ".jpg",
                        word);
    worder.FixupAllEntriesToHeadwords();
    EXPECT_EQ(PairsOf(worder.GetEntries()),
              (std::vector<std::pair<std::string, std::string>>{
                  {"dog", "cat_1.jpg"},
                  {"dog", "cat_4.jpg"},
                  {"dog", "dog_0.jpg"},
                  {"dog", "dog_3.jpg"},
                  {"dog", "pup_5.jpg"}, // "puppy|pup" attached pup to dog when parsed
                  {"dog", "puppy_2.jpg"},
                  {"m", "a_7.jpg"},
                  {"m", "z_6.jpg"},
              }));
}

TEST(WordFixup, MatchesARebuildInOldOrder) {
    // The fix-up moves nodes in place; a plain rebuild pair by pair is the rule it must match.
    // Few short words, so that synonyms sit right before and after their headwords and chain.
    std::mt19937 random(20240607);
    const std::vector<std::string> vocabulary{"a", "b", "ba", "c", "ca", "cb", "d", "e"};
    auto pick = [&] { return vocabulary[random() % vocabulary.size()]; };
    for (int round = 0; round < 200; ++round) {
        NyWorderT worder;
        std::string lines;
        for (int i = 0; i < 4; ++i)
            lines += pick() + "|" + pick() + "," + pick() + "\n";
        worder.AddSynonyms(lines);
        for (int i = 0; i < 30; ++i)
            worder.AddEntry("/m/" + std::to_string(i) + ".jpg", pick());
        NyStrStrMMapT expected;
        for (const auto &[word, path] : worder.GetEntries())
            expected.emplace(worder.GetHeadWordByWord(word), path);
        worder.FixupAllEntriesToHeadwords();
        ASSERT_EQ(worder.GetEntries(), expected) << lines;
    }
}

TEST(WordRelations, IsACycleEndsAndReachesBoth) {
    NyWorderT worder;
    worder.AddIsas("a|b\nb|a");
    worder.AddEntry("/m/a_1.jpg", "a");
    worder.AddEntry("/m/b_1.jpg", "b");
    NyStrSetT pictures;
    EXPECT_TRUE(worder.FindMatchingEntriesByWord("a", pictures, nullptr));
    EXPECT_EQ(Names(pictures), (NyStrSetT{"a_1.jpg", "b_1.jpg"}));
}

TEST(WordRelations, IsAChainGoesDownOnly) {
    NyWorderT worder;
    worder.AddIsas("animal|dog\ndog|puppy");
    worder.AddEntry("/m/animal_1.jpg", "animal");
    worder.AddEntry("/m/puppy_1.jpg", "puppy");
    NyStrSetT pictures;
    worder.FindMatchingEntriesByWord("animal", pictures, nullptr);
    EXPECT_EQ(Names(pictures), (NyStrSetT{"animal_1.jpg", "puppy_1.jpg"}));
    worder.FindMatchingEntriesByWord("puppy", pictures, nullptr);
    EXPECT_EQ(Names(pictures), (NyStrSetT{"puppy_1.jpg"}));
}

TEST(WordRelations, PassLimitLeavesOutTheLastPassFinds) {
    // w0 -> w1 -> ... -> w1100: pass n finds w<n>, and the 1000th pass's find is not used.
    NyWorderT worder;
    std::string chain;
    for (int i = 0; i < 1100; ++i)
        chain += "w" + std::to_string(i) + "|w" + std::to_string(i + 1) + "\n";
    worder.AddIsas(chain);
    for (int i = 0; i <= 1100; ++i)
        worder.AddEntry("/m/w" + std::to_string(i) + ".jpg", "w" + std::to_string(i));
    NyStrSetT pictures;
    EXPECT_TRUE(worder.FindMatchingEntriesByWord("w0", pictures, nullptr));
    EXPECT_EQ(pictures.count("/m/w999.jpg"), 1u);
    EXPECT_EQ(pictures.count("/m/w1000.jpg"), 0u);
    // A chain that ends within the limit is followed to its end.
    worder.FindMatchingEntriesByWord("w200", pictures, nullptr);
    EXPECT_EQ(pictures.count("/m/w1100.jpg"), 1u);
}

TEST(WordRelations, PruningKeepsWhatALookupWouldReach) {
    // w0 -> ... -> w1100 with a picture for w1100 only: a lookup of w<n> reaches it when it lies
    // fewer than 1000 steps away, and the pruning keeps exactly those words.
    NyWorderT worder;
    std::string chain;
    for (int i = 0; i < 1100; ++i)
        chain += "w" + std::to_string(i) + "|w" + std::to_string(i + 1) + "\n";
    worder.AddIsas(chain);
    worder.AddEntry("/m/w1100.jpg", "w1100");
    worder.PostProcessWords();
    const NyStrSetT &words = *worder.GetWords();
    NyStrSetT pictures;
    for (int i : {0, 100, 101, 102, 1099, 1100}) {
        const std::string w = "w" + std::to_string(i);
        EXPECT_EQ(words.count(w) == 1, worder.FindMatchingEntriesByWord(w, pictures, nullptr)) << w;
    }
    EXPECT_EQ(words.count("w100"), 0u);
    EXPECT_EQ(words.count("w101"), 1u);
}

TEST(WordRelations, ALongIsACycleIsPrunedLikeAChain) {
    // A 4000-word cycle with one picture on it: the words fewer than 1000 steps before the picture
    // keep it, the rest are pruned like the start of a long chain.
    NyWorderT worder;
    std::string cycle;
    const int n = 4000;
    for (int i = 0; i < n; ++i)
        cycle += "c" + std::to_string(i) + "|c" + std::to_string((i + 1) % n) + "\n";
    worder.AddIsas(cycle);
    worder.AddEntry("/m/c0.jpg", "c0");
    worder.PostProcessWords();
    const NyStrSetT &words = *worder.GetWords();
    EXPECT_EQ(words.count("c0"), 1u);
    EXPECT_EQ(words.count("c3001"), 1u); // 999 steps before c0
    EXPECT_EQ(words.count("c3000"), 0u); // 1000 steps
    EXPECT_EQ(words.size(), 1000u);
}

TEST(WordRelations, EmptyWordIsNeverKeptByThePruning) {
    NyWorderT worder;
    worder.AddSynonyms("a|b,,c");
    worder.AddEntry("/m/a_1.jpg", "a");
    worder.PostProcessWords();
    EXPECT_EQ(*worder.GetWords(), (NyStrSetT{"a", "b", "c"}));
}

// ---- Random pick ----

TEST(PickRandomFromSet, SingleElementIsReturnedEvenWhenAvoided) {
    NyStrSetT set{"only"};
    EXPECT_EQ(NyWorderT::PickRandomFromSet(set, false, "only"), "only");
    EXPECT_EQ(set, (NyStrSetT{"only"}));
}

TEST(PickRandomFromSet, TwoElementsNeverGiveTheAvoidedOne) {
    for (unsigned seed = 1; seed <= 50; ++seed) {
        RandomSeed(seed);
        NyStrSetT set{"a.wav", "b.wav"};
        EXPECT_EQ(NyWorderT::PickRandomFromSet(set, false, "a.wav"), "b.wav");
        EXPECT_EQ(NyWorderT::PickRandomFromSet(set, false, "b.wav"), "a.wav");
    }
}

TEST(PickRandomFromSet, RemoveTakesTheElementOut) {
    RandomSeed(7);
    NyStrSetT set{"a", "b", "c"};
    const std::string picked = NyWorderT::PickRandomFromSet(set, true, "");
    EXPECT_EQ(set.count(picked), 0u);
    EXPECT_EQ(set.size(), 2u);
}

TEST(PickRandomFromSet, SameSeedSamePicks) {
    const NyStrSetT original{"a", "b", "c", "d", "e"};
    std::vector<std::string> first;
    std::vector<std::string> second;
    for (auto *out : {&first, &second}) {
        RandomSeed(1234);
        NyStrSetT set = original;
        while (!set.empty())
            out->push_back(NyWorderT::PickRandomFromSet(set, true, ""));
    }
    EXPECT_EQ(first, second);
    EXPECT_EQ(NyStrSetT(first.begin(), first.end()), original);
}

TEST(PickRandomFromSet, EmptySetGivesEmptyText) {
    NyStrSetT set;
    EXPECT_EQ(NyWorderT::PickRandomFromSet(set, true, "x"), "");
}

// ---- Reloading ----

TEST_F(WordLookup, ReloadDoesNotGrowAndForgetsDeletedFiles) {
    Load(worder, Media());
    const NyStrStrMMapT synonyms = worder.GetSynonyms();
    const NyStrStrMMapT isas = worder.GetIsas();
    const NyStrStrMMapT entries = worder.GetEntries();
    const NyStrStrMMapT sounds = worder.GetAudioEntries();
    const NyStrSetT words = *worder.GetWords();

    Load(worder, Media());
    EXPECT_EQ(worder.GetSynonyms(), synonyms);
    EXPECT_EQ(worder.GetIsas(), isas);
    EXPECT_EQ(worder.GetEntries(), entries);
    EXPECT_EQ(worder.GetAudioEntries(), sounds);
    EXPECT_EQ(*worder.GetWords(), words);

    fs::remove(Media() + "/cat_1.jpg");
    fs::remove(Media() + "/animals.ksdirective");
    Load(worder, Media());
    NyStrSetT pictures;
    EXPECT_FALSE(worder.FindMatchingEntriesByWord("cat", pictures, nullptr));
    EXPECT_TRUE(worder.GetSynonyms().empty());
    EXPECT_TRUE(worder.GetIsas().empty());
    EXPECT_EQ(*worder.GetWords(), (NyStrSetT{"animal", "dog", "puppy"}));
}

TEST_F(WorderScan, OneLoadMayScanSeveralFolders) {
    Touch({"cat_1.jpg", "cat_3.jpg"});
    sb.WriteFile("Mine/KsMedia/cow_1.jpg", "x");
    sb.WriteFile("Mine/KsMedia/cat_2.jpg", "x");
    NyWorderT worder;
    worder.Clear();
    worder.ScanBookDirectory(Media());
    worder.ScanBookDirectory(sb / "Mine/KsMedia");
    worder.PostProcessWords();
    EXPECT_EQ(*worder.GetWords(), (NyStrSetT{"cat", "cow"}));
    // The second folder's pairs come after the first folder's, in walk order.
    EXPECT_EQ(ValuesOf(worder.GetEntries(), "cat"),
              (std::vector<std::string>{"cat_1.jpg", "cat_3.jpg", "cat_2.jpg"}));
}

// ---- The screensaver build ----

TEST_F(WorderScan, SolvaneHasNoSoundsAndItsOwnMasks) {
    sb.WriteFile("KsMedia/animals.ksdirective", "@SYNONYMS\ndog|puppy\n");
    Touch({"cat_1.jpg", "dog_1.png", "moo_1.wav", "cat_1.ogg"});
    NyWorderT solvane(NyProduct::Solvane);
    Load(solvane, Media());
    EXPECT_EQ(*solvane.GetWords(), (NyStrSetT{"cat", "dog", "puppy"}));
    EXPECT_TRUE(solvane.GetAudioEntries().empty());
    NyStrSetT pictures;
    NyStrSetT sounds{"stale"};
    EXPECT_TRUE(solvane.FindMatchingEntriesByWord("cat", pictures, &sounds));
    EXPECT_TRUE(sounds.empty());
    EXPECT_FALSE(solvane.AddAudioEntry("/m/cat_2.wav", "cat"));
    EXPECT_FALSE(solvane.AddAudioEntryFromFile("/m/cat_2.wav"));
    EXPECT_TRUE(solvane.GetAudioEntries().empty());

    NyWorderT tindrel(NyProduct::Tindrel);
    tindrel.ScanBookDirectory(Media());
    EXPECT_EQ(tindrel.GetWords()->count("moo"), 1u);
    EXPECT_EQ(ValuesOf(tindrel.GetAudioEntries(), "cat"), (std::vector<std::string>{"cat_1.ogg"}));
}

TEST(SolvaneFoundFile, EveryOtherFileIsAPicture) {
    NyWorderT solvane(NyProduct::Solvane);
    NyWorderConfigEntryManager solvaneManager(&solvane, NyProduct::Solvane);
    solvaneManager.HandleFoundFile("/m/cow_1.dat");
    solvaneManager.HandleFoundFile("/m/moo_1.wav");
    EXPECT_EQ(*solvane.GetWords(), (NyStrSetT{"cow", "moo"}));
    EXPECT_TRUE(solvane.GetAudioEntries().empty());

    NyWorderT tindrel;
    NyWorderConfigEntryManager tindrelManager(&tindrel, NyProduct::Tindrel);
    tindrelManager.HandleFoundFile("/m/cow_1.dat");
    EXPECT_TRUE(tindrel.GetWords()->empty());
}

TEST_F(WorderScan, SolvaneWalksItsFolderTextWhole) {
    Touch({"cat_1.jpg"});
    NyWorderT solvane(NyProduct::Solvane);
    solvane.ScanBookDirectory(Media() + "|" + Media() + "/");
    EXPECT_EQ(ValuesOf(solvane.GetEntries(), "cat"), (std::vector<std::string>{"cat_1.jpg", "cat_1.jpg"}));
}

} // namespace
