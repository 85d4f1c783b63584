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
// Not thread-safe: one thread owns the machine (the recognition context's, i.e. the GUI thread).
// Start-up loads the acoustic model and the 130,000-word dictionary (about 0.1 s, 20 MB).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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
    explicit NyDecoderMachine(const NyDecoderSettings &settings = {}); // throws NyRecoError
    ~NyDecoderMachine();
    NyDecoderMachine(const NyDecoderMachine &) = delete;
    NyDecoderMachine &operator=(const NyDecoderMachine &) = delete;

    NyDecoderState State() const { return state_; }
    // The speech detector hears speech in the open utterance.
    bool InSpeech() const { return state_ == NyDecoderState::InUtterance && inSpeech_; }

    bool HasWord(const std::string &token) const;
    // Adds (token, ARPAbet phones) pairs to the dictionary, ending an open utterance first (its result
    // is dropped). Returns the tokens the decoder refused (unknown phones, already present).
    std::vector<std::string> AddWords(const std::vector<std::pair<std::string, std::string>> &words);

    // Loads the JSGF grammar and listens to it: an open utterance is ended (result dropped), the grammar
    // is loaded beside the active one, switched to, and only then the old one is released. False when
    // the decoder refuses the grammar; the machine then stays as it was (with its utterance ended).
    bool SetGrammar(const std::string &jsgf);
    // Stops listening: ends an open utterance (result dropped). Audio is then ignored until SetGrammar.
    void ClearGrammar();
    // Ends an open utterance and drops its result.
    void Abandon();

    // Decodes 16 kHz mono samples. Appends a final result for every utterance whose speech ended in
    // them and, when speech is still going on at the end, one partial result.
    void Process(const std::int16_t *samples, std::size_t count, std::vector<NyDecoderResult> &results);

  private:
    void EndUtterance(NyDecoderResult *result);

    ps_decoder_s *ps_ = nullptr;
    cmd_ln_s *config_ = nullptr;
    NyDecoderState state_ = NyDecoderState::NoSearch;
    bool inSpeech_ = false;
    bool speechSeen_ = false;
    int searchSerial_ = 0; // names the loaded grammars "g0", "g1", ...
    std::string activeSearch_;
};

// The engine confidence of a result: its path score per frame times kNyConfidencePerFrameScore, so it
// does not grow with the length of the speech. Higher is better; the recogniser component ignores
// results at or below -75000, which the scale puts at -38.5 per frame: below nearly every right
// result and above most words from outside the grammar (measured in bench/README.md).
constexpr float kNyConfidencePerFrameScore = 1950.0f;
float NyEngineConfidence(int score, int frames);

// The coarse confidence: -1 low (at or below kNyLowConfidence), 1 high (above kNyHighConfidence),
// 0 otherwise.
constexpr float kNyLowConfidence = -75000.0f;
constexpr float kNyHighConfidence = -40000.0f;
int NyActualConfidence(float engineConfidence);
