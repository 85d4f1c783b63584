// The one place that talks to the PocketSphinx decoder. The decoder has traps that crash or wedge
// it when calls come in the wrong order: switching the grammar inside an utterance fails, unsetting
// the active grammar and then ending the utterance crashes, replacing the active grammar under its
// own name or adding words inside an utterance crashes. Every call therefore goes through this small
// state machine, which ends an open utterance before any change and never touches the active search:
//
//   NoSearch --SetGrammar--> Ready --Process (audio)--> InUtterance --speech ended--> Ready (final)
//   any --ClearGrammar--> NoSearch;  InUtterance --SetGrammar/AddWords/Abandon--> ends it first
//
// An utterance starts only when audio arrives, so one is never ended without audio.
//
// The cepstral mean normalisation is steady: the decoder's own live mean follows the last few seconds
// it heard, so one short word of another voice or microphone starts from whatever came before. Here a
// long-term mean, learned slowly from the speech of earlier utterances, is set before every utterance
// (measured on other voices: the setting that matters most, see bench/README.md). Its owner may keep it
// across runs (NormalisationState) and starts it again for another capture device.
//
// Not thread-safe: one thread owns the machine (the recognition context's, i.e. the GUI thread).
// Start-up loads the acoustic model; the 130,000-word pronouncing dictionary is ours
// (recognition_dictionary.h), and the decoder is taught only the words of the grammars it loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/speech/recognition_dictionary.h"
#include "platform/speech/recognition_warp.h"

struct ps_decoder_s;
struct cmd_ln_s;

// A recogniser that cannot start (no model, no decoder). The text says what failed.
class NyRecoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct NyDecoderSettings {
    std::string modelDir = "/usr/share/pocketsphinx/model/en-us/en-us";
    std::string dictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
    // Silence that ends an utterance, in 10 ms frames (the decoder's default is 50).
    int endSilenceFrames = 30;
    // The speech detector's threshold and the decoder's noise removal (its defaults: 2.0, on).
    double vadThreshold = 2.0;
    bool removeNoise = true;
    // Adds noise of half a bit to the samples, so that digital silence looks like a quiet room.
    bool dither = false;
    // Steady normalisation (above); off: the decoder's live mean, carried from utterance to utterance.
    bool steadyNormalisation = true;
    // How much speech (10 ms frames) the long-term mean remembers: an utterance of n frames moves it by
    // n / (learned + n), where learned grows with the speech heard up to this many frames.
    int normalisationMemoryFrames = 3000;
    // Decodes each utterance a second time, with the mean updated by that utterance.
    bool secondPass = false;
    // Frequency warping (recognition_warp.h): the factor a new speaker starts from, whether it is
    // learned from the speech, whether the result of the factor that fitted an utterance best replaces
    // the first one, how sure the learning must be before it moves (NyWarpEstimator), and one utterance
    // in how many it learns from (each costs three more decodings of the utterance). Chosen on the
    // tuning part of the evaluation (bench/README.md): picture words firing right 39.6 % -> 44.0 %,
    // outside words 12.1 % -> 13.2 %, decoding 2.3 % -> 4.6 % of real time. Every other utterance
    // gained no more and cost 5.6 %; margins from 0.5 to 4.5 gave 41.0 to 44.0 %.
    double startWarp = 1.0;
    bool learnWarp = true;
    bool warpBestResult = true;
    double warpMargin = 1.5;
    int warpEveryUtterances = 3;
};

// The long-term cepstral mean and how much speech it was learned from (frames; 0: the model's values).
struct NyNormalisationState {
    std::vector<float> mean;
    double learnedFrames = 0;
    double warp = 1.0; // the frequency warping factor learned with it
};

enum class NyDecoderState { NoSearch, Ready, InUtterance };

struct NyDecoderResult {
    bool final = false; // false: the best guess so far of an utterance still in speech
    std::string hyp;    // blank-separated dictionary tokens; empty when nothing in the grammar matched
    int score = 0;      // the hypothesis' path score (log domain, 0 is best)
    int frames = 0;     // 10 ms frames of the utterance so far
};

class NyDecoderMachine {
  public:
    // dictionary: settings.dictionary as loaded already (null: loaded here). expectedWords: about how
    // many words the decoder will be taught, so that its word table is sized for them (a larger number
    // only costs memory, under 100 bytes a word). Throws NyRecoError.
    explicit NyDecoderMachine(const NyDecoderSettings &settings = {},
                              std::shared_ptr<const NyPronouncingDictionary> dictionary = nullptr,
                              std::size_t expectedWords = 0);
    ~NyDecoderMachine();
    NyDecoderMachine(const NyDecoderMachine &) = delete;
    NyDecoderMachine &operator=(const NyDecoderMachine &) = delete;

    NyDecoderState State() const { return state_; }
    // The speech detector hears speech in the open utterance.
    bool InSpeech() const { return state_ == NyDecoderState::InUtterance && inSpeech_; }

