// The word voicer: the component that lets the programs hear the words of their word index. It owns the
// index, loads it from the speech media folders, turns its word set into a grammar of one top-level rule
// ("nyworder") in the recognition context its owner gives it, switches that rule on and off, picks the
// best of the results the context reports and, 400 ms after the last of them, fires the word event that
// turns a word into a screen. The main form creates one at start-up, reloads its words and rebuilds its
// grammar every time the options are applied, and frees it at shutdown; the letter keys search its index
// and the sound playback draws sounds through PickRandomEntry.
//
// The recogniser, the word timer, the clock and the message boxes come in through seams (nywordreco.h,
// foundation/nytimer.h, a tick source and OnMessage), so this class stays free of Qt and of any speech
// engine and its choice of the best result can be driven directly in tests.
//
// The candidate: every result above MinConfidence competes to become it. A final result (recognition)
// replaces a pending interim one (hypothesis) whatever the confidences; otherwise the higher engine
// confidence wins. Every accepted result restarts the word timer. When the timer fires while listening,
// the candidate becomes a word event unless it is the last event's word and fewer than 1000 ms have
// passed since that event returned. A candidate the timer has passed over (the repeat guard held, or
// nobody was listening) is stale: any later accepted result replaces it, so an old word never wins over
// one said after it.
//
// GUI thread only: loads, the grammar, the context's events, the word timer and the word event all run
// there. A load walks the media folders and costs as much as the folders are large; a grammar build
// costs what the recogniser needs to learn the words (well under a second for a few hundred words).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/nyproduct.h"
#include "catalogue/nyworder.h"
#include "catalogue/nywordreco.h"
#include "foundation/nytimer.h"
#include "foundation/nyutils_mini.h"

class TNyWordVoicer {
  public:
    // The word as it was heard (not lower-cased), its pictures and, in Tindrel, its sounds (null in
    // Solvane). Both sets belong to the voicer and live only during the call: keep copies.
    using WordTriggerEvent =
        std::function<void(const std::string &word, NyStrSetT *pictures, NyStrSetT *sounds)>;
    // A message for the user; the owner decides how it is shown.
    using MessageEvent = std::function<void(const std::string &text)>;

    // Results whose engine confidence is not above this are ignored.
    static constexpr float MinConfidence = -75000.0f;
    // The engine confidence of "no candidate".
    static constexpr float kNoCandidateConfidence = -999999.0f;
    static constexpr int kWordTimerMs = 400;
    static constexpr uint32_t kRepeatGuardMs = 1000;
    // candidateKind
    static constexpr int32_t kNoCandidate = 0;
    static constexpr int32_t kRecognition = 1;
    static constexpr int32_t kHypothesis = 2;
    // The grammar's one top-level rule.
    static constexpr const char *kRuleName = "nyworder";
    static constexpr int32_t kRuleId = 1;

    explicit TNyWordVoicer(NyProduct product = NyProduct::Tindrel);
    // Drops the grammars (listening off), stops the word timer and lets go of the context's events.
    ~TNyWordVoicer();
    TNyWordVoicer(const TNyWordVoicer &) = delete;
    TNyWordVoicer &operator=(const TNyWordVoicer &) = delete;

    NyProduct GetProduct() const { return worder.GetProduct(); }

    // ---- Set-up, in this order: AttachInProcRecoContext, SetDebugLines, OnWordTrigger, CreateWordTimer.

    // Not owned; must outlive the voicer or be replaced first. Its three events are set to the voicer's
    // handlers.
    void AttachInProcRecoContext(NyWordRecoContext *context);
    // Not owned; receives a line per event of the context. Null (the programs' choice): no debug text.
    void SetDebugLines(std::vector<std::string> *lines) { debugLines = lines; }
    // The 400 ms word timer, made disabled; its ticks run InternalWordProcessTimer.
    void CreateWordTimer(const NyTimerFactory &makeTimer);
    // The millisecond tick of the repeat guard (taken as a wrapping 32-bit count). A steady clock unless
    // replaced; null restores it.
    void SetTickSource(std::function<int64_t()> tick);
    // The failure messages of a grammar build and of an unreadable result. Without a handler they go to
    // standard error.
    MessageEvent OnMessage;

    // ---- The word index

