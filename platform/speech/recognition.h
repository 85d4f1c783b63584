// In-process speech recognition for the word recogniser: a recognition context that owns the
// decoder and the audio input, grammars made of named top-level rules whose alternatives are words,
// rules switched active and inactive, and recognition, hypothesis and false-recognition events.
//
// What is heard: the words of every active rule of every committed grammar. Committing a grammar
// resolves its words (dictionary, else a pronunciation made by espeak-ng) and takes the rules'
// words as they are then; a later change of a rule's words is heard after the next Commit. With no
// active rule the input device is closed and nothing is decoded.
//
// Threads: everything runs on the GUI thread but NyPrepareRecogniser, which does the slow part of a
// start (model, pronunciations, grammar) on any thread. A 50 ms timer pulls the captured audio and
// decodes it (under a millisecond per tick: decoding costs about 1 % of real time), and the events are
// called from that tick. Tests and tools call Pump themselves.
//
// No capture device is not an error: the context listens to nothing and tries the device again every
// 5 seconds. A decoder or model that cannot start is: the constructor throws NyRecoError.
//
// Words outside the grammar: the grammar also holds common English words as garbage, and an utterance
// heard as one of them is a false recognition (recognition_garbage.h); a score per frame below the
// recogniser's floor is the second guard (kNyConfidencePerFrameScore).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "platform/speech/recognition_audio.h"
#include "platform/speech/recognition_decoder.h"

class QTimer;
class NyRecoEngine;

enum class NyRuleState { Inactive = 0, Active = 1 };

struct NyRecoResult {
    std::string text;           // the word as it was added to the rule
    // Every other word of the active rules that gives the same phrase to the decoder ("ice cream",
    // "ice-cream"): a result stands for all of them.
    std::vector<std::string> alsoWords;
    float engineConfidence = 0; // NyEngineConfidence: higher is better, not length-dependent
    int actualConfidence = 0;   // -1 low, 0 normal, 1 high
};

struct NyCommitResult {
    bool ok = true;                   // false: the decoder refused the grammar; nothing of it is heard
    std::string errorText;            // empty when every word is heard
    std::vector<std::string> leftOut; // words without a pronunciation, left out of the grammar
};

class NyRecoRule {
  public:
    const std::string &Name() const { return name_; }
    int Id() const { return id_; }
    // Adds one alternative: the word (or phrase) as the result should name it. Blank words are ignored
    // when the grammar is committed.
    void AddWord(const std::string &word) { words_.push_back(word); }
    const std::vector<std::string> &Words() const { return words_; }
    void Clear() { words_.clear(); }

  private:
    friend class NyRecoGrammar;
    friend class NyRecoEngine;
    NyRecoRule(std::string name, int id) : name_(std::move(name)), id_(id) {}
    std::string name_;
    int id_;
    std::vector<std::string> words_;
    std::vector<std::string> committed_; // grammar phrases of the words as of the last Commit
    bool committedOnce_ = false;
    std::uint64_t commitSerial_ = 0; // names the last Commit: unique within a context
    NyRuleState state_ = NyRuleState::Inactive;
};

// A grammar phrase and the words (as added to the rules) that give it.
using NyPhraseWords = std::map<std::string, std::vector<std::string>>;

// Made by NyRecoContext::CreateGrammar; destroying it stops its rules being heard. It may outlive the
// context (it then does nothing).
class NyRecoGrammar {
  public:
    ~NyRecoGrammar();
    NyRecoGrammar(const NyRecoGrammar &) = delete;
    NyRecoGrammar &operator=(const NyRecoGrammar &) = delete;

    int Id() const { return id_; }
    // Adds a top-level rule, inactive; an existing rule of that name is returned as it is.
    NyRecoRule &AddRule(const std::string &name, int ruleId);
    NyRecoRule *FindRule(const std::string &name);

    // Resolves the rules' words and gives them to the decoder. Words without a pronunciation are left
    // out and named in errorText; the rest of the grammar is heard all the same.
    NyCommitResult Commit();

    // Unknown names and ids are ignored. Rule id 0 means every top-level rule of the grammar.
    void SetRuleState(const std::string &name, NyRuleState state);
    void SetRuleIdState(int ruleId, NyRuleState state);

