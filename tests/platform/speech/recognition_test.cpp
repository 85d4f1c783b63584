// Speech layer: pronunciations, grammar building, the decoder's state machine and the whole context
// on checked-in recordings (tests/data/speech, made by make-recordings.sh). No sound card is used:
// audio comes from WAV files, and the capture device runs on SDL's disk driver without an input file.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/speech/recognition.h"
#include "platform/speech/recognition_garbage.h"
#include "platform/speech/recognition_grammar.h"
#include "platform/speech/recognition_pronounce.h"
#include "tests/platform/speech/recognition_test_inputs.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = SPEECH_DATA_DIR;

std::string Known(const std::string &name) {
    return (kData / "known" / (name + ".wav")).string();
}

std::vector<std::string> SampleWords() {
    return RecordedWords(kData);
}

std::vector<std::string> Phones(const std::string &spaced) {
    std::istringstream in(spaced);
    std::vector<std::string> phones;
    for (std::string p; in >> p;)
        phones.push_back(p);
    return phones;
}

std::string CmudictPhones(const std::string &word) {
    std::ifstream dict(NyDecoderSettings{}.dictionary);
    std::string line;
    while (std::getline(dict, line)) {
        if (line.rfind(word + " ", 0) == 0)
            return line.substr(word.size() + 1);
    }
    return {};
}

std::size_t EditDistance(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// ---- pronunciations ----

struct PronounceCase {
    const char *word;
    std::size_t maxDistance; // phone edits allowed against the model's dictionary
};

class PronounceTest : public testing::TestWithParam<PronounceCase> {};

TEST_P(PronounceTest, CloseToTheModelDictionary) {
    const std::string expected = CmudictPhones(GetParam().word);
    ASSERT_FALSE(expected.empty());
    const std::string made = NyPronounce(GetParam().word);
    EXPECT_LE(EditDistance(Phones(made), Phones(expected)), GetParam().maxDistance)
        << GetParam().word << ": made \"" << made << "\", dictionary \"" << expected << "\"";
}

INSTANTIATE_TEST_SUITE_P(Words, PronounceTest,
                         testing::ValuesIn(std::vector<PronounceCase>{{"cat", 0},
                                                                      {"dog", 1},
                                                                      {"banana", 1},
                                                                      {"fish", 0},
                                                                      {"rainbow", 1},
                                                                      {"helicopter", 2},
                                                                      {"strawberry", 2},
                                                                      {"orange", 1},
                                                                      {"judge", 0},
                                                                      {"puzzle", 0},
                                                                      {"button", 1},
                                                                      {"church", 0}}));

TEST(EspeakToArpabet, MapsMultiLetterMnemonicsLongestFirst) {
    const std::vector<std::pair<const char *, const char *>> cases{
        {"tS'3:tS", "CH ER CH"},     {"b'V?n-", "B AH T AH N"},          {"'aU3", "AW ER"},
        {"s'ININ", "S IH NG IH NG"}, {"t'Edi b'e@", "T EH D IY B EH R"}, {"dZ'aI@nt", "JH AY ER N T"}};
    for (const auto &[mnemonics, phones] : cases) {
        std::string joined;
        for (const std::string &p : NyEspeakToArpabet(mnemonics))
            joined += (joined.empty() ? "" : " ") + p;
        EXPECT_EQ(joined, phones) << mnemonics;
    }
}

TEST(Pronounce, NothingForTextWithoutSounds) {
    EXPECT_EQ(NyPronounce(""), "");
    EXPECT_EQ(NyPronounce("\xe2\x80\x8b"), ""); // a zero-width space
}

// ---- grammar phrases ----

TEST(GrammarWord, SplitsIntoSafeTokens) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Teddy Bear", "teddy bear"},
        {"it's", "it's"},
        {"'quoted'", "quoted"},
        {"ready, set, \"go\"", "ready set go"},
        {"7up", "x_377570"},
        {"K\xc3\xa4se", "x_6bc3a47365"},
        {"  ", ""},
        {"...", ""},
        {"", ""},
    };
    for (const auto &[word, phrase] : cases)
        EXPECT_EQ(NyGrammarPhrase(word), phrase) << word;
}

TEST(GrammarWord, EmptyWordSetBecomesVoid) {
    EXPECT_EQ(NyMakeJsgf({}), "#JSGF V1.0; grammar nyworder; public <words> = <VOID>;\n");
    EXPECT_EQ(NyMakeJsgf({"cat", "teddy bear"}),
              "#JSGF V1.0; grammar nyworder; public <words> = cat | teddy bear;\n");
}

