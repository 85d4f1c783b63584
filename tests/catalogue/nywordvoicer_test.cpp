#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/nywordvoicer.h"
#include "foundation/nyrandom.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::SandBoxDir;

struct Fired {
    std::string word;
    NyStrSetT pictures;
    bool hasSounds;
    NyStrSetT sounds;
};

class WordVoicerTest : public ::testing::Test {
  protected:
    WordVoicerTest() {
        box.WriteFile("a/KsMedia/cat_1.png", "p");
        box.WriteFile("a/KsMedia/cat_1.wav", "s");
        box.WriteFile("a/KsMedia/dog_1.png", "p");
        box.WriteFile("b/KsMedia/owl_1.png", "p");
    }

    void Listen(TNyWordVoicer &voicer) {
        voicer.OnWordTrigger = [this](const std::string &word, NyStrSetT *pictures, NyStrSetT *sounds) {
            fired.push_back({word, *pictures, sounds != nullptr, sounds ? *sounds : NyStrSetT()});
        };
    }

    SandBoxDir box;
    std::vector<Fired> fired;
};

TEST_F(WordVoicerTest, EveryLoadStartsFromAnEmptyIndex) {
    TNyWordVoicer voicer;
    voicer.LoadWordsFromDirectory(box / "a/KsMedia|" + box / "b/KsMedia");
    voicer.PostProcessWords();
    EXPECT_EQ(*voicer.GetWorder()->GetWords(), (NyStrSetT{"cat", "dog", "owl"}));

    // Pictures taken away since the last load are not offered any more.
    std::filesystem::remove(box / "a/KsMedia/dog_1.png");
    voicer.LoadWordsFromDirectory(box / "a/KsMedia");
    voicer.PostProcessWords();
    EXPECT_EQ(*voicer.GetWorder()->GetWords(), (NyStrSetT{"cat"}));
    NyStrSetT pictures;
    EXPECT_FALSE(voicer.GetWorder()->FindMatchingEntriesByWord("owl", pictures, nullptr));
    EXPECT_EQ(voicer.GetWorder()->GetEntries().count("cat"), 1u) << "pairs are not inserted twice";
}

TEST_F(WordVoicerTest, TriggerFiresTheWordAsHeardWithItsFiles) {
    struct Case {
        NyProduct product;
        std::string word;
        NyStrSetT pictures, sounds;
    };
    const Case cases[] = {
        {NyProduct::Tindrel, "Cat", {box / "a/KsMedia/cat_1.png"}, {box / "a/KsMedia/cat_1.wav"}},
        {NyProduct::Tindrel, "zebra", {}, {}}, // unknown: fired with empty sets
        {NyProduct::Solvane, "Cat", {box / "a/KsMedia/cat_1.png"}, {}},
    };
    for (const Case &c : cases) {
        fired.clear();
        TNyWordVoicer voicer(c.product);
        voicer.LoadWordsFromDirectory(c.product == NyProduct::Tindrel ? box / "a/KsMedia|" + box / "b/KsMedia"
                                                                      : box / "a/KsMedia");
        voicer.PostProcessWords();
        voicer.TriggerWord(c.word); // no handler yet: nothing happens
        Listen(voicer);
        voicer.TriggerWord(c.word);
        ASSERT_EQ(fired.size(), 1u) << c.word;
        EXPECT_EQ(fired[0].word, c.word);
        EXPECT_EQ(fired[0].pictures, c.pictures);
        EXPECT_EQ(fired[0].hasSounds, c.product == NyProduct::Tindrel) << "Solvane's event has no sounds";
        EXPECT_EQ(fired[0].sounds, c.sounds);
    }
}

TEST(WordVoicer, PickRandomEntryNeverRepeatsWhileThereIsAnother) {
    RandomSeed(11);
    TNyWordVoicer voicer;
    NyStrSetT two{"/s/a.wav", "/s/b.wav"};
    std::string last = voicer.PickRandomEntry(two, false);
    for (int i = 0; i < 10; ++i) {
        const std::string next = voicer.PickRandomEntry(two, false);
        EXPECT_NE(next, last);
        EXPECT_EQ(voicer.LastPickedEntry(), next);
        last = next;
    }
    EXPECT_EQ(two.size(), 2u);

    NyStrSetT one{"/s/a.wav"};
    EXPECT_EQ(voicer.PickRandomEntry(one, false), "/s/a.wav");
    EXPECT_EQ(voicer.PickRandomEntry(one, false), "/s/a.wav");
    EXPECT_EQ(voicer.PickRandomEntry(one, true), "/s/a.wav");
    EXPECT_TRUE(one.empty());
    EXPECT_EQ(voicer.PickRandomEntry(one, false), "");
}

} // namespace
