#include "platform/recognition.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>

#include <QTimer>

#include "platform/recognition_grammar.h"
#include "platform/recognition_pronounce.h"

namespace {

// Audio is decoded in steps of 50 ms; a step is what a timer tick brings from a live device.
constexpr std::size_t kStepSamples = kNyRecoSampleRate / 20;

// A pump decodes at most this much, so a source that never runs dry cannot hold the GUI thread. A live
// device brings 50 ms per tick; files bring everything at once.
constexpr std::size_t kMaxSamplesPerPump = kNyRecoSampleRate * 30;

// A partial result is passed on once it has stayed the same for this many steps (150 ms): the guesses
// in the middle of a word change from step to step and are mostly wrong.
constexpr int kStablePartialSteps = 3;

// Only guesses the decoder is fairly sure of (-30.8 per frame) are passed on. A guess above the
// recogniser's floor whose final result falls below it would still fire; with this gate none of the
// measured recordings did (bench/README.md).
constexpr float kHypothesisFloor = -60000.0f;

bool HasToken(const std::string &phrase, const std::string &token) {
    std::size_t at = 0;
    while ((at = phrase.find(token, at)) != std::string::npos) {
        const std::size_t end = at + token.size();
        if ((at == 0 || phrase[at - 1] == ' ') && (end == phrase.size() || phrase[end] == ' '))
            return true;
        at = end;
    }
    return false;
}

} // namespace

// The shared state behind a context and its grammars: the decoder, the input and what is heard.
class NyRecoEngine {
  public:
    enum class EventKind { Recognition, Hypothesis, FalseRecognition };
    struct Event {
        EventKind kind;
        NyRecoResult result;
    };

    explicit NyRecoEngine(const NyRecoSettings &settings) : settings_(settings), machine_(settings.decoder) {
        if (!settings_.clockMs) {
            settings_.clockMs = [] {
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            };
        }
    }

    ~NyRecoEngine() {
        if (source_)
            source_->Close();
    }

    void AddGrammar(NyRecoGrammar *grammar) { grammars_.push_back(grammar); }

    void RemoveGrammar(NyRecoGrammar *grammar) {
        grammars_.erase(std::remove(grammars_.begin(), grammars_.end(), grammar), grammars_.end());
        Refresh();
    }

    NyCommitResult Commit(NyRecoGrammar &grammar);
    bool Refresh();
    void SetSource(std::unique_ptr<NyAudioSource> source) {
        if (source_)
            source_->Close();
        machine_.Abandon();
        ResetPartial();
        source_ = std::move(source);
        sourceWasOpen_ = false;
        nextTryMs_.reset();
    }
    bool IsAudioOpen() const { return source_ && source_->IsOpen(); }
    std::vector<Event> Pump();

  private:
    void ResetPartial() {
        lastPartial_.clear();
        samePartialSteps_ = 0;
        stablePartial_.reset();
    }
    NyRecoResult MakeResult(const NyDecoderResult &decoded) const {
        NyRecoResult result;
        const auto word = wordOfPhrase_.find(decoded.hyp);
        result.text = word != wordOfPhrase_.end() ? word->second : decoded.hyp;
        result.engineConfidence = NyEngineConfidence(decoded.score, decoded.frames);
        result.actualConfidence = NyActualConfidence(result.engineConfidence);
        return result;
    }
    void TakeResults(std::vector<NyDecoderResult> &decoded, std::vector<Event> &events);

    NyRecoSettings settings_;
    NyDecoderMachine machine_;
    std::vector<NyRecoGrammar *> grammars_; // in creation order; the first to name a phrase wins
    bool listening_ = false;                // some committed rule is active
    std::vector<std::string> heardPhrases_; // what the decoder's grammar holds
    std::map<std::string, std::string> wordOfPhrase_;
    std::unique_ptr<NyAudioSource> source_; // null: the default device, made on first need
    bool sourceWasOpen_ = false;
    std::optional<std::int64_t> nextTryMs_; // empty: try at once
    std::string lastPartial_;
    int samePartialSteps_ = 0;
    std::optional<NyRecoResult> stablePartial_;
};