TEST(GrammarWord, ResolvesAgainstDictionaryAndPronouncer) {
    const auto inDictionary = [](const std::string &token) { return token == "cat" || token == "teddy"; };
    const auto pronounce = [](const std::string &text) -> std::string {
        if (text == "bear")
            return "B EH R";
        if (text == "7up")
            return "S EH V AH N AH P";
        return {};
    };
    const NyResolvedWords r = NyResolveGrammarWords(
        {"Cat", "cat", "", " , ", "Teddy Bear", "7up", "zzq", "teddy zzq", "zzq"}, inDictionary, pronounce);
    EXPECT_EQ(r.phrases, (std::vector<std::string>{"cat", "teddy bear", "x_377570"}));
    EXPECT_EQ(r.wordOfPhrase.at("cat"), "Cat"); // the first word to give a phrase keeps it
    EXPECT_EQ(r.wordOfPhrase.at("teddy bear"), "Teddy Bear");
    EXPECT_EQ(r.wordOfPhrase.at("x_377570"), "7up");
    const std::vector<std::pair<std::string, std::string>> added{{"bear", "B EH R"},
                                                                 {"x_377570", "S EH V AH N AH P"}};
    EXPECT_EQ(r.newTokens, added);
    EXPECT_EQ(r.leftOut, (std::vector<std::string>{"zzq", "teddy zzq"}));
    EXPECT_EQ(NyLeftOutText(r.leftOut), "No pronunciation found; not listening for: \"zzq\", \"teddy zzq\"");
    EXPECT_EQ(NyLeftOutText({}), "");
}

// ---- the decoder's state machine ----

std::vector<std::int16_t> Load(const std::string &path, double trailingSilence = 1.0) {
    std::vector<std::int16_t> samples;
    EXPECT_TRUE(NyLoadWavAs16kMono(path, samples)) << path;
    samples.resize(samples.size() + static_cast<std::size_t>(trailingSilence * kNyRecoSampleRate), 0);
    return samples;
}

std::vector<NyDecoderResult> Feed(NyDecoderMachine &m, const std::vector<std::int16_t> &samples,
                                  std::size_t from = 0, std::size_t to = SIZE_MAX) {
    std::vector<NyDecoderResult> results;
    to = std::min(to, samples.size());
    for (std::size_t at = from; at < to; at += 800)
        m.Process(samples.data() + at, std::min<std::size_t>(800, to - at), results);
    return results;
}

std::vector<std::string> Finals(const std::vector<NyDecoderResult> &results) {
    std::vector<std::string> finals;
    for (const NyDecoderResult &r : results) {
        if (r.final)
            finals.push_back(r.hyp);
    }
    return finals;
}

class DecoderMachineTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { machine_ = new NyDecoderMachine(); }
    static void TearDownTestSuite() {
        delete machine_;
        machine_ = nullptr;
    }
    void SetUp() override { machine_->ClearGrammar(); }
    static NyDecoderMachine *machine_;
};
NyDecoderMachine *DecoderMachineTest::machine_ = nullptr;

TEST_F(DecoderMachineTest, GrammarChangeInsideAnUtteranceEndsItFirst) {
    NyDecoderMachine &m = *machine_;
    ASSERT_TRUE(m.SetGrammar(NyMakeJsgf({"cat", "dog"})));
    const auto cat = Load(Known("cat_rms"));
    Feed(m, cat, 0, 12000); // into the word
    ASSERT_TRUE(m.InSpeech());
    ASSERT_TRUE(m.SetGrammar(NyMakeJsgf({"sun", "moon"})));
    EXPECT_EQ(m.State(), NyDecoderState::Ready);
    EXPECT_EQ(Finals(Feed(m, Load(Known("moon_slt")))), std::vector<std::string>{"moon"});
}

TEST_F(DecoderMachineTest, EmptyWordSetHearsNothingAndRecovers) {
    NyDecoderMachine &m = *machine_;
    ASSERT_TRUE(m.SetGrammar(NyMakeJsgf({})));
    for (const NyDecoderResult &r : Feed(m, Load(Known("cat_rms"))))
        EXPECT_EQ(r.hyp, "");
    ASSERT_TRUE(m.SetGrammar(NyMakeJsgf({"cat", "dog"})));
    EXPECT_EQ(Finals(Feed(m, Load(Known("dog_rms")))), std::vector<std::string>{"dog"});
}

