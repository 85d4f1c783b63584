// The voicer's recognition context over the speech layer; see main_recocontext.h for the why.
#include "app/main_recocontext.h"

#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>

#include "platform/recognition.h"
#include "platform/xdgfolders.h"

namespace {

NyRuleState RuleState(bool active) {
    return active ? NyRuleState::Active : NyRuleState::Inactive;
}

NyWordRecoResult WordResult(const NyRecoResult &result) {
    return {result.text, result.engineConfidence, result.actualConfidence, result.alsoWords};
}

class NyRecoGrammarAdapter : public NyWordRecoGrammar {
  public:
    explicit NyRecoGrammarAdapter(std::unique_ptr<NyRecoGrammar> grammar) : grammar_(std::move(grammar)) {}

    void AddRule(const std::string &name, int32_t ruleId) override {
        grammar_->AddRule(name, ruleId);
        if (!Known(name))
            rules_.push_back({name, ruleId});
    }

    void AddWordTransition(const std::string &rule, const std::string &word) override {
        if (NyRecoRule *found = grammar_->FindRule(rule))
            found->AddWord(word);
    }

    NyGrammarCommit CommitAndSave(NySavedGrammar &saved) override {
        const NyCommitResult commit = grammar_->Commit();
        saved.clear();
        // A grammar the decoder refused is not saved, so loading it fails too.
        if (commit.ok) {
            for (const auto &[name, id] : rules_)
                saved.push_back({name, id, grammar_->FindRule(name)->Words()});
        }
        return {commit.ok, commit.errorText};
    }

    NyGrammarCommit LoadFromMemory(const NySavedGrammar &saved) override {
        if (saved.empty())
            return {false, "There is no saved grammar to load."};
        for (const NySavedGrammarRule &rule : saved) {
            NyRecoRule &made = grammar_->AddRule(rule.name, rule.ruleId);
            made.Clear();
            for (const std::string &word : rule.words)
                made.AddWord(word);
            if (!Known(rule.name))
                rules_.push_back({rule.name, rule.ruleId});
        }
        const NyCommitResult commit = grammar_->Commit();
        return {commit.ok, commit.errorText};
    }

    void SetRuleState(const std::string &rule, bool active) override {
        grammar_->SetRuleState(rule, RuleState(active));
    }

    void SetRuleIdState(int32_t ruleId, bool active) override {
        grammar_->SetRuleIdState(ruleId, RuleState(active));
    }

  private:
    bool Known(const std::string &name) const {
        for (const auto &rule : rules_)
            if (rule.first == name)
                return true;
        return false;
    }

    std::unique_ptr<NyRecoGrammar> grammar_;
    std::vector<std::pair<std::string, int32_t>> rules_; // in the order they were added
};

} // namespace

std::unique_ptr<NyRecoContext> NyMakeDefaultRecoContext() {
    NyRecoSettings settings;
    const std::string program = QCoreApplication::applicationName().toStdString();
    if (!program.empty())
        settings.normalisationFile = xdg::CacheHome() + "/" + program + "/speech-normalisation.ini";
    return std::make_unique<NyRecoContext>(settings);
}

NyRecoContextAdapter::NyRecoContextAdapter(NyRecoContextFactory factory) : factory_(std::move(factory)) {}

NyRecoContextAdapter::~NyRecoContextAdapter() = default;

NyRecoContext &NyRecoContextAdapter::Connect() {
    if (context_)
        return *context_;
    std::unique_ptr<NyRecoContext> made = factory_ ? factory_() : NyMakeDefaultRecoContext();
    if (!made)
        throw NyRecoError("The speech recogniser could not be started.");
    // The layer's events pass results on to whoever is attached at the time of the event.
    made->OnRecognition = [this](const NyRecoResult &result) {
        const NyWordRecoResult word = WordResult(result);
        if (OnRecognition)
            OnRecognition(&word);
    };
    made->OnHypothesis = [this](const NyRecoResult &result) {
        const NyWordRecoResult word = WordResult(result);
        if (OnHypothesis)
            OnHypothesis(&word);
    };
    made->OnFalseRecognition = [this] {
        if (OnFalseRecognition)
            OnFalseRecognition();
    };
    context_ = std::move(made);
    return *context_;
}

void NyRecoContextAdapter::UseDefaultAudioInput() {
    Connect().UseDefaultAudioInput();
}

std::unique_ptr<NyWordRecoGrammar> NyRecoContextAdapter::CreateGrammar(int32_t id) {
    return std::make_unique<NyRecoGrammarAdapter>(Connect().CreateGrammar(id));
}