    // Loads the index afresh from the folders (Tindrel: a '|' list; Solvane: one folder text). Returns
    // the word count, which still includes the words PostProcessWords will drop. Every load starts from
    // an empty index, so pictures and words that left the folders since the last load are gone.
    int32_t LoadWordsFromDirectory(const std::string &folders);
    // The end of every load: synonyms re-keyed to their headwords, words without pictures dropped.
    void PostProcessWords();
    // Owned by the voicer; valid while it lives.
    NyWorderT *GetWorder() { return &worder; }
    const NyWorderT *GetWorder() const { return &worder; }

    // ---- Grammar and listening

    // Builds the grammar of the index's words as they are now and loads it into the context; the rule
    // is switched on when listening. A failed commit or load is reported through OnMessage and the build
    // goes on; a recogniser that cannot start throws.
    void BuildGrammar();
    // Switches the rule of both grammars on or off; without a grammar only the flag is kept, and the
    // next build switches the rule on when it is set.
    void SetListening(bool value);
    bool IsListening() const { return listening; }
    // Listening off, then both grammars let go of.
    void DropGrammars();
    // A new grammar of the current words. The listening state is the same afterwards on every way out:
    // when the build throws, the half-built grammars are let go of, the state is restored (so that a
    // later successful rebuild listens again) and the error is passed on.
    void RebuildGrammar();

    // ---- Recognition results and the word event

    // The text and the confidences of a result; nothing (after a message) for a result that cannot be
    // read.
    std::optional<std::string> GetRecognizedText(const NyWordRecoResult *result, float &engineConfidence,
                                                 int32_t &actualConfidence);
    // Offers a result as the candidate; kind is kRecognition or kHypothesis. alsoWords: index words
    // the recogniser cannot tell from text, whose pictures and sounds the word event adds.
    void GenericWordProc(const std::string &text, float engineConfidence, int32_t actualConfidence,
                         int32_t kind, const std::vector<std::string> &alsoWords = {});
    // The word timer's tick.
    void InternalWordProcessTimer();
    // Looks the word (and alsoWords) up and fires OnWordTrigger with their pictures and sounds; a word
    // without pictures fires too, with empty sets. Without a handler only the lookup runs.
    void TriggerWord(const std::string &word, const std::vector<std::string> &alsoWords = {});
    WordTriggerEvent OnWordTrigger;
    void ResetCandidate();

    // A random element of the set, never the previous pick (of any set) while the set holds another;
    // erased from the set when remove is set. The pick is remembered. Empty for an empty set.
    std::string PickRandomEntry(NyStrSetT &set, bool remove);
    const std::string &LastPickedEntry() const { return lastPickedEntry; }

    // ---- State, for the owner and tests

    const std::string &CandidateWord() const { return candidateWord; }
    int32_t CandidateKind() const { return candidateKind; }
    float CandidateEngineConfidence() const { return candidateEngineConfidence; }
    int32_t CandidateActualConfidence() const { return candidateActualConfidence; }
    bool IsCandidateStale() const { return candidateStale; }
    const std::string &LastTriggeredWord() const { return lastTriggeredWord; }
    uint32_t LastTriggerTick() const { return lastTriggerTick; }
    NyTimer *WordTimer() const { return wordTimer.get(); }
    bool HasGrammar() const { return grammar != nullptr; }
    bool HasLoadedGrammar() const { return loadedGrammar != nullptr; }

  private:
    void MySpInProcRecoContextRecognition(const NyWordRecoResult *result);
    void MySpInProcRecoContextHypothesis(const NyWordRecoResult *result);
    void MySpInProcRecoContextFalseRecognition();
    void TakeResult(const NyWordRecoResult *result, int32_t kind);
    void DetachContext();
    void Message(const std::string &text, const std::string &detail = {});
    void DebugLine(const std::string &line);
    uint32_t Tick() const;

    std::string candidateWord;
    std::string lastTriggeredWord;
    uint32_t lastTriggerTick = 0; // wraps like the system's tick count; only differences are read
    int32_t candidateActualConfidence = 0;
    float candidateEngineConfidence = kNoCandidateConfidence;
    int32_t candidateKind = kNoCandidate;
    std::vector<std::string> candidateAlsoWords;
    bool candidateStale = false;
    std::string lastPickedEntry;
    bool listening = false;
    std::unique_ptr<NyTimer> wordTimer;
    NyWordRecoContext *inprocContext = nullptr;
    std::vector<std::string> *debugLines = nullptr;
    NyWorderT worder;
    std::unique_ptr<NyWordRecoGrammar> grammar;       // id 0: built here
    std::unique_ptr<NyWordRecoGrammar> loadedGrammar; // id 1: loaded from grammar's saved form; listened to
    std::function<int64_t()> tick_;
};