    bool HasWord(const std::string &token) const;
    // The token's dictionary phones (ARPAbet, blank-separated); empty when it has none.
    std::string Phones(const std::string &token) const;
    // Adds (token, ARPAbet phones) pairs to the dictionary, ending an open utterance first (its result
    // is dropped). Returns the tokens the decoder refused (unknown phones, already present).
    std::vector<std::string> AddWords(const std::vector<std::pair<std::string, std::string>> &words);

    // Loads the JSGF grammar and listens to it: an open utterance is ended (result dropped), the grammar
    // is loaded beside the active one, switched to, and only then the old one is released. False when
    // the decoder refuses the grammar; the machine then stays as it was (with its utterance ended).
    bool SetGrammar(const std::string &jsgf);
    // The same for the grammar NyMakeJsgf(phrases, garbage, garbageWeight) describes, built straight
    // into the decoder's finite-state form: time linear in the words (the JSGF route is quadratic).
    // cancelled is asked between words; true gives up (false returned, machine as it was).
    bool SetWordGrammar(const std::vector<std::string> &phrases, const std::vector<std::string> &garbage,
                        double garbageWeight, const std::function<bool()> &cancelled = {});
    // Listens again to the grammar a ClearGrammar stopped; false when there is none.
    bool ResumeGrammar();
    // Stops listening: ends an open utterance (result dropped). Audio is then ignored until SetGrammar.
    void ClearGrammar();
    // Ends an open utterance and drops its result.
    void Abandon();

    // Decodes 16 kHz mono samples. Appends a final result for every utterance whose speech ended in
    // them and, when speech is still going on at the end, one partial result.
    void Process(const std::int16_t *samples, std::size_t count, std::vector<NyDecoderResult> &results);

    // The long-term mean set before each utterance. Setting an empty or mis-sized mean starts again
    // from the model's values. Takes effect at the next utterance.
    const NyNormalisationState &NormalisationState() const { return norm_; }
    void SetNormalisationState(const NyNormalisationState &state);
    // The mean the decoder sets before the next utterance (the model's values when not steady).
    std::vector<float> CurrentMean() const;
    // The mean the decoder itself holds now: inside an utterance, the one it subtracts from its frames.
    std::vector<float> DecoderMean() const;
    // Counts the utterances that moved the long-term mean (for its owner, to know when to save it).
    int NormalisationUpdates() const { return normUpdates_; }

  private:
    bool SetJsgfSearch(const std::string &name, const std::string &jsgf);
    // Teaches the decoder the grammar's words it does not know yet (from the dictionary, with their
    // other pronunciations), then loads the grammar under that name.
    bool LoadFsg(const std::string &name, struct fsg_model_s *fsg);
    bool SwitchSearch(const std::function<bool(const std::string &name)> &load);
    void StartUtterance();
    void EndUtterance(NyDecoderResult *result);
    void LearnFromUtterance(int frames);
    void SecondPass(NyDecoderResult &result, const std::vector<float> &mean);
    void LearnWarp(NyDecoderResult &result, const std::vector<float> &mean);

    ps_decoder_s *ps_ = nullptr;
    // Let go of once a grammar is loaded (8 MB the running program does not need) and read again
    // when a later grammar's words are looked up.
    const NyPronouncingDictionary &Dictionary() const;
    mutable std::shared_ptr<const NyPronouncingDictionary> dictionary_;
    cmd_ln_s *config_ = nullptr;
    NyDecoderState state_ = NyDecoderState::NoSearch;
    bool inSpeech_ = false;
    bool speechSeen_ = false;
    int searchSerial_ = 0; // names the loaded grammars "g0", "g1", ...
    std::string activeSearch_;
    NyDecoderSettings settings_;
    std::vector<float> modelMean_; // the model's initial mean, as the decoder started
    NyNormalisationState norm_;
    int normUpdates_ = 0;
    std::vector<std::int16_t> utterance_; // the open utterance's audio, for the second pass
    NyWarpResampler warper_;              // at norm_.warp from the start of each utterance
    NyWarpEstimator warpEstimator_;
    int warpUtterances_ = 0;
    std::vector<std::int16_t> warped_;
};

// The engine confidence of a result: its path score per frame times kNyConfidencePerFrameScore, so it
// does not grow with the length of the speech. Higher is better; the recogniser component ignores
// results at or below -75000, which this scale puts at -50 per frame. This floor is the second guard
// against words outside the grammar (the garbage words are the first) and the one place it is set.
// Chosen on the tuning part of the evaluation (bench/README.md), with the garbage words in: right
// words of other voices score -63 to -17 per frame (median -38), outside words that escape the garbage
// -65 to -29 (median -50). There -50 keeps 40.0 % of picture words firing against 13.2 % of outside
// words; -46 gives 34.8 % against 10.2 %, -60 45.5 % against 23.9 %, and -38.5 (the floor first chosen
// on two voices only) 24.1 % against 6.6 %.
constexpr float kNyConfidencePerFrameScore = 1500.0f;
float NyEngineConfidence(int score, int frames);

// The coarse confidence: -1 low (at or below kNyLowConfidence), 1 high (above kNyHighConfidence),
// 0 otherwise.
constexpr float kNyLowConfidence = -75000.0f;
constexpr float kNyHighConfidence = -40000.0f;
int NyActualConfidence(float engineConfidence);