TEST_F(DecoderMachineTest, NoUtteranceWithoutAudio) {
    NyDecoderMachine &m = *machine_;
    ASSERT_TRUE(m.SetGrammar(NyMakeJsgf({"cat", "dog"})));
    std::vector<NyDecoderResult> results;
    m.Process(nullptr, 0, results);
    m.Abandon();
    EXPECT_EQ(m.State(), NyDecoderState::Ready);
    ASSERT_TRUE(m.SetGrammar(NyMakeJsgf({"cat", "dog"})));
    EXPECT_EQ(Finals(Feed(m, Load(Known("cat_slt")))), std::vector<std::string>{"cat"});
}

TEST_F(DecoderMachineTest, StopListeningInsideSpeechThenListenAgain) {
    NyDecoderMachine &m = *machine_;
    ASSERT_TRUE(m.SetGrammar(NyMakeJsgf({"cat", "dog"})));
    const auto dog = Load(Known("dog_rms"));
    Feed(m, dog, 0, 12000);
    ASSERT_TRUE(m.InSpeech());
    m.ClearGrammar();
    EXPECT_EQ(m.State(), NyDecoderState::NoSearch);
    EXPECT_TRUE(Feed(m, dog, 12000).empty());
    ASSERT_TRUE(m.SetGrammar(NyMakeJsgf({"cat", "dog"})));
    EXPECT_EQ(Finals(Feed(m, dog)), std::vector<std::string>{"dog"});
}

TEST_F(DecoderMachineTest, RefusedGrammarKeepsTheOldOne) {
    NyDecoderMachine &m = *machine_;
    ASSERT_TRUE(m.SetGrammar(NyMakeJsgf({"cat", "dog"})));
    EXPECT_FALSE(m.SetGrammar(NyMakeJsgf({"cat", "qqzzyx"}))); // not in the dictionary
    EXPECT_FALSE(m.SetGrammar("#JSGF V1.0; grammar g; public <w> = cat, dog;"));
    EXPECT_EQ(Finals(Feed(m, Load(Known("cat_rms")))), std::vector<std::string>{"cat"});
}

TEST_F(DecoderMachineTest, AddedWordIsHeardAndAddingInsideAnUtteranceIsSafe) {
    NyDecoderMachine &m = *machine_;
    ASSERT_TRUE(m.SetGrammar(NyMakeJsgf({"cat", "dog"})));
    const auto cat = Load(Known("cat_rms"));
    Feed(m, cat, 0, 12000);
    ASSERT_TRUE(m.InSpeech());
    const std::string token = "zbananaz";
    if (!m.HasWord(token)) {
        EXPECT_TRUE(m.AddWords({{token, "B AH N AE N AH"}}).empty());
    }
    EXPECT_EQ(m.AddWords({{token, "B AH N AE N AH"}}), std::vector<std::string>{token}); // already there
    ASSERT_TRUE(m.SetGrammar(NyMakeJsgf({"cat", token})));
    EXPECT_EQ(Finals(Feed(m, Load(Known("banana_rms")))), std::vector<std::string>{token});
}

// The steady normalisation: the long-term mean is what every utterance starts from, whatever the
// decoder's own live mean learned from the one before.
TEST(SteadyNormalisation, SetBeforeEachUtterance) {
    const auto cat = Load(Known("cat_rms"));
    const std::vector<std::int16_t> quiet(1600, 0);
    for (const bool steady : {true, false}) {
        NyDecoderSettings settings;
        settings.steadyNormalisation = steady;
        NyDecoderMachine m(settings);
        ASSERT_TRUE(m.SetGrammar(NyMakeJsgf({"cat", "dog", "sun"})));
        const std::vector<float> model = m.DecoderMean();
        Feed(m, cat);
        Feed(m, quiet); // the next utterance opens
        ASSERT_EQ(m.State(), NyDecoderState::InUtterance);
        if (steady) {
            EXPECT_EQ(m.DecoderMean(), m.NormalisationState().mean);
            EXPECT_NE(m.DecoderMean(), model);
        } else {
            // The decoder's own live mean, moved by the word before.
            EXPECT_NE(m.DecoderMean(), model);
            EXPECT_NE(m.DecoderMean(), m.NormalisationState().mean);
        }
    }
}

