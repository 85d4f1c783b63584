// The bundled sample media is what a new user first sees: every word it teaches must come with a
// picture and, in Tindrel, a sound, and its synonyms and groups must lead to pictures.
#include <string>

#include <gtest/gtest.h>

#include "catalogue/nyconfigmanager.h"
#include "catalogue/nyworder.h"

namespace {

const std::string kKsMedia = NY_MEDIA_DIR "/KsMedia";
const std::string kDefaultImages = NY_MEDIA_DIR "/SolMedia/DefaultImages";

NyWorderT &SampleIndex(NyProduct product) {
    static NyWorderT tindrel(NyProduct::Tindrel);
    static NyWorderT solvane(NyProduct::Solvane);
    NyWorderT &index = product == NyProduct::Tindrel ? tindrel : solvane;
    if (index.GetWordCount() == 0) {
        index.Clear();
        index.ScanBookDirectory(kKsMedia);
        index.PostProcessWords();
    }
    return index;
}

TEST(SampleMedia, EveryWordHasAPictureAndASound) {
    NyWorderT &index = SampleIndex(NyProduct::Tindrel);
    ASSERT_GE(index.GetWordCount(), 30);
    for (const std::string &word : *index.GetWords()) {
        NyStrSetT pictures, sounds;
        EXPECT_TRUE(index.FindMatchingEntriesByWord(word, pictures, &sounds)) << word;
        EXPECT_FALSE(sounds.empty()) << word;
    }
}

TEST(SampleMedia, AtLeastThirtyWordsHavePicturesOfTheirOwn) {
    NyWorderT &index = SampleIndex(NyProduct::Tindrel);
    NyStrSetT named;
    for (const auto &[word, path] : index.GetEntries())
        named.insert(word);
    EXPECT_GE(named.size(), 30u);
}

struct RelationCase {
    const char *asked;
    const char *reaches; // a word whose pictures the asked word must show
};

class SampleRelations : public testing::TestWithParam<RelationCase> {};

TEST_P(SampleRelations, LeadToTheRightPictures) {
    NyWorderT &index = SampleIndex(NyProduct::Tindrel);
    NyStrSetT asked, target;
    ASSERT_TRUE(index.FindMatchingEntriesByWord(GetParam().asked, asked, nullptr));
    ASSERT_TRUE(index.FindMatchingEntriesByWord(GetParam().reaches, target, nullptr));
    for (const std::string &path : target)
        EXPECT_TRUE(asked.count(path)) << GetParam().asked << " misses " << path;
}

INSTANTIATE_TEST_SUITE_P(Cases, SampleRelations,
                         testing::Values(RelationCase{"kitty", "cat"}, RelationCase{"puppy", "dog"},
                                         RelationCase{"animal", "cow"}, RelationCase{"food", "banana"},
                                         RelationCase{"vehicle", "bus"}, RelationCase{"toy", "ball"}));

TEST(SampleMedia, SolvaneReadsTheSameWordsWithoutSounds) {
    NyWorderT &index = SampleIndex(NyProduct::Solvane);
    EXPECT_EQ(index.GetWordCount(), SampleIndex(NyProduct::Tindrel).GetWordCount());
    EXPECT_TRUE(index.GetAudioEntries().empty());
}

TEST(SampleMedia, ScreensaverHasDefaultPictures) {
    NyConfigEntryManager pictures;
    pictures.SetFolders(kDefaultImages);
    pictures.SetScanOptions("*.jpg|*.png|*.jpeg|*.gif", false, true);
    pictures.Rescan();
    EXPECT_GE(pictures.GetCount(), 10);
}

} // namespace
