// The word voicer; see nywordvoicer.h for the why.
#include "catalogue/nywordvoicer.h"

#include <chrono>
#include <cstdio>
#include <utility>

namespace {

int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string ResultLine(const char *kind, const std::string &text, float engine, int32_t actual) {
    return std::string(kind) + " \"" + text + "\" engine " + std::to_string(engine) + " actual " +
           std::to_string(actual);
}

} // namespace

TNyWordVoicer::TNyWordVoicer(NyProduct product) : worder(product), tick_(SteadyMilliseconds) {
    ResetCandidate();
}

TNyWordVoicer::~TNyWordVoicer() {
    // Nothing here may throw out of a destructor: the grammars are only switched off and let go of.
    try {
        DropGrammars();
    } catch (...) {
        grammar.reset();
        loadedGrammar.reset();
    }
    if (wordTimer) {
        wordTimer->SetEnabled(false);
        wordTimer.reset();
    }
    // The context may outlive the voicer: it must not call into it any more.
    DetachContext();
}

// ---------------------------------------------------------------------------------------------------------
// Set-up

void TNyWordVoicer::AttachInProcRecoContext(NyWordRecoContext *context) {
    DetachContext();
    inprocContext = context;
    if (!inprocContext)
        return;
    inprocContext->OnRecognition = [this](const NyWordRecoResult *result) {
        MySpInProcRecoContextRecognition(result);
    };
    inprocContext->OnHypothesis = [this](const NyWordRecoResult *result) {
        MySpInProcRecoContextHypothesis(result);
    };
    inprocContext->OnFalseRecognition = [this] { MySpInProcRecoContextFalseRecognition(); };
}

void TNyWordVoicer::DetachContext() {
    if (!inprocContext)
        return;
    inprocContext->OnRecognition = nullptr;
    inprocContext->OnHypothesis = nullptr;
    inprocContext->OnFalseRecognition = nullptr;
    inprocContext = nullptr;
}

void TNyWordVoicer::CreateWordTimer(const NyTimerFactory &makeTimer) {
    if (!makeTimer)
        return;
    wordTimer = makeTimer([this] { InternalWordProcessTimer(); });
    if (!wordTimer)
        return;
    wordTimer->SetEnabled(false);
    wordTimer->SetInterval(kWordTimerMs);
}

void TNyWordVoicer::SetTickSource(std::function<int64_t()> tick) {
    tick_ = tick ? std::move(tick) : std::function<int64_t()>(SteadyMilliseconds);
}

uint32_t TNyWordVoicer::Tick() const {
    return static_cast<uint32_t>(tick_());
}

void TNyWordVoicer::Message(const std::string &text, const std::string &detail) {
    const std::string shown = detail.empty() ? text : text + "\n\n" + detail;
    if (OnMessage)
        OnMessage(shown);
    else
        std::fprintf(stderr, "%s\n", shown.c_str());
}

void TNyWordVoicer::DebugLine(const std::string &line) {
    if (debugLines)
        debugLines->push_back(line);
}

// ---------------------------------------------------------------------------------------------------------
// The word index

int32_t TNyWordVoicer::LoadWordsFromDirectory(const std::string &folders) {
    // One call scans every folder of the list, so the index is emptied here and nowhere else.
    worder.Clear();
    return static_cast<int32_t>(worder.ScanBookDirectory(folders));
}

void TNyWordVoicer::PostProcessWords() {
    worder.PostProcessWords();
}

// ---------------------------------------------------------------------------------------------------------
// Grammar and listening

void TNyWordVoicer::BuildGrammar() {
    if (!inprocContext)
        return;
    inprocContext->UseDefaultAudioInput();
    grammar = inprocContext->CreateGrammar(0);
    grammar->AddRule(kRuleName, kRuleId);
    // The words as they are now: the owner post-processes the index first, so only words that reach a
    // picture are heard. An empty set gives a rule without alternatives, which hears nothing.
    for (const std::string &word : *worder.GetWords())
        grammar->AddWordTransition(kRuleName, word);
    NySavedGrammar saved;
    const NyGrammarCommit commit = grammar->CommitAndSave(saved);
    if (!commit.ok)
        Message("failed grules->CommitAndSave", commit.errorText);
    else if (!commit.errorText.empty())
        Message(commit.errorText); // words left out of a grammar that is heard: never heard, so said

    loadedGrammar = inprocContext->CreateGrammar(1);
    const NyGrammarCommit load = loadedGrammar->LoadFromMemory(saved);
    // The loaded grammar holds the same words: its left-out words were said above.
    if (!load.ok)
        Message("failed grules->CmdLoadFromMemory", load.errorText);
    if (listening)
        loadedGrammar->SetRuleState(kRuleName, true);
}

void TNyWordVoicer::SetListening(bool value) {
    listening = value;
    if (grammar)
        grammar->SetRuleIdState(0, value);
    if (loadedGrammar) {
        loadedGrammar->SetRuleState(kRuleName, value);
        loadedGrammar->SetRuleIdState(0, value);
    }
}

void TNyWordVoicer::DropGrammars() {
    // Switched off before they are let go of, so a grammar still held by the recogniser hears nothing.
    SetListening(false);
    grammar.reset();
    loadedGrammar.reset();
}