  private:
    friend class NyRecoContext;
    friend class NyRecoEngine;
    NyRecoGrammar(std::weak_ptr<NyRecoEngine> engine, int id) : engine_(std::move(engine)), id_(id) {}
    void Changed();

    std::weak_ptr<NyRecoEngine> engine_;
    int id_;
    std::vector<std::unique_ptr<NyRecoRule>> rules_;
    // As of the last Commit (null before). Shared: with the preparation it came from, and with the
    // context's table of what is heard, so 100,000 words are not copied at every commit or switch.
    std::shared_ptr<const NyPhraseWords> wordsOfPhrase_;
};

struct NyRecoSettings {
    NyDecoderSettings decoder;
    // Where the decoder's long-term normalisation is kept across runs, with the name of the capture
    // device it was learned on (another device starts again from the model's values). Empty: kept
    // nowhere; every context starts from the model's values.
    std::string normalisationFile;
    // Where the pronunciations made by espeak-ng are kept across runs (recognition_pronouncecache.h),
    // so a preparation of the same words does not make them again. Empty: kept nowhere.
    std::string pronunciationFile;
    // Common words added to every grammar as garbage alternatives (recognition_garbage.h), and the
    // weight of each. 0 words: none. Chosen on the tuning part of the evaluation (bench/README.md).
    int garbageWords = 1000;
    double garbageWeight = 1e-10;
    int pumpIntervalMs = 50;               // 0: no timer; the owner calls Pump
    int deviceRetryMs = 5000;              // a missing or lost capture device is tried again after this
    std::function<std::int64_t()> clockMs; // milliseconds; empty: a steady clock
};

// A recogniser made ready away from the GUI thread: the decoder with its model, the words resolved and
// taught to it, and their grammar loaded. A context made from it starts without that work, and the
// commits of exactly these words (the word voicer's two) take the result as it is.
struct NyRecoPrepared;
struct NyRecoPreparedFree {
    void operator()(NyRecoPrepared *prepared) const;
};
using NyRecoPreparedPtr = std::unique_ptr<NyRecoPrepared, NyRecoPreparedFree>;

// Runs on any thread; the result belongs to whoever holds it. reuse: an earlier preparation whose
// decoder is taken over (model and learned words not loaded again). cancelled (may be empty) is asked
// between words and steps: when it says true, null is returned soon. Throws NyRecoError when the
// recogniser cannot start.
NyRecoPreparedPtr NyPrepareRecogniser(const NyRecoSettings &settings, const std::vector<std::string> &words,
                                      NyRecoPreparedPtr reuse = nullptr,
                                      const std::function<bool()> &cancelled = {});

class NyRecoContext : public QObject {
  public:
    explicit NyRecoContext(const NyRecoSettings &settings = {},
                           QObject *parent = nullptr); // throws NyRecoError
    // Made from a preparation of the same settings (null: as the constructor above).
    NyRecoContext(const NyRecoSettings &settings, NyRecoPreparedPtr prepared, QObject *parent = nullptr);
    ~NyRecoContext() override;

    std::unique_ptr<NyRecoGrammar> CreateGrammar(int id);

    // The audio input: the default capture device (the initial choice), or a source of the caller's.
    void UseDefaultAudioInput();
    void SetAudioInput(std::unique_ptr<NyAudioSource> source);
    bool IsAudioOpen() const;
    // The long-term normalisation as it is now (see NyRecoSettings::normalisationFile).
    NyNormalisationState Normalisation() const;

    // Called on the GUI thread, from Pump. Hypotheses come only while speech goes on and once they are
    // stable, and then at every pump until the final result, so a pending hypothesis never outlives
    // its utterance by more than one pump (see bench/README.md).
    std::function<void(const NyRecoResult &)> OnRecognition;
    std::function<void(const NyRecoResult &)> OnHypothesis;
    std::function<void()> OnFalseRecognition;

    // Reads the audio waiting at the input and decodes it, calling the events. Opens (or retries) the
    // input when some rule is active, closes it when none is.
    void Pump();

  private:
    std::shared_ptr<NyRecoEngine> engine_;
    QTimer *timer_ = nullptr;
};
