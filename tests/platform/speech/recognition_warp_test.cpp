// Frequency warping: the resampler scales frequencies by its factor, the estimator moves the factor
// only on evidence, and the decoder learns it from a child-like voice, keeps it across runs and starts
// again for another capture device (on tests/data/speech/child, made by make-child-voice.sh).
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "platform/speech/recognition.h"
#include "platform/speech/recognition_grammar.h"
#include "platform/speech/recognition_warp.h"
#include "tests/platform/speech/recognition_test_inputs.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = SPEECH_DATA_DIR;
const std::string kChild = (kData / "child/talk_rms.child700.wav").string();

std::vector<std::int16_t> Sine(double hz, std::size_t count) {
    std::vector<std::int16_t> s(count);
    for (std::size_t i = 0; i < count; ++i)
        s[i] = static_cast<std::int16_t>(std::lround(8000 * std::sin(2 * std::numbers::pi * hz * i / 16000.0)));
    return s;
}

// The frequency of a steady tone, from its rising zero crossings away from the ends.
double ToneHz(const std::vector<std::int16_t> &s) {
    std::size_t first = 0, last = 0, crossings = 0;
    for (std::size_t i = s.size() / 10; i + 1 < s.size() * 9 / 10; ++i) {
        if (s[i] < 0 && s[i + 1] >= 0) {
            if (crossings++ == 0)
                first = i;
            last = i;
        }
    }
    return crossings > 1 ? 16000.0 * static_cast<double>(crossings - 1) / static_cast<double>(last - first) : 0;
}

std::vector<std::int16_t> Load(const std::string &path) {
    std::vector<std::int16_t> samples;
    EXPECT_TRUE(NyLoadWavAs16kMono(path, samples)) << path;
    return samples;
}

std::vector<std::string> SampleWords() {
    return RecordedWords(kData);
}

NyDecoderSettings Learning() {
    NyDecoderSettings settings;
    settings.learnWarp = true;
    settings.warpEveryUtterances = 1;
    return settings;
}

} // namespace

// ---- the resampler ----

class WarpResamplerTest : public testing::TestWithParam<double> {};

TEST_P(WarpResamplerTest, ScalesEveryFrequencyAndTheLengthByTheFactor) {
    const double factor = GetParam();
    const std::vector<std::int16_t> tone = Sine(1000, 16000);
    const std::vector<std::int16_t> out = NyWarpAudio(tone.data(), tone.size(), factor);
    EXPECT_NEAR(ToneHz(out), 1000 * factor, 5);
    EXPECT_NEAR(static_cast<double>(out.size()), 16000 / factor, 2);
    // Fed in pieces of any size, as live audio comes, the stream is the same.
    NyWarpResampler stream(factor);
    std::vector<std::int16_t> pieces;
    for (std::size_t at = 0, n = 1; at < tone.size(); at += n, n = n * 3 % 997 + 1)
        stream.Push(tone.data() + at, std::min(n, tone.size() - at), pieces);
    stream.Flush(pieces);
    EXPECT_EQ(pieces, out);
}

INSTANTIATE_TEST_SUITE_P(Factors, WarpResamplerTest, testing::Values(0.7, 0.85, 1.0, 1.1));

TEST(WarpResampler, FactorOneLeavesTheAudioAsItIs) {
    const std::vector<std::int16_t> tone = Sine(440, 3000);
    EXPECT_EQ(NyWarpAudio(tone.data(), tone.size(), 1.0), tone);
}

TEST(WarpResampler, LoudAudioIsClippedNotWrapped) {
    std::vector<std::int16_t> square(4000);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 100) % 2 ? 32767 : -32768; // its edges overshoot when interpolated
    const std::vector<std::int16_t> out = NyWarpAudio(square.data(), square.size(), 0.8);
    for (std::size_t i = 1; i + 1 < out.size(); ++i) {
        const bool spikeDown = out[i] < -20000 && out[i - 1] > 20000 && out[i + 1] > 20000;
        const bool spikeUp = out[i] > 20000 && out[i - 1] < -20000 && out[i + 1] < -20000;
        ASSERT_FALSE(spikeDown || spikeUp) << i;
    }
}

// ---- the estimator ----