TEST(SteadyNormalisation, LearnsSlowlyFromSpeech) {
    NyDecoderMachine m;
    ASSERT_TRUE(m.SetGrammar(NyMakeJsgf({"cat", "dog", "sun"})));
    const NyNormalisationState before = m.NormalisationState();
    EXPECT_EQ(before.learnedFrames, 0);
    Feed(m, Load(Known("cat_rms")));
    const NyNormalisationState after = m.NormalisationState();
    EXPECT_GT(after.learnedFrames, 0);
    ASSERT_EQ(after.mean.size(), before.mean.size());
    EXPECT_NE(after.mean, before.mean);
    EXPECT_EQ(m.CurrentMean(), after.mean);
}

TEST(SteadyNormalisation, KeptAcrossRunsForTheSameDevice) {
    testsupport::SandBoxDir box;
    NyRecoSettings settings;
    settings.pumpIntervalMs = 0;
    settings.normalisationFile = box / "cache/Tindrel/speech-normalisation.ini";
    auto listening = [](NyRecoContext &context) {
        auto grammar = context.CreateGrammar(1);
        grammar->AddRule("nyworder", 1).AddWord("cat");
        grammar->Commit();
        grammar->SetRuleState("nyworder", NyRuleState::Active);
        return grammar;
    };
    NyNormalisationState learned;
    std::vector<float> model;
    {
        NyRecoContext context(settings);
        auto grammar = listening(context);
        model = context.Normalisation().mean;
        for (const char *word : {"cat_rms", "dog_rms"}) {
            context.SetAudioInput(std::make_unique<NamedWav>(Known(word), "USB microphone"));
            context.Pump();
        }
        learned = context.Normalisation();
        ASSERT_GT(learned.learnedFrames, 0);
    }
    ASSERT_TRUE(fs::exists(settings.normalisationFile));
    auto startWith = [&](const std::string &device) {
        NyRecoContext context(settings);
        auto grammar = listening(context);
        context.SetAudioInput(std::make_unique<NamedSilence>(device));
        context.Pump();
        return context.Normalisation();
    };
    const NyNormalisationState again = startWith("USB microphone");
    EXPECT_EQ(again.learnedFrames, std::floor(learned.learnedFrames));
    ASSERT_EQ(again.mean.size(), learned.mean.size());
    for (std::size_t i = 0; i < again.mean.size(); ++i)
        EXPECT_NEAR(again.mean[i], learned.mean[i], 1e-3);
    // Another microphone starts again from the model's values.
    const NyNormalisationState other = startWith("Webcam");
    EXPECT_EQ(other.learnedFrames, 0);
    EXPECT_EQ(other.mean, model);
}

TEST(DecoderStart, MissingModelIsAnErrorThatSaysSo) {
    testsupport::SandBoxDir box;
    NyDecoderSettings settings;
    settings.modelDir = box / "nomodel";
    try {
        NyDecoderMachine m(settings);
        FAIL() << "no error";
    } catch (const NyRecoError &e) {
        EXPECT_NE(std::string(e.what()).find(settings.modelDir), std::string::npos) << e.what();
    }
    settings.modelDir = box.MakeDir("partial");
    box.WriteFile("partial/mdef", "a model without its other files");
    EXPECT_THROW(NyDecoderMachine m(settings), NyRecoError);
    settings = {};
    settings.dictionary = box / "no.dict";
    EXPECT_THROW(NyDecoderMachine m(settings), NyRecoError);
}

// ---- the recognition context ----

struct Heard {
    std::vector<NyRecoResult> finals;
    std::vector<NyRecoResult> hypotheses;
    int falseRecognitions = 0;
};

NyRecoSettings ManualSettings() {
    NyRecoSettings settings;
    settings.pumpIntervalMs = 0;
    return settings;
}

void Listen(NyRecoContext &context, Heard &heard) {
    context.OnRecognition = [&heard](const NyRecoResult &r) { heard.finals.push_back(r); };
    context.OnHypothesis = [&heard](const NyRecoResult &r) { heard.hypotheses.push_back(r); };
    context.OnFalseRecognition = [&heard] { ++heard.falseRecognitions; };
}

std::vector<std::string> Texts(const std::vector<NyRecoResult> &results) {
    std::vector<std::string> texts;
    for (const NyRecoResult &r : results)
        texts.push_back(r.text);
    return texts;
}

