#include "platform/speech/recognition.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <malloc.h>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include <QTimer>

#include "foundation/nyfiles.h"
#include "platform/inifile.h"
#include "platform/speech/recognition_garbage.h"
#include "platform/speech/recognition_grammar.h"
#include "platform/speech/recognition_pronounce.h"
#include "platform/speech/recognition_pronouncecache.h"

namespace {

// Audio is decoded in steps of 50 ms; a step is what a timer tick brings from a live device.
constexpr std::size_t kStepSamples = kNyRecoSampleRate / 20;

// A pump decodes at most this much, so a source that never runs dry cannot hold the GUI thread. A live
// device brings 50 ms per tick; files bring everything at once.
constexpr std::size_t kMaxSamplesPerPump = kNyRecoSampleRate * 30;

// A partial result is passed on once it has stayed the same for this many steps (150 ms): the guesses
// in the middle of a word change from step to step and are mostly wrong.
constexpr int kStablePartialSteps = 3;

// Only guesses the decoder is very sure of are passed on (about -21 per frame). A guess whose utterance
// ends as a garbage word, or as a final result below the recogniser's floor, would otherwise still
// fire 400 ms later: at -37 per frame 40 of 3,280 recordings of the tuning part did; at this gate none
// did, and no recording lost its word event (bench/README.md).
constexpr float kHypothesisFloor = -32000.0f;

// The kept normalisation is written at most this often while listening (and when the context ends).
constexpr std::int64_t kNormalisationSaveMs = 60000;

constexpr const char *kNormalisationSection = "Normalisation";

// The normalisation file: the device it was learned on, how much speech it was learned from, and the
// mean. A file that cannot be read or makes no sense gives nothing (the model's values are used).
bool LoadNormalisation(const std::string &path, std::string &device, NyNormalisationState &state) {
    IniFile ini;
    if (path.empty() || !ini.Load(path))
        return false;
    std::string frames, mean;
    if (!ini.Get(kNormalisationSection, "Device", device) || !ini.Get(kNormalisationSection, "Frames", frames) ||
        !ini.Get(kNormalisationSection, "Mean", mean))
        return false;
    std::istringstream in(mean);
    state = {};
    for (float v; in >> v;)
        state.mean.push_back(v);
    try {
        state.learnedFrames = std::stod(frames);
    } catch (...) {
        return false;
    }
    std::string warp; // missing (an older file) or unreadable: no warping
    if (ini.Get(kNormalisationSection, "Warp", warp)) {
        // Not strtod: the program runs in the user's locale, where the decimal point may be a comma.
        double factor = 0;
        const auto read = std::from_chars(warp.data(), warp.data() + warp.size(), factor);
        state.warp = read.ec == std::errc() && factor > 0 ? factor : 1.0;
    }
    return !state.mean.empty() && in.eof();
}

void SaveNormalisation(const std::string &path, const std::string &device, const NyNormalisationState &state) {
    if (path.empty())
        return;
    IniFile ini;
    ini.Set(kNormalisationSection, "Device", device);
    ini.Set(kNormalisationSection, "Frames", std::to_string(static_cast<long long>(state.learnedFrames)));
    std::ostringstream mean;
    mean.precision(6);
    for (std::size_t i = 0; i < state.mean.size(); ++i)
        mean << (i ? " " : "") << state.mean[i];
    ini.Set(kNormalisationSection, "Mean", mean.str());
    char warp[32];
    const auto written = std::to_chars(warp, warp + sizeof warp, state.warp);
    ini.Set(kNormalisationSection, "Warp", std::string(warp, written.ptr));
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // A cache: a failed write only means the next run learns again.
    WriteFileAtomically(path, ini.Serialize());
}

std::vector<std::string> PhraseTokens(const std::vector<std::string> &phrases) {
    std::vector<std::string> tokens;
    for (const std::string &phrase : phrases) {
        std::istringstream in(phrase);
        for (std::string token; in >> token;)
            tokens.push_back(token);
    }
    return tokens;
}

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

void TeachNewTokens(NyDecoderMachine &machine, NyResolvedWords &resolved);

using Pronouncer = std::function<std::string(const std::string &)>;

// Resolves the words (dictionary, else the pronouncer) and teaches the decoder the new tokens; the
// words of a token the decoder refused are left out. cancelled (may be empty) stops early.
NyResolvedWords ResolveAndTeach(
    NyDecoderMachine &machine, const std::vector<std::string> &words, const std::function<bool()> &cancelled,
    const Pronouncer &pronounce = [](const std::string &text) { return NyPronounce(text); }) {
    NyResolvedWords resolved = NyResolveGrammarWords(
        words, [&machine](const std::string &token) { return machine.HasWord(token); },
        [&cancelled, &pronounce](const std::string &text) {
            return cancelled && cancelled() ? std::string() : pronounce(text);
        });
    if (cancelled && cancelled())
        return resolved;
    TeachNewTokens(machine, resolved);
    return resolved;
}

// Adds the resolved words' new tokens to the decoder; the words of a token it refused are left out.
void TeachNewTokens(NyDecoderMachine &machine, NyResolvedWords &resolved) {
    const std::vector<std::string> refused = machine.AddWords(resolved.newTokens);
    for (const std::string &token : refused) {
        for (auto it = resolved.wordsOfPhrase.begin(); it != resolved.wordsOfPhrase.end();) {
            if (HasToken(it->first, token)) {
                resolved.leftOut.insert(resolved.leftOut.end(), it->second.begin(), it->second.end());
                it = resolved.wordsOfPhrase.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// A rule's phrases as committed: in word order, once each, only those heard.
std::vector<std::string>
CommittedPhrases(const std::vector<std::string> &words,
                 const std::map<std::string, std::vector<std::string>> &wordsOfPhrase) {
    std::vector<std::string> committed;
    // A set beside the list: a search of the list per word made large word sets quadratic.
    std::unordered_set<std::string> seen;
    for (const std::string &word : words) {
        std::string phrase = NyGrammarPhrase(word);
        if (wordsOfPhrase.count(phrase) && seen.insert(phrase).second)
            committed.push_back(std::move(phrase));
    }
    return committed;
}

// The phrases and their garbage words as the decoder's grammar.
bool LoadWordGrammar(NyDecoderMachine &machine, const NyRecoSettings &settings,
                     const std::vector<std::string> &phrases, const std::function<bool()> &cancelled) {
    const std::vector<std::string> garbage =
        settings.garbageWords > 0
            ? NySelectGarbageWords(
                  NyCommonWords(), PhraseTokens(phrases),
                  [&machine](const std::string &token) { return machine.Phones(token); },
                  static_cast<std::size_t>(settings.garbageWords))
            : std::vector<std::string>{};
    return machine.SetWordGrammar(phrases, garbage, settings.garbageWeight, cancelled);
}

} // namespace

// What NyPrepareRecogniser made: the decoder, and the words it resolved and listens to.
struct NyRecoPrepared {
    std::unique_ptr<NyDecoderMachine> machine;
    std::vector<std::string> words;
    std::shared_ptr<const NyPhraseWords> wordsOfPhrase;
    std::vector<std::string> leftOut;
    std::vector<std::string> phrases; // the grammar's, as one active rule of the words commits them
    bool grammarLoaded = false;
};

void NyRecoPreparedFree::operator()(NyRecoPrepared *prepared) const {
    delete prepared;
}

NyRecoPreparedPtr NyPrepareRecogniser(const NyRecoSettings &settings, const std::vector<std::string> &words,
                                      NyRecoPreparedPtr reuse, const std::function<bool()> &cancelled) {
    const auto stop = [&cancelled] { return cancelled && cancelled(); };
    NyRecoPreparedPtr prepared(new NyRecoPrepared);
    // Pronunciations of earlier runs are taken as they are; only new tokens go to espeak-ng.
    NyPronunciationCache kept = settings.pronunciationFile.empty()
                                    ? NyPronunciationCache()
                                    : NyPronunciationCache(settings.pronunciationFile, NyPronouncerVersion());
    const Pronouncer pronounce = [&kept](const std::string &text) {
        std::string phones = kept.Find(text);
        if (phones.empty()) {
            phones = NyPronounce(text);
            kept.Add(text, phones);
        }
        return phones;
    };
    NyResolvedWords resolved;
    if (reuse && reuse->machine) {
        prepared->machine = std::move(reuse->machine);
        resolved = ResolveAndTeach(*prepared->machine, words, cancelled, pronounce);
    } else {
        // The model loads on a second thread while the words are pronounced here: a new decoder knows
        // no word the dictionary does not.
        std::shared_ptr<const NyPronouncingDictionary> dictionary =
            NyPronouncingDictionary::Load(settings.decoder.dictionary);
        // Every word may be new to the decoder, and the garbage words come with their alternatives.
        const std::size_t expected =
            words.size() + 2 * static_cast<std::size_t>(std::max(settings.garbageWords, 0));
        auto model = std::async(std::launch::async, [&settings, dictionary, expected] {
            return std::make_unique<NyDecoderMachine>(settings.decoder, dictionary, expected);
        });
        if (dictionary) {
            resolved = NyResolveGrammarWords(
                words, [&dictionary](const std::string &token) { return dictionary->Has(token); },
                [&stop, &pronounce](const std::string &text) {
                    return stop() ? std::string() : pronounce(text);
                });
        }
        prepared->machine = model.get(); // a decoder that cannot start throws here
        if (!dictionary)
            resolved = ResolveAndTeach(*prepared->machine, words, cancelled, pronounce);
        else if (!stop())
            TeachNewTokens(*prepared->machine, resolved);
    }
    if (stop())
        return nullptr;
    // Written beside the grammar's loading, which takes longer; waited for before the result goes.
    std::future<bool> saved;
    if (kept.HasNew()) {
        try {
            saved = std::async(std::launch::async, [&kept] { return kept.Save(); });
        } catch (const std::system_error &) {
            kept.Save();
        }
    }
    prepared->words = words;
    prepared->phrases = CommittedPhrases(words, resolved.wordsOfPhrase);
    prepared->wordsOfPhrase = std::make_shared<const NyPhraseWords>(std::move(resolved.wordsOfPhrase));
    prepared->leftOut = std::move(resolved.leftOut);
    // Refused here, it is refused again (and said) by the first commit on the GUI thread.
    prepared->grammarLoaded = !prepared->phrases.empty() &&
                              LoadWordGrammar(*prepared->machine, settings, prepared->phrases, cancelled);
    if (stop())
        return nullptr;
    // The pronouncing and the grammar's building left megabytes free in this thread's heap, which
    // glibc keeps; the program's memory goal is better served by giving them back.
    malloc_trim(0);
    return prepared;
}

// The shared state behind a context and its grammars: the decoder, the input and what is heard.
class NyRecoEngine {
  public:
    enum class EventKind { Recognition, Hypothesis, FalseRecognition };
    struct Event {
        EventKind kind;
        NyRecoResult result;
    };

    NyRecoEngine(const NyRecoSettings &settings, std::unique_ptr<NyRecoPrepared, NyRecoPreparedFree> prepared)
        : settings_(settings) {
        if (prepared && prepared->machine) {
            machine_ = std::move(prepared->machine);
            // Its grammar is loaded but not listened to until a rule of these words is switched on.
            machine_->ClearGrammar();
            if (prepared->grammarLoaded)
                heardPhrases_ = prepared->phrases;
            prepared_ = std::move(prepared);
        } else {
            machine_ = std::make_unique<NyDecoderMachine>(settings.decoder);
        }
        if (!settings_.clockMs) {
            settings_.clockMs = [] {
                return std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                    .count();
            };
        }
        keptKnown_ = LoadNormalisation(settings_.normalisationFile, keptDevice_, kept_);
    }

    ~NyRecoEngine() {
        if (source_)
            source_->Close();
        SaveLearned();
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
        machine_->Abandon();
        ResetPartial();
        source_ = std::move(source);
        sourceWasOpen_ = false;
        deviceChecked_ = false;
        nextTryMs_.reset();
    }
    bool IsAudioOpen() const { return source_ && source_->IsOpen(); }
    std::vector<Event> Pump();
    NyNormalisationState Normalisation() const { return machine_->NormalisationState(); }

  private:
    // A device opened: the mean learned on it (here or in an earlier run) is used, any other device
    // starts from the model's values.
    void DeviceOpened() {
        SaveLearned();
        const std::string device = source_->DeviceName();
        if (deviceKnown_ && device == device_)
            return;
        machine_->SetNormalisationState(keptKnown_ && device == keptDevice_ ? kept_ : NyNormalisationState{});
        device_ = device;
        deviceKnown_ = true;
        savedUpdates_ = machine_->NormalisationUpdates();
    }
    // Keeps what the decoder learned for the device in use, for this run and the next.
    void SaveLearned() {
        if (!deviceKnown_ || machine_->NormalisationUpdates() == savedUpdates_)
            return;
        savedUpdates_ = machine_->NormalisationUpdates();
        kept_ = machine_->NormalisationState();
        keptDevice_ = device_;
        keptKnown_ = true;
        lastSaveMs_ = settings_.clockMs();
        SaveNormalisation(settings_.normalisationFile, keptDevice_, kept_);
    }
    void ResetPartial() {
        lastPartial_.clear();
        samePartialSteps_ = 0;
        stablePartial_.reset();
    }
    NyRecoResult MakeResult(const NyDecoderResult &decoded) const {
        NyRecoResult result;
        const std::vector<std::string> &words = *wordsOfPhrase_.at(decoded.hyp);
        result.text = words.front();
        result.alsoWords.assign(words.begin() + 1, words.end());
        result.engineConfidence = NyEngineConfidence(decoded.score, decoded.frames);
        result.actualConfidence = NyActualConfidence(result.engineConfidence);
        return result;
    }
    void TakeResults(std::vector<NyDecoderResult> &decoded, std::vector<Event> &events);

    NyRecoSettings settings_;
    std::unique_ptr<NyDecoderMachine> machine_;
    // What a preparation resolved, for commits of exactly its words (null: none, or other words).
    std::unique_ptr<NyRecoPrepared, NyRecoPreparedFree> prepared_;
    std::vector<NyRecoGrammar *> grammars_; // in creation order; the first to name a phrase wins
    bool listening_ = false;                // some committed rule is active
    std::vector<std::string> heardPhrases_; // what the decoder's grammar holds
    // The heard phrases' words (never empty lists), pointing into the grammars' tables, which tables_
    // keeps alive however the grammars change.
    std::unordered_map<std::string_view, const std::vector<std::string> *> wordsOfPhrase_;
    std::vector<std::shared_ptr<const NyPhraseWords>> tables_;
    // The active committed rules that heardPhrases_ and wordsOfPhrase_ were made from (table, commit):
    // switching rules on and off again, or another rule of the same words, finds them unchanged.
    std::vector<std::pair<const NyPhraseWords *, std::uint64_t>> madeFrom_;
    std::uint64_t commits_ = 0;
    std::unique_ptr<NyAudioSource> source_; // null: the default device, made on first need
    bool sourceWasOpen_ = false;
    std::optional<std::int64_t> nextTryMs_; // empty: try at once
    std::string lastPartial_;
    int samePartialSteps_ = 0;
    std::optional<NyRecoResult> stablePartial_;
    std::string device_; // the device the decoder's normalisation belongs to
    bool deviceKnown_ = false;
    bool deviceChecked_ = false; // the open input's device was compared with device_
    std::string keptDevice_; // what is kept (in the file too, when there is one)
    NyNormalisationState kept_;
    bool keptKnown_ = false;
    int savedUpdates_ = 0;
    std::optional<std::int64_t> lastSaveMs_;
};

NyCommitResult NyRecoEngine::Commit(NyRecoGrammar &grammar) {
    NyCommitResult commit;
    std::vector<std::string> words;
    for (const auto &rule : grammar.rules_)
        words.insert(words.end(), rule->Words().begin(), rule->Words().end());
    std::shared_ptr<const NyPhraseWords> wordsOfPhrase;
    std::vector<std::string> leftOut;
    if (prepared_ && prepared_->wordsOfPhrase && words == prepared_->words) {
        // Resolved and taught to the decoder by the preparation: its table is shared, not copied.
        wordsOfPhrase = prepared_->wordsOfPhrase;
        leftOut = prepared_->leftOut;
    } else {
        prepared_.reset();
        NyResolvedWords resolved = ResolveAndTeach(*machine_, words, {});
        wordsOfPhrase = std::make_shared<const NyPhraseWords>(std::move(resolved.wordsOfPhrase));
        leftOut = std::move(resolved.leftOut);
    }
    for (const auto &rule : grammar.rules_) {
        if (prepared_ && grammar.rules_.size() == 1)
            rule->committed_ = prepared_->phrases;
        else
            rule->committed_ = CommittedPhrases(rule->Words(), *wordsOfPhrase);
        rule->committedOnce_ = true;
        rule->commitSerial_ = ++commits_;
    }
    grammar.wordsOfPhrase_ = std::move(wordsOfPhrase);
    commit.leftOut = std::move(leftOut);
    commit.errorText = NyLeftOutText(commit.leftOut);
    if (!Refresh()) {
        // Whatever the decoder refused came with this grammar: take it back and hear the rest as before.
        for (const auto &rule : grammar.rules_) {
            rule->committed_.clear();
            rule->committedOnce_ = false;
        }
        grammar.wordsOfPhrase_.reset();
        Refresh();
        commit.ok = false;
        if (!commit.errorText.empty())
            commit.errorText += "\n";
        commit.errorText += "The speech decoder refused the grammar.";
    }
    return commit;
}

bool NyRecoEngine::Refresh() {
    // The word voicer switches its two grammars' rules one by one: with 100,000 words every switch
    // that changes nothing would otherwise cost a new table.
    std::vector<std::pair<const NyPhraseWords *, std::uint64_t>> madeFrom;
    std::size_t most = 0;
    for (const NyRecoGrammar *grammar : grammars_) {
        for (const auto &rule : grammar->rules_) {
            if (rule->state_ != NyRuleState::Active || !rule->committedOnce_ || !grammar->wordsOfPhrase_)
                continue;
            madeFrom.emplace_back(grammar->wordsOfPhrase_.get(), rule->commitSerial_);
            most += rule->committed_.size();
        }
    }
    if (!madeFrom.empty() && madeFrom == madeFrom_ &&
        (listening_ ? machine_->State() != NyDecoderState::NoSearch
                    : !heardPhrases_.empty() && machine_->ResumeGrammar())) {
        if (!listening_)
            ResetPartial();
        listening_ = true;
        return true;
    }
    // Views into the grammars' tables: nothing of 100,000 words is copied unless the decoder's grammar
    // has to be built again.
    std::vector<const std::string *> phrases;
    phrases.reserve(most);
    std::unordered_map<std::string_view, const std::vector<std::string> *> wordsOfPhrase;
    wordsOfPhrase.reserve(most);
    std::vector<std::shared_ptr<const NyPhraseWords>> tables;
    // Rules already taken, by table: a rule of the same phrases over the same table (the word voicer's
    // second grammar is its first one saved and loaded again) adds nothing, and is not looked up again.
    std::vector<std::pair<const NyPhraseWords *, const std::vector<std::string> *>> taken;
    bool listening = false;
    for (const NyRecoGrammar *grammar : grammars_) {
        for (const auto &rule : grammar->rules_) {
            if (rule->state_ != NyRuleState::Active || !rule->committedOnce_)
                continue;
            listening = true;
            if (!grammar->wordsOfPhrase_)
                continue;
            const NyPhraseWords &table = *grammar->wordsOfPhrase_;
            if (std::any_of(taken.begin(), taken.end(), [&](const auto &t) {
                    return t.first == &table && *t.second == rule->committed_;
                }))
                continue;
            taken.emplace_back(&table, &rule->committed_);
            if (std::find(tables.begin(), tables.end(), grammar->wordsOfPhrase_) == tables.end())
                tables.push_back(grammar->wordsOfPhrase_);
            for (const std::string &phrase : rule->committed_) {
                const auto words = table.find(phrase);
                if (words != table.end() && !words->second.empty() &&
                    wordsOfPhrase.emplace(words->first, &words->second).second)
                    phrases.push_back(&words->first);
            }
        }
    }
    if (!listening) {
        if (listening_) {
            machine_->ClearGrammar();
            ResetPartial();
            if (source_)
                source_->Close();
            sourceWasOpen_ = false;
            nextTryMs_.reset();
        }
        listening_ = false;
        return true;
    }
    const bool same = phrases.size() == heardPhrases_.size() &&
                      std::equal(phrases.begin(), phrases.end(), heardPhrases_.begin(),
                                 [](const std::string *a, const std::string &b) { return *a == b; });
    // The same phrases give the same grammar: one stopped and listened to again is not built again.
    if (same && (listening_ ? machine_->State() != NyDecoderState::NoSearch
                            : !heardPhrases_.empty() && machine_->ResumeGrammar())) {
        if (!listening_)
            ResetPartial();
        listening_ = true;
        wordsOfPhrase_ = std::move(wordsOfPhrase);
        tables_ = std::move(tables);
        madeFrom_ = std::move(madeFrom);
        return true;
    }
    std::vector<std::string> owned;
    owned.reserve(phrases.size());
    for (const std::string *phrase : phrases)
        owned.push_back(*phrase);
    ResetPartial();
    if (!LoadWordGrammar(*machine_, settings_, owned, {}))
        return false;
    listening_ = true;
    heardPhrases_ = std::move(owned);
    wordsOfPhrase_ = std::move(wordsOfPhrase);
    tables_ = std::move(tables);
    madeFrom_ = std::move(madeFrom);
    return true;
}

void NyRecoEngine::TakeResults(std::vector<NyDecoderResult> &decoded, std::vector<Event> &events) {
    bool partialSeen = false;
    for (const NyDecoderResult &result : decoded) {
        // Nothing, or a garbage word: the speech was not one of the grammar's words.
        const bool heard = wordsOfPhrase_.count(result.hyp) != 0;
        if (result.final) {
            ResetPartial();
            if (heard)
                events.push_back({EventKind::Recognition, MakeResult(result)});
            else
                events.push_back({EventKind::FalseRecognition, {}});
            continue;
        }
        partialSeen = true;
        if (result.hyp == lastPartial_) {
            ++samePartialSteps_;
        } else {
            lastPartial_ = result.hyp;
            samePartialSteps_ = 1;
        }
        if (heard && samePartialSteps_ >= kStablePartialSteps) {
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
    if (stablePartial_ && machine_->InSpeech())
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
            machine_->Abandon();
            ResetPartial();
            sourceWasOpen_ = false;
            deviceChecked_ = false; // another device may come back under the same input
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
    if (!deviceChecked_) {
        DeviceOpened();
        deviceChecked_ = true;
    }
    std::int16_t samples[kStepSamples];
    std::vector<NyDecoderResult> decoded;
    for (std::size_t taken = 0; listening_ && source_->IsOpen() && taken < kMaxSamplesPerPump;) {
        const std::size_t n = source_->Read(samples, kStepSamples);
        if (n == 0)
            break;
        taken += n;
        machine_->Process(samples, n, decoded);
        TakeResults(decoded, events);
    }
    if (lastSaveMs_ ? settings_.clockMs() - *lastSaveMs_ >= kNormalisationSaveMs : true)
        SaveLearned();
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
    : NyRecoContext(settings, nullptr, parent) {}

NyRecoContext::NyRecoContext(const NyRecoSettings &settings, NyRecoPreparedPtr prepared, QObject *parent)
    : QObject(parent), engine_(std::make_shared<NyRecoEngine>(settings, std::move(prepared))) {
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

NyNormalisationState NyRecoContext::Normalisation() const {
    return engine_->Normalisation();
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
