// The directly built grammar against the decoder's own JSGF compiler: on every checked-in recording
// (picture words, outside words, other voices) both give the same final results with the same scores,
// and the outside words still end as garbage. A decoder whose word table was sized for a large word set
// hears exactly the same.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/speech/recognition_audio.h"
#include "platform/speech/recognition_decoder.h"
#include "platform/speech/recognition_fsg.h"
#include "platform/speech/recognition_garbage.h"
#include "platform/speech/recognition_grammar.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = SPEECH_DATA_DIR;

std::vector<std::string> Recordings() {
    std::vector<std::string> paths;
    for (const char *folder : {"known", "unknown", "voices"}) {
        for (const auto &entry : fs::recursive_directory_iterator(kData / folder)) {
            if (entry.path().extension() == ".wav")
                paths.push_back(entry.path().string());
        }
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> PictureWords() {
    std::vector<std::string> words;
    for (const auto &entry : fs::directory_iterator(kData / "known")) {
        const std::string stem = entry.path().stem().string();
        words.push_back(stem.substr(0, stem.rfind('_')));
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    words.push_back("teddy bear"); // a chain of states beside the one-word groups
    return words;
}

struct Heard {
    std::string hyp;
    int score;
    int frames;
    bool operator==(const Heard &) const = default;
};

std::vector<Heard> FeedAll(NyDecoderMachine &m, const std::vector<std::string> &recordings) {
    std::vector<Heard> heard;
    std::vector<NyDecoderResult> results;
    for (const std::string &path : recordings) {
        std::vector<std::int16_t> samples;
        EXPECT_TRUE(NyLoadWavAs16kMono(path, samples)) << path;
        samples.resize(samples.size() + kNyRecoSampleRate, 0);
        for (std::size_t at = 0; at < samples.size(); at += 800)
            m.Process(samples.data() + at, std::min<std::size_t>(800, samples.size() - at), results);
        for (const NyDecoderResult &r : results) {
            if (r.final)
                heard.push_back({r.hyp, r.score, r.frames});
        }
        results.clear();
    }
    return heard;
}

// The garbage words the recogniser would choose for these phrases.
std::vector<std::string> Garbage(NyDecoderMachine &m, const std::vector<std::string> &phrases) {
    std::vector<std::string> tokens;
    for (const std::string &phrase : phrases) {
        for (const NyGrammarToken &token : NySplitGrammarWord(phrase))
            tokens.push_back(token.name);
    }
    return NySelectGarbageWords(
        NyCommonWords(), tokens, [&m](const std::string &token) { return m.Phones(token); }, 1000);
}

// Every recording through three decoders takes a quarter of an hour in the checked build, so the recordings
// are heard in slices, each a test of its own that CTest runs beside the others. A slice starts its
// decoders afresh and feeds them its recordings one after the other, as the whole set was fed before.
constexpr int kRecordingSlices = 12;

// Every kRecordingSlices-th recording from the slice's number on: each slice holds picture words and
// outside words alike.
std::vector<std::string> SliceOf(const std::vector<std::string> &recordings, int slice) {
    std::vector<std::string> part;
    for (std::size_t i = static_cast<std::size_t>(slice); i < recordings.size(); i += kRecordingSlices)
        part.push_back(recordings[i]);
    return part;
}

} // namespace

class WordGrammarSlice : public ::testing::TestWithParam<int> {};

TEST_P(WordGrammarSlice, HearsWhatTheJsgfGrammarHears) {
    std::vector<std::string> phrases;
    for (const std::string &word : PictureWords())
        phrases.push_back(NyGrammarPhrase(word));
    const std::vector<std::string> all = Recordings();
    ASSERT_GT(all.size(), 100u);
    const std::vector<std::string> recordings = SliceOf(all, GetParam());

    NyDecoderMachine viaJsgf;
    const std::vector<std::string> garbage = Garbage(viaJsgf, phrases);
    ASSERT_GT(garbage.size() + phrases.size(), 2 * kNyFsgGroupSize) << "several groups are exercised";
    ASSERT_TRUE(viaJsgf.SetGrammar(NyMakeJsgf(phrases, garbage, 1e-10)));
    NyDecoderMachine direct;
    ASSERT_TRUE(direct.SetWordGrammar(phrases, garbage, 1e-10));

    const std::vector<Heard> expected = FeedAll(viaJsgf, recordings);
    const std::vector<Heard> got = FeedAll(direct, recordings);
    ASSERT_EQ(got.size(), expected.size());
    int garbageHeard = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].hyp, expected[i].hyp) << i;
        EXPECT_EQ(got[i].score, expected[i].score) << got[i].hyp;
        EXPECT_EQ(got[i].frames, expected[i].frames) << got[i].hyp;
        garbageHeard += std::find(garbage.begin(), garbage.end(), got[i].hyp) != garbage.end();
    }
    EXPECT_GT(garbageHeard, 0) << "outside words still end as garbage";

    NyDecoderMachine sized({}, nullptr, 50000);
    ASSERT_TRUE(sized.SetWordGrammar(phrases, garbage, 1e-10));
    EXPECT_TRUE(FeedAll(sized, recordings) == expected) << "sizing the word table adds no word";
}

INSTANTIATE_TEST_SUITE_P(EveryRecording, WordGrammarSlice, ::testing::Range(0, kRecordingSlices),
                         [](const auto &info) {
                             return std::to_string(info.param + 1) + "of" + std::to_string(kRecordingSlices);
                         });

TEST(WordGrammar, EmptyPhrasesHearNothingAndACancelledBuildKeepsTheOldGrammar) {
    NyDecoderMachine m;
    ASSERT_TRUE(m.SetWordGrammar({}, {"the", "and"}, 1e-10));
    std::vector<std::string> known = {(kData / "known" / "cat_rms.wav").string()};
    for (const Heard &h : FeedAll(m, known))
        EXPECT_EQ(h.hyp, "");
    ASSERT_TRUE(m.SetWordGrammar({"cat", "dog"}, {}, 0));
    std::vector<std::string> many;
    for (int i = 0; i < 20000; ++i)
        many.push_back(i % 2 ? "cat" : "dog");
    EXPECT_FALSE(m.SetWordGrammar(many, {}, 0, [] { return true; }));
    const std::vector<Heard> heard = FeedAll(m, known);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().hyp, "cat");
}