// A grammar of the sample media's words, committed and listening.
std::unique_ptr<NyRecoGrammar> ListenForSampleWords(NyRecoContext &context) {
    auto grammar = context.CreateGrammar(1);
    NyRecoRule &rule = grammar->AddRule("nyworder", 1);
    for (const std::string &w : SampleWords())
        rule.AddWord(w);
    const NyCommitResult commit = grammar->Commit();
    EXPECT_TRUE(commit.ok);
    EXPECT_EQ(commit.errorText, "");
    grammar->SetRuleState("nyworder", NyRuleState::Active);
    return grammar;
}

NyRecoResult HearOnce(NyRecoContext &context, const std::string &wav) {
    Heard heard;
    Listen(context, heard);
    context.SetAudioInput(std::make_unique<NyWavFileSource>(wav));
    context.Pump();
    EXPECT_EQ(heard.finals.size(), 1u) << wav;
    return heard.finals.empty() ? NyRecoResult{} : heard.finals.front();
}

class SampleWordsTest : public testing::TestWithParam<const char *> {
  protected:
    static void SetUpTestSuite() {
        context_ = new NyRecoContext(ManualSettings());
        grammar_ = ListenForSampleWords(*context_).release();
    }
    static void TearDownTestSuite() {
        delete grammar_;
        delete context_;
    }
    static NyRecoContext *context_;
    static NyRecoGrammar *grammar_;
};
NyRecoContext *SampleWordsTest::context_ = nullptr;
NyRecoGrammar *SampleWordsTest::grammar_ = nullptr;

TEST_P(SampleWordsTest, RecognisedAboveTheFloor) {
    const std::string file = GetParam();
    const NyRecoResult r = HearOnce(*context_, Known(file));
    EXPECT_EQ(r.text, file.substr(0, file.rfind('_')));
    EXPECT_GT(r.engineConfidence, -75000.0f);
    EXPECT_NE(r.actualConfidence, -1);
}

INSTANTIATE_TEST_SUITE_P(Recordings, SampleWordsTest,
                         testing::Values("cat_rms", "dog_rms", "banana_slt", "teddy_rms", "helicopter_slt",
                                         "strawberry_rms", "snowman_slt", "yoyo_rms"));

TEST_F(SampleWordsTest, MostWordsOutsideTheGrammarAreRejected) {
    int passed = 0, total = 0;
    for (const auto &entry : fs::directory_iterator(kData / "unknown")) {
        ++total;
        Heard heard;
        Listen(*context_, heard);
        context_->SetAudioInput(std::make_unique<NyWavFileSource>(entry.path().string()));
        context_->Pump();
        for (const NyRecoResult &r : heard.finals) {
            if (r.engineConfidence > -75000.0f) {
                ++passed;
                break;
            }
        }
    }
    ASSERT_GT(total, 0);
    EXPECT_LT(passed * 3, total) << passed << " of " << total << " passed the floor";
}

// An outside word heard as one of the common words is no result at all; without the garbage words the
// decoder names the nearest picture word instead.
TEST(GarbageWords, OutsideWordHeardAsGarbageIsAFalseRecognition) {
    for (const int garbage : {1000, 0}) {
        NyRecoSettings settings = ManualSettings();
        settings.garbageWords = garbage;
        NyRecoContext context(settings);
        const auto grammar = ListenForSampleWords(context);
        Heard heard;
        Listen(context, heard);
        context.SetAudioInput(std::make_unique<NyWavFileSource>((kData / "unknown/table_rms.wav").string()));
        context.Pump();
        if (garbage > 0) {
            EXPECT_TRUE(heard.finals.empty()) << heard.finals.front().text;
            EXPECT_TRUE(heard.hypotheses.empty());
            EXPECT_EQ(heard.falseRecognitions, 1);
        } else {
            EXPECT_EQ(heard.finals.size(), 1u);
        }
    }
}

// Voices other than the two above, made by bench/make-speech-eval.sh: a noisy room (pink noise at
// 15 dB SNR), a telephone band, reverberation, each from a context that has heard nothing before.
class OtherVoicesTest : public testing::TestWithParam<std::string> {};

