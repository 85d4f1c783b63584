// The voicer's recognition context over the speech layer; see main_recocontext.h for the why.
#include "app/main_recocontext.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/processending.h"
#include "platform/speech/recognition.h"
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

NyRecoSettings NyDefaultRecoSettings() {
    NyRecoSettings settings;
    const std::string program = QCoreApplication::applicationName().toStdString();
    if (!program.empty()) {
        settings.normalisationFile = xdg::CacheHome() + "/" + program + "/speech-normalisation.ini";
        settings.pronunciationFile = xdg::CacheHome() + "/" + program + "/speech-pronunciations.txt";
    }
    return settings;
}

std::unique_ptr<NyRecoContext> NyMakeDefaultRecoContext() {
    return std::make_unique<NyRecoContext>(NyDefaultRecoSettings());
}

NyRecoContextAdapter::NyRecoContextAdapter(NyRecoContextFactory factory) : factory_(std::move(factory)) {}

NyRecoContextAdapter::~NyRecoContextAdapter() = default;

NyRecoContext &NyRecoContextAdapter::Connect() {
    if (context_)
        return *context_;
    std::unique_ptr<NyRecoContext> made = factory_ ? factory_() : NyMakeDefaultRecoContext();
    if (!made)
        throw NyRecoError("The speech recogniser could not be started.");
    Wire(*made);
    context_ = std::move(made);
    return *context_;
}

void NyRecoContextAdapter::Adopt(std::unique_ptr<NyRecoContext> context) {
    if (context_ || !context)
        return;
    Wire(*context);
    context_ = std::move(context);
}

void NyRecoContextAdapter::Wire(NyRecoContext &made) {
    // The layer's events pass results on to whoever is attached at the time of the event.
    made.OnRecognition = [this](const NyRecoResult &result) {
        const NyWordRecoResult word = WordResult(result);
        if (OnRecognition)
            OnRecognition(&word);
    };
    made.OnHypothesis = [this](const NyRecoResult &result) {
        const NyWordRecoResult word = WordResult(result);
        if (OnHypothesis)
            OnHypothesis(&word);
    };
    made.OnFalseRecognition = [this] {
        if (OnFalseRecognition)
            OnFalseRecognition();
    };
}

void NyRecoContextAdapter::UseDefaultAudioInput() {
    Connect().UseDefaultAudioInput();
}

std::unique_ptr<NyWordRecoGrammar> NyRecoContextAdapter::CreateGrammar(int32_t id) {
    return std::make_unique<NyRecoGrammarAdapter>(Connect().CreateGrammar(id));
}

// ---------------------------------------------------------------------------------------------------------
// The recogniser prepared on a worker thread

// One per preparation: what its worker shares with the GUI thread.
struct NyRecoStarter::Shared {
    std::mutex mutex;                 // held while the worker hands its result over
    std::atomic<bool> cancelled{false};
    NyRecoStarter *owner = nullptr;   // GUI thread only; null once the result is not wanted
};

NyRecoStarter::NyRecoStarter(NyRecoSettings settings) : settings_(std::move(settings)) {}

NyRecoStarter::~NyRecoStarter() {
    Cancel();
}

void NyRecoStarter::Cancel() {
    if (shared_) {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->cancelled = true;
        shared_->owner = nullptr;
    }
    shared_.reset();
    running_ = false;
    newerWaiting_ = false;
    newest_.clear();
}

void NyRecoStarter::Prepare(std::vector<std::string> words) {
    if (running_) {
        // The running preparation is not wasted: its decoder and the words it learned are reused.
        newest_ = std::move(words);
        newerWaiting_ = true;
        return;
    }
    Launch(std::move(words), nullptr);
}

void NyRecoStarter::Launch(std::vector<std::string> words, NyRecoPreparedPtr reuse) {
    shared_ = std::make_shared<Shared>();
    shared_->owner = this;
    running_ = true;
    auto work = [shared = shared_, settings = settings_, words = std::move(words),
                 reuse = std::move(reuse)]() mutable {
        const auto cancelled = [&shared] { return shared->cancelled.load() || IsProcessEnding(); };
        NyRecoPreparedPtr prepared;
        std::string error;
        bool failed = false;
        try {
            prepared = NyPrepareRecogniser(settings, words, std::move(reuse), cancelled);
        } catch (const std::exception &e) {
            error = e.what();
            failed = true;
        } catch (...) {
            error = "The speech recogniser could not be started.";
            failed = true;
        }
        std::lock_guard<std::mutex> lock(shared->mutex);
        QCoreApplication *app = QCoreApplication::instance();
        if (shared->cancelled || (!prepared && !failed) || !app)
            return;
        auto result = std::make_shared<NyRecoPreparedPtr>(std::move(prepared));
        QMetaObject::invokeMethod(
            app,
            [shared, result, error, failed] {
                if (shared->owner)
                    shared->owner->Finished(std::move(*result), error, failed);
            },
            Qt::QueuedConnection);
    };
    try {
        // Detached: a worker inside the decoder's own set-up cannot be stopped, and the program must not
        // wait for it when it ends. It holds everything it uses.
        std::thread(std::move(work)).detach();
    } catch (const std::system_error &e) {
        Finished(nullptr, e.what(), true);
    }
}

void NyRecoStarter::Finished(NyRecoPreparedPtr prepared, const std::string &error, bool failed) {
    running_ = false;
    shared_.reset();
    if (failed) {
        newerWaiting_ = false;
        newest_.clear();
        if (OnFailed)
            OnFailed(error);
        return;
    }
    if (newerWaiting_) {
        newerWaiting_ = false;
        Launch(std::move(newest_), std::move(prepared));
        newest_.clear();
        return;
    }
    if (OnReady)
        OnReady(std::move(prepared));
}