TEST(WarpEstimator, MovesOneStepOnlyWhenANeighbourFitsBetterOverSeveralUtterances) {
    NyWarpEstimator estimator(3.0, 0.7);
    double factor = 1.0;
    auto utterance = [&](double lowerGain, double upperGain) {
        factor = estimator.Learn(factor, {{factor, -40.0},
                                          {factor - kNyWarpStep, -40.0 + lowerGain},
                                          {factor + kNyWarpStep, -40.0 + upperGain}});
    };
    utterance(2.5, -1); // one utterance is not enough
    EXPECT_DOUBLE_EQ(factor, 1.0);
    utterance(-2.5, -1); // and what it said is outweighed by the next
    utterance(1.5, -1);
    EXPECT_DOUBLE_EQ(factor, 1.0);
    utterance(1.5, -1);
    utterance(1.5, -1);
    EXPECT_NEAR(factor, 0.95, 1e-9);
    // The evidence starts again around the new factor.
    utterance(0, 2.9);
    EXPECT_NEAR(factor, 0.95, 1e-9);
}

TEST(WarpEstimator, StaysInsideTheRange) {
    NyWarpEstimator estimator(0.5, 0.7);
    double factor = 1.0;
    for (int i = 0; i < 40; ++i) {
        std::vector<NyWarpScore> scores;
        for (const double f : NyWarpEstimator::Candidates(factor))
            scores.push_back({f, -40.0 - 10.0 * f}); // the lower, the better, always
        factor = estimator.Learn(factor, scores);
    }
    EXPECT_NEAR(factor, kNyWarpMin, 1e-9);
    EXPECT_EQ(NyWarpEstimator::Candidates(kNyWarpMin).size(), 2u);
    EXPECT_EQ(NyWarpClamp(std::nan("")), 1.0);
    EXPECT_NEAR(NyWarpClamp(0.2), kNyWarpMin, 1e-9);
    EXPECT_NEAR(NyWarpClamp(0.87), 0.85, 1e-9);
}

// ---- the decoder ----

TEST(WarpLearning, AChildLikeVoiceIsWarpedDownAndAnAdultOneIsNot) {
    NyDecoderMachine child(Learning());
    ASSERT_TRUE(child.SetGrammar(NyMakeJsgf(SampleWords())));
    std::vector<NyDecoderResult> results;
    const auto talk = Load(kChild);
    child.Process(talk.data(), talk.size(), results);
    EXPECT_LT(child.NormalisationState().warp, 1.0);

    NyDecoderMachine adult(Learning());
    ASSERT_TRUE(adult.SetGrammar(NyMakeJsgf(SampleWords())));
    for (const char *word : {"apple", "banana", "elephant", "monkey", "rabbit", "flower", "horse", "cookie"}) {
        const auto samples = Load((kData / "known" / (std::string(word) + "_rms.wav")).string());
        adult.Process(samples.data(), samples.size(), results);
    }
    EXPECT_GE(adult.NormalisationState().warp, 0.95);
}

TEST(WarpLearning, KeptAcrossRunsForTheSameDeviceAndStartedAgainForAnother) {
    testsupport::SandBoxDir box;
    NyRecoSettings settings;
    settings.pumpIntervalMs = 0;
    settings.decoder = Learning();
    settings.normalisationFile = box / "cache/Tindrel/speech-normalisation.ini";
    auto listening = [](NyRecoContext &context) {
        auto grammar = context.CreateGrammar(1);
        NyRecoRule &rule = grammar->AddRule("nyworder", 1);
        for (const std::string &w : SampleWords())
            rule.AddWord(w);
        grammar->Commit();
        grammar->SetRuleState("nyworder", NyRuleState::Active);
        return grammar;
    };
    double learned = 1.0;
    {
        NyRecoContext context(settings);
        auto grammar = listening(context);
        context.SetAudioInput(std::make_unique<NamedWav>(kChild, "USB microphone"));
        context.Pump();
        learned = context.Normalisation().warp;
        ASSERT_LT(learned, 1.0);
    }
    auto startWith = [&](const std::string &device) {
        NyRecoContext context(settings);
        auto grammar = listening(context);
        context.SetAudioInput(std::make_unique<NamedSilence>(device));
        context.Pump();
        return context.Normalisation().warp;
    };
    EXPECT_NEAR(startWith("USB microphone"), learned, 1e-6);
    EXPECT_EQ(startWith("Webcam"), 1.0);
}
