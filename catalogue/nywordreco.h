// What the word voicer needs of a speech recogniser: an in-process recognition context that makes
// grammars and reports results, and grammars of named top-level rules whose alternatives are words.
// The programs give an adapter over the speech layer (app/main_recocontext.h); tests give fakes that
// record what was built and switched, and hand the voicer results of their own.
//
// A grammar is built in one grammar, committed and saved, and the saved form is loaded into a second
// grammar, which is the one listened to. Everything runs on the GUI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One result as the recogniser reports it. The text is the word as it was added to the rule.
struct NyWordRecoResult {
    std::string text;
    float engineConfidence = 0;   // higher is better
    int32_t actualConfidence = 0; // -1 low, 0 normal, 1 high
    // Other words of the rule that sound the same as text to the recogniser ("ice cream" and
    // "ice-cream"): the word event covers their pictures and sounds too.
    std::vector<std::string> alsoWords;
};

// The saved form of a grammar's rules, as CommitAndSave gives it and LoadFromMemory takes it.
struct NySavedGrammarRule {
    std::string name;
    int32_t ruleId = 0;
    std::vector<std::string> words;
};
using NySavedGrammar = std::vector<NySavedGrammarRule>;

struct NyGrammarCommit {
    bool ok = true;
    std::string errorText; // what the recogniser said; may be set when ok too (words it left out)
};

class NyWordRecoGrammar {
  public:
    virtual ~NyWordRecoGrammar() = default;
    // A top-level rule, inactive until switched on.
    virtual void AddRule(const std::string &name, int32_t ruleId) = 0;
    // One alternative of the rule: the whole word (a phrase of several words is one alternative).
    virtual void AddWordTransition(const std::string &rule, const std::string &word) = 0;
    // Commits the rules (what is heard from now on) and gives their saved form.
    virtual NyGrammarCommit CommitAndSave(NySavedGrammar &saved) = 0;
    // Replaces this grammar's rules by the saved ones and commits them.
    virtual NyGrammarCommit LoadFromMemory(const NySavedGrammar &saved) = 0;
    virtual void SetRuleState(const std::string &rule, bool active) = 0;
    // Rule id 0: every top-level rule of the grammar.
    virtual void SetRuleIdState(int32_t ruleId, bool active) = 0;
};

class NyWordRecoContext {
  public:
    virtual ~NyWordRecoContext() = default;
    // Listen to the system's default audio input. Throws when the recogniser cannot start.
    virtual void UseDefaultAudioInput() = 0;
    // Throws when the recogniser cannot start.
    virtual std::unique_ptr<NyWordRecoGrammar> CreateGrammar(int32_t id) = 0;

    // Called by the context while rules are active. A null result is one the recogniser could not
    // read (it has no phrase).
    std::function<void(const NyWordRecoResult *result)> OnRecognition;
    std::function<void(const NyWordRecoResult *result)> OnHypothesis;
    std::function<void()> OnFalseRecognition;
};