NyCommitResult NyRecoEngine::Commit(NyRecoGrammar &grammar) {
    NyCommitResult commit;
    std::vector<std::string> words;
    for (const auto &rule : grammar.rules_)
        words.insert(words.end(), rule->Words().begin(), rule->Words().end());
    NyResolvedWords resolved = NyResolveGrammarWords(
        words, [this](const std::string &token) { return machine_.HasWord(token); },
        [](const std::string &text) { return NyPronounce(text); });
    const std::vector<std::string> refused = machine_.AddWords(resolved.newTokens);
    for (const std::string &token : refused) {
        for (auto it = resolved.wordOfPhrase.begin(); it != resolved.wordOfPhrase.end();) {
            if (HasToken(it->first, token)) {
                resolved.leftOut.push_back(it->second);
                it = resolved.wordOfPhrase.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto &rule : grammar.rules_) {
        rule->committed_.clear();
        rule->committedOnce_ = true;
        for (const std::string &word : rule->Words()) {
            const std::string phrase = NyGrammarPhrase(word);
            if (resolved.wordOfPhrase.count(phrase) &&
                std::find(rule->committed_.begin(), rule->committed_.end(), phrase) == rule->committed_.end())
                rule->committed_.push_back(phrase);
        }
    }
    grammar.wordOfPhrase_ = std::move(resolved.wordOfPhrase);
    commit.leftOut = std::move(resolved.leftOut);
    commit.errorText = NyLeftOutText(commit.leftOut);
    if (!Refresh()) {
        // Whatever the decoder refused came with this grammar: take it back and hear the rest as before.
        for (const auto &rule : grammar.rules_) {
            rule->committed_.clear();
            rule->committedOnce_ = false;
        }
        grammar.wordOfPhrase_.clear();
        Refresh();
        commit.ok = false;
        if (!commit.errorText.empty())
            commit.errorText += "\n";
        commit.errorText += "The speech decoder refused the grammar.";
    }
    return commit;
}

bool NyRecoEngine::Refresh() {
    std::vector<std::string> phrases;
    std::map<std::string, std::string> wordOfPhrase;
    bool listening = false;
    for (const NyRecoGrammar *grammar : grammars_) {
        for (const auto &rule : grammar->rules_) {
            if (rule->state_ != NyRuleState::Active || !rule->committedOnce_)
                continue;
            listening = true;
            for (const std::string &phrase : rule->committed_) {
                const auto word = grammar->wordOfPhrase_.find(phrase);
                if (word != grammar->wordOfPhrase_.end() && wordOfPhrase.emplace(phrase, word->second).second)
                    phrases.push_back(phrase);
            }
        }
    }
    if (!listening) {
        if (listening_) {
            machine_.ClearGrammar();
            ResetPartial();
            if (source_)
                source_->Close();
            sourceWasOpen_ = false;
            nextTryMs_.reset();
        }
        listening_ = false;
        return true;
    }
    if (listening_ && phrases == heardPhrases_ && machine_.State() != NyDecoderState::NoSearch) {
        wordOfPhrase_ = std::move(wordOfPhrase);
        return true;
    }
    ResetPartial();
    if (!machine_.SetGrammar(NyMakeJsgf(phrases)))
        return false;
    listening_ = true;
    heardPhrases_ = std::move(phrases);
    wordOfPhrase_ = std::move(wordOfPhrase);
    return true;
}

void NyRecoEngine::TakeResults(std::vector<NyDecoderResult> &decoded, std::vector<Event> &events) {
    bool partialSeen = false;
    for (const NyDecoderResult &result : decoded) {
        if (result.final) {
            ResetPartial();
            if (result.hyp.empty())
                events.push_back({EventKind::FalseRecognition, {}});
            else
                events.push_back({EventKind::Recognition, MakeResult(result)});
            continue;
        }
        partialSeen = true;
        if (result.hyp == lastPartial_) {
            ++samePartialSteps_;
        } else {
            lastPartial_ = result.hyp;
            samePartialSteps_ = 1;
        }
        if (samePartialSteps_ >= kStablePartialSteps) {
            NyRecoResult stable = MakeResult(result);
            if (stable.engineConfidence <= kHypothesisFloor)
                continue;
            if (!stablePartial_ || stable.engineConfidence > stablePartial_->engineConfidence)
                stablePartial_ = std::move(stable);
        }
    }
    if (!partialSeen)
        samePartialSteps_ = 0;
    // While speech goes on, the best stable guess so far is repeated at every step: the recogniser
    // keeps the best candidate and restarts its word timer on each, so the timer cannot run out on a
    // guess before the utterance's final result arrives, which then replaces it.
    if (stablePartial_ && machine_.InSpeech())
        events.push_back({EventKind::Hypothesis, *stablePartial_});
    decoded.clear();
}

std::vector<NyRecoEngine::Event> NyRecoEngine::Pump() {
    std::vector<Event> events;
    if (!listening_)
        return events;
    if (!source_)
        source_ = std::make_unique<NySdlCaptureSource>();
    if (!source_->IsOpen()) {
        if (sourceWasOpen_) {
            // The device went away: what was heard of the utterance is dropped, and the device is
            // tried again after the usual wait.
            source_->Close();
            machine_.Abandon();
            ResetPartial();
            sourceWasOpen_ = false;
            nextTryMs_ = settings_.clockMs() + settings_.deviceRetryMs;
        }
        const std::int64_t now = settings_.clockMs();
        if (nextTryMs_ && now < *nextTryMs_)
            return events;
        if (!source_->Open()) {
            nextTryMs_ = now + settings_.deviceRetryMs;
            return events;
        }
        sourceWasOpen_ = true;
        nextTryMs_.reset();
    }
    std::int16_t samples[kStepSamples];
    std::vector<NyDecoderResult> decoded;
    for (std::size_t taken = 0; listening_ && source_->IsOpen() && taken < kMaxSamplesPerPump;) {
        const std::size_t n = source_->Read(samples, kStepSamples);
        if (n == 0)
            break;
        taken += n;
        machine_.Process(samples, n, decoded);
        TakeResults(decoded, events);
    }
    return events;
}

NyRecoGrammar::~NyRecoGrammar() {
    if (const auto engine = engine_.lock())
        engine->RemoveGrammar(this);
}

NyRecoRule &NyRecoGrammar::AddRule(const std::string &name, int ruleId) {
    if (NyRecoRule *rule = FindRule(name))
        return *rule;
    rules_.push_back(std::unique_ptr<NyRecoRule>(new NyRecoRule(name, ruleId)));
    return *rules_.back();
}

NyRecoRule *NyRecoGrammar::FindRule(const std::string &name) {
    for (const auto &rule : rules_) {
        if (rule->Name() == name)
            return rule.get();
    }
    return nullptr;
}

NyCommitResult NyRecoGrammar::Commit() {
    const auto engine = engine_.lock();
    if (!engine)
        return {false, "The speech recognition context is gone.", {}};
    return engine->Commit(*this);
}

void NyRecoGrammar::SetRuleState(const std::string &name, NyRuleState state) {
    if (NyRecoRule *rule = FindRule(name)) {
        rule->state_ = state;
        Changed();
    }
}

void NyRecoGrammar::SetRuleIdState(int ruleId, NyRuleState state) {
    for (const auto &rule : rules_) {
        if (ruleId == 0 || rule->Id() == ruleId)
            rule->state_ = state;
    }
    Changed();
}

void NyRecoGrammar::Changed() {
    if (const auto engine = engine_.lock())
        engine->Refresh();
}

NyRecoContext::NyRecoContext(const NyRecoSettings &settings, QObject *parent)
    : QObject(parent), engine_(std::make_shared<NyRecoEngine>(settings)) {
    if (settings.pumpIntervalMs > 0) {
        timer_ = new QTimer(this);
        timer_->setInterval(settings.pumpIntervalMs);
        connect(timer_, &QTimer::timeout, this, &NyRecoContext::Pump);
        timer_->start();
    }
}

NyRecoContext::~NyRecoContext() = default;

std::unique_ptr<NyRecoGrammar> NyRecoContext::CreateGrammar(int id) {
    std::unique_ptr<NyRecoGrammar> grammar(new NyRecoGrammar(engine_, id));
    engine_->AddGrammar(grammar.get());
    return grammar;
}

void NyRecoContext::UseDefaultAudioInput() {
    engine_->SetSource(nullptr);
}

void NyRecoContext::SetAudioInput(std::unique_ptr<NyAudioSource> source) {
    engine_->SetSource(std::move(source));
}

bool NyRecoContext::IsAudioOpen() const {
    return engine_->IsAudioOpen();
}

void NyRecoContext::Pump() {
    // Events are called after decoding, so a handler may change grammars or rules freely.
    for (const NyRecoEngine::Event &event : engine_->Pump()) {
        switch (event.kind) {
        case NyRecoEngine::EventKind::Recognition:
            if (OnRecognition)
                OnRecognition(event.result);
            break;
        case NyRecoEngine::EventKind::Hypothesis:
            if (OnHypothesis)
                OnHypothesis(event.result);
            break;
        case NyRecoEngine::EventKind::FalseRecognition:
            if (OnFalseRecognition)
                OnFalseRecognition();
            break;
        }
    }
}