TEST_P(OtherVoicesTest, PictureWordsFireAndOutsideWordsDoNot) {
    const fs::path file = kData / "voices" / GetParam();
    const std::string stem = file.stem().string();
    const bool known = file.parent_path().filename() == "known";
    NyRecoContext context(ManualSettings());
    const auto grammar = ListenForSampleWords(context);
    Heard heard;
    Listen(context, heard);
    context.SetAudioInput(std::make_unique<NyWavFileSource>(file.string()));
    context.Pump();
    if (known) {
        ASSERT_EQ(heard.finals.size(), 1u);
        EXPECT_EQ(heard.finals[0].text, stem.substr(0, stem.rfind('_')));
        EXPECT_GT(heard.finals[0].engineConfidence, -75000.0f);
    } else {
        for (const NyRecoResult &r : heard.finals)
            EXPECT_LE(r.engineConfidence, -75000.0f) << r.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, OtherVoicesTest,
                         testing::Values("known/rabbit_fl-kal.noise15.wav", "known/rabbit_fl-kal.phone.wav",
                                         "known/apple_es-rp-klatt.reverb.wav", "known/monkey_es-us.noise15.wav",
                                         "known/apple_es-us.phone.wav", "unknown/table_fl-kal.noise15.wav",
                                         "unknown/window_es-us.phone.wav"));

// Words that make one phrase for the decoder are all heard: the result names the first and the others.
TEST(SamePhrase, ResultStandsForEveryWordOfThePhrase) {
    NyRecoContext context(ManualSettings());
    auto grammar = context.CreateGrammar(1);
    NyRecoRule &rule = grammar->AddRule("nyworder", 1);
    for (const char *w : {"Cat", "dog", "cat.", "CAT"})
        rule.AddWord(w);
    const NyCommitResult commit = grammar->Commit();
    ASSERT_TRUE(commit.ok);
    EXPECT_TRUE(commit.leftOut.empty());
    grammar->SetRuleState("nyworder", NyRuleState::Active);
    const NyRecoResult r = HearOnce(context, Known("cat_rms"));
    EXPECT_EQ(r.text, "Cat");
    EXPECT_EQ(r.alsoWords, (std::vector<std::string>{"cat.", "CAT"}));
}

TEST(GarbageWords, PictureWordsAndTheirSoundAlikesAreLeftOut) {
    const std::map<std::string, std::string> dict{{"cat", "K AE T"},   {"cap", "K AE P"}, {"cats", "K AE T S"},
                                                  {"the", "DH AH"},    {"at", "AE T"},    {"dog", "D AO G"},
                                                  {"tree", "T R IY"}, {"free", "F R IY"}, {"three", "TH R IY"}};
    const auto phones = [&](const std::string &w) {
        const auto it = dict.find(w);
        return it == dict.end() ? std::string() : it->second;
    };
    const std::vector<std::string> common{"the", "cap", "cats", "at", "dog", "free", "three", "unknownword"};
    EXPECT_EQ(NySelectGarbageWords(common, {"cat", "tree"}, phones, 100),
              (std::vector<std::string>{"the", "dog"}));
    EXPECT_EQ(NySelectGarbageWords(common, {"cat", "tree"}, phones, 1), std::vector<std::string>{"the"});
    // In the grammar: every garbage word weighted, the phrases as they are.
    EXPECT_EQ(NyMakeJsgf({"cat"}, {"the", "dog"}, 1e-24),
              "#JSGF V1.0; grammar nyworder; public <words> = cat | /1e-24/ the | /1e-24/ dog;\n");
    EXPECT_EQ(NyMakeJsgf({}, {"the"}, 1e-24), "#JSGF V1.0; grammar nyworder; public <words> = <VOID>;\n");
}

TEST_F(SampleWordsTest, HypothesesOnlyWhileSpeakingAndNeverAfterTheFinal) {
    Heard heard;
    std::vector<char> order; // 'h' hypothesis, 'f' final
    context_->OnRecognition = [&](const NyRecoResult &r) {
        heard.finals.push_back(r);
        order.push_back('f');
    };
    context_->OnHypothesis = [&](const NyRecoResult &r) {
        heard.hypotheses.push_back(r);
        order.push_back('h');
    };
    context_->SetAudioInput(std::make_unique<NyWavFileSource>(Known("elephant_rms")));
    context_->Pump();
    ASSERT_EQ(Texts(heard.finals), std::vector<std::string>{"elephant"});
    EXPECT_EQ(order.back(), 'f');
    for (const NyRecoResult &h : heard.hypotheses)
        EXPECT_GT(h.engineConfidence, -75000.0f);
}

// A dictionary of two words: everything else must come from the pronouncer.
class SmallDictionaryTest : public testing::Test {
  protected:
    void SetUp() override {
        settings_ = ManualSettings();
        settings_.decoder.dictionary = box_.WriteFile("small.dict", "cat K AE T\nsun S AH N\n");
    }
    testsupport::SandBoxDir box_;
    NyRecoSettings settings_;
};

TEST_F(SmallDictionaryTest, WordsOutsideTheDictionaryArePronouncedAndNamedAsAdded) {
    NyRecoContext context(settings_);
    auto grammar = context.CreateGrammar(1);
    NyRecoRule &rule = grammar->AddRule("nyworder", 1);
    for (const char *w : {"Cat", "Banana!", "\"Teddy\"", "sun", "", "   ", "\xe2\x80\x8b", "moon"})
        rule.AddWord(w);
    const NyCommitResult commit = grammar->Commit();
    EXPECT_TRUE(commit.ok);
    EXPECT_EQ(commit.leftOut, std::vector<std::string>{"\xe2\x80\x8b"});
    EXPECT_NE(commit.errorText.find("\xe2\x80\x8b"), std::string::npos);
    grammar->SetRuleIdState(0, NyRuleState::Active);
    const std::vector<std::pair<std::string, std::string>> cases{
        {"banana_rms", "Banana!"}, {"teddy_slt", "\"Teddy\""}, {"moon_rms", "moon"}, {"cat_slt", "Cat"}};
    for (const auto &[file, word] : cases)
        EXPECT_EQ(HearOnce(context, Known(file)).text, word) << file;
}

TEST_F(SmallDictionaryTest, RuleStatesDecideWhatIsHeard) {
    NyRecoContext context(settings_);
    Heard heard;
    Listen(context, heard);
    auto animals = context.CreateGrammar(1);
    animals->AddRule("animals", 1).AddWord("cat");
    animals->AddRule("sky", 2).AddWord("sun");
    ASSERT_TRUE(animals->Commit().ok);

    // Nothing active: the input is not even opened.
    context.SetAudioInput(std::make_unique<NyWavFileSource>(Known("cat_rms")));
    context.Pump();
    EXPECT_FALSE(context.IsAudioOpen());
    EXPECT_TRUE(heard.finals.empty());

    animals->SetRuleState("sky", NyRuleState::Active);
    context.SetAudioInput(std::make_unique<NyWavFileSource>(Known("sun_rms")));
    context.Pump();
    EXPECT_EQ(Texts(heard.finals), std::vector<std::string>{"sun"});

    // Switching every rule off and on again, then dropping the grammar.
    animals->SetRuleIdState(0, NyRuleState::Inactive);
    animals->SetRuleIdState(0, NyRuleState::Active);
    context.SetAudioInput(std::make_unique<NyWavFileSource>(Known("cat_slt")));
    context.Pump();
    EXPECT_EQ(Texts(heard.finals), (std::vector<std::string>{"sun", "cat"}));
    animals.reset();
    context.SetAudioInput(std::make_unique<NyWavFileSource>(Known("cat_rms")));
    context.Pump();
    EXPECT_FALSE(context.IsAudioOpen());
    EXPECT_EQ(heard.finals.size(), 2u);
}

TEST_F(SmallDictionaryTest, CommittedEmptyRuleHearsNothing) {
    NyRecoContext context(settings_);
    Heard heard;
    Listen(context, heard);
    auto grammar = context.CreateGrammar(1);
    NyRecoRule &rule = grammar->AddRule("nyworder", 1);
    ASSERT_TRUE(grammar->Commit().ok);
    grammar->SetRuleState("nyworder", NyRuleState::Active);
    context.SetAudioInput(std::make_unique<NyWavFileSource>(Known("cat_rms")));
    context.Pump();
    EXPECT_TRUE(heard.finals.empty());
    // Words added later are heard after the next commit, not before.
    rule.AddWord("cat");
    context.SetAudioInput(std::make_unique<NyWavFileSource>(Known("cat_rms")));
    context.Pump();
    EXPECT_TRUE(heard.finals.empty());
    ASSERT_TRUE(grammar->Commit().ok);
    context.SetAudioInput(std::make_unique<NyWavFileSource>(Known("cat_rms")));
    context.Pump();
    EXPECT_EQ(Texts(heard.finals), std::vector<std::string>{"cat"});
}

TEST_F(SmallDictionaryTest, GrammarOutlivingItsContextDoesNothing) {
    std::unique_ptr<NyRecoGrammar> grammar;
    {
        NyRecoContext context(settings_);
        grammar = context.CreateGrammar(1);
        grammar->AddRule("nyworder", 1).AddWord("cat");
    }
    EXPECT_FALSE(grammar->Commit().ok);
    grammar->SetRuleIdState(0, NyRuleState::Active);
}

// A source whose device comes and goes as the test says.
class FlakySource : public NyAudioSource {
  public:
    explicit FlakySource(bool *present) : present_(present) {}
    bool Open() override {
        ++opens;
        open_ = *present_;
        return open_;
    }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_ && *present_; }
    std::size_t Read(std::int16_t *, std::size_t) override { return 0; } // nothing captured yet
    int opens = 0;

  private:
    bool *present_;
    bool open_ = false;
};