void TNyWordVoicer::RebuildGrammar() {
    const bool wasListening = listening;
    try {
        DropGrammars();
        BuildGrammar();
    } catch (...) {
        // Half-built grammars are not switched on: nothing is heard until a rebuild succeeds, and that
        // rebuild listens again because the state is kept.
        grammar.reset();
        loadedGrammar.reset();
        SetListening(wasListening);
        throw;
    }
    SetListening(wasListening);
}

// ---------------------------------------------------------------------------------------------------------
// Recognition results

void TNyWordVoicer::MySpInProcRecoContextRecognition(const NyWordRecoResult *result) {
    TakeResult(result, kRecognition);
}

void TNyWordVoicer::MySpInProcRecoContextHypothesis(const NyWordRecoResult *result) {
    TakeResult(result, kHypothesis);
}

void TNyWordVoicer::MySpInProcRecoContextFalseRecognition() {
    if (listening)
        DebugLine("false recognition");
}

void TNyWordVoicer::TakeResult(const NyWordRecoResult *result, int32_t kind) {
    if (!listening)
        return;
    float engine = 0;
    int32_t actual = 0;
    const std::optional<std::string> text = GetRecognizedText(result, engine, actual);
    if (!text)
        return;
    DebugLine(ResultLine(kind == kRecognition ? "recognition" : "hypothesis", *text, engine, actual));
    GenericWordProc(*text, engine, actual, kind, result->alsoWords);
}

std::optional<std::string> TNyWordVoicer::GetRecognizedText(const NyWordRecoResult *result,
                                                            float &engineConfidence,
                                                            int32_t &actualConfidence) {
    engineConfidence = 0;
    actualConfidence = 0;
    if (!result) {
        Message("NULL pinfo");
        return std::nullopt;
    }
    engineConfidence = result->engineConfidence;
    actualConfidence = result->actualConfidence;
    return result->text;
}

void TNyWordVoicer::GenericWordProc(const std::string &text, float engineConfidence, int32_t actualConfidence,
                                    int32_t kind, const std::vector<std::string> &alsoWords) {
    // Written as "not above" so that a confidence that is no number is ignored too.
    if (!(engineConfidence > MinConfidence))
        return;
    if (wordTimer)
        wordTimer->SetEnabled(false);
    if (candidateStale || engineConfidence > candidateEngineConfidence ||
        (kind == kRecognition && candidateKind != kRecognition)) {
        candidateWord = text;
        candidateActualConfidence = actualConfidence;
        candidateEngineConfidence = engineConfidence;
        candidateKind = kind;
        candidateAlsoWords = alsoWords;
        candidateStale = false;
    }
    // Every accepted result, winner or not, puts the word event 400 ms after itself.
    if (wordTimer)
        wordTimer->SetEnabled(true);
}

void TNyWordVoicer::InternalWordProcessTimer() {
    if (wordTimer)
        wordTimer->SetEnabled(false);
    if (!listening) {
        candidateStale = candidateKind != kNoCandidate;
        return;
    }
    // Unsigned, so that the difference is right across the wrap of the tick count.
    if (candidateWord == lastTriggeredWord && Tick() - lastTriggerTick < kRepeatGuardMs) {
        candidateStale = candidateKind != kNoCandidate;
        return;
    }
    if (candidateWord.empty() || candidateKind == kNoCandidate)
        return;
    // Emptied before the handler runs: the handler may run the event loop, and a result arriving then
    // is the next candidate, not something to throw away afterwards.
    const std::string word = candidateWord;
    const std::vector<std::string> alsoWords = std::move(candidateAlsoWords);
    ResetCandidate();
    TriggerWord(word, alsoWords);
    lastTriggeredWord = word;
    // Taken after the handler returned: a slow handler lengthens the guarded time.
    lastTriggerTick = Tick();
}

void TNyWordVoicer::TriggerWord(const std::string &word, const std::vector<std::string> &alsoWords) {
    NyStrSetT pictures;
    NyStrSetT sounds;
    const bool withSounds = GetProduct() == NyProduct::Tindrel;
    worder.FindMatchingEntriesByWord(word, pictures, withSounds ? &sounds : nullptr);
    for (const std::string &other : alsoWords) {
        NyStrSetT morePictures;
        NyStrSetT moreSounds;
        worder.FindMatchingEntriesByWord(other, morePictures, withSounds ? &moreSounds : nullptr);
        pictures.insert(morePictures.begin(), morePictures.end());
        sounds.insert(moreSounds.begin(), moreSounds.end());
    }
    if (OnWordTrigger)
        OnWordTrigger(word, &pictures, withSounds ? &sounds : nullptr);
}

void TNyWordVoicer::ResetCandidate() {
    candidateWord.clear();
    candidateActualConfidence = 0;
    candidateEngineConfidence = kNoCandidateConfidence;
    candidateKind = kNoCandidate;
    candidateAlsoWords.clear();
    candidateStale = false;
}

std::string TNyWordVoicer::PickRandomEntry(NyStrSetT &set, bool remove) {
    lastPickedEntry = NyWorderT::PickRandomFromSet(set, remove, lastPickedEntry);
    return lastPickedEntry;
}