TEST_F(SmallDictionaryTest, MissingDeviceIsTriedAgainAfterTheWait) {
    std::int64_t now = 0;
    settings_.clockMs = [&now] { return now; };
    settings_.deviceRetryMs = 5000;
    NyRecoContext context(settings_);
    auto grammar = context.CreateGrammar(1);
    grammar->AddRule("nyworder", 1).AddWord("cat");
    ASSERT_TRUE(grammar->Commit().ok);
    grammar->SetRuleIdState(0, NyRuleState::Active);
    bool present = false;
    auto owned = std::make_unique<FlakySource>(&present);
    FlakySource *source = owned.get();
    context.SetAudioInput(std::move(owned));

    context.Pump();
    EXPECT_EQ(source->opens, 1);
    now = 4999;
    context.Pump();
    EXPECT_EQ(source->opens, 1);
    present = true;
    now = 5000;
    context.Pump();
    EXPECT_EQ(source->opens, 2);
    EXPECT_TRUE(context.IsAudioOpen());
    present = false; // unplugged: closed, and tried again only after the wait
    context.Pump();
    EXPECT_FALSE(context.IsAudioOpen());
    present = true;
    now = 9999;
    context.Pump();
    EXPECT_EQ(source->opens, 2);
    now = 10000;
    context.Pump();
    EXPECT_EQ(source->opens, 3);
    EXPECT_TRUE(context.IsAudioOpen());
}

TEST_F(SmallDictionaryTest, NoCaptureDeviceListensToSilence) {
    testsupport::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    testsupport::ScopedEnv input("SDL_DISKAUDIOFILEIN", box_ / "no-such-input.raw");
    NyRecoContext context(settings_);
    Heard heard;
    Listen(context, heard);
    auto grammar = context.CreateGrammar(1);
    grammar->AddRule("nyworder", 1).AddWord("cat");
    ASSERT_TRUE(grammar->Commit().ok);
    grammar->SetRuleIdState(0, NyRuleState::Active);
    context.UseDefaultAudioInput();
    EXPECT_NO_THROW(context.Pump());
    EXPECT_NO_THROW(context.Pump());
    EXPECT_FALSE(context.IsAudioOpen());
    EXPECT_TRUE(heard.finals.empty());
    EXPECT_EQ(heard.falseRecognitions, 0);
}

TEST(WavFileSource, ConvertsToMono16k) {
    testsupport::SandBoxDir box;
    // 8 kHz stereo 16-bit, 0.25 s of a constant level on both channels.
    const int rate = 8000, frames = 2000;
    std::string wav = "RIFF";
    auto put32 = [&wav](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    auto put16 = [&wav](std::uint16_t v) {
        wav += static_cast<char>(v & 0xff);
        wav += static_cast<char>(v >> 8);
    };
    put32(36 + frames * 4);
    wav += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(2);
    put32(rate);
    put32(rate * 4);
    put16(4);
    put16(16);
    wav += "data";
    put32(frames * 4);
    for (int i = 0; i < frames * 2; ++i)
        put16(1000);
    const std::string path = box.WriteFile("stereo8k.wav", wav);

    NyWavFileSource source(path, 0.5);
    ASSERT_TRUE(source.Open());
    EXPECT_NEAR(static_cast<double>(source.Samples().size()), 4000.0, 64.0);
    EXPECT_NEAR(source.Samples()[2000], 1000, 50);
    std::vector<std::int16_t> all(20000);
    EXPECT_EQ(source.Read(all.data(), all.size()), source.Samples().size() + 8000);
    EXPECT_EQ(all[source.Samples().size() + 10], 0);
    EXPECT_EQ(source.Read(all.data(), all.size()), 0u);
    EXPECT_FALSE(NyWavFileSource(box / "missing.wav").Open());
}

} // namespace
