// The voicer's grammar, listening and choice of the best result, with a fake recognition context that
// records what was built and switched on, a fake word timer fired by the test and the test's own clock.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalogue/nywordvoicer.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::SandBoxDir;

// ---------------------------------------------------------------------------------------------------------
// Fakes

struct FakeRule {
    std::string name;
    int32_t id = 0;
    std::vector<std::string> words;
    bool active = false;
};

struct FakeGrammarState {
    int32_t id = 0;
    std::vector<FakeRule> rules;
    bool committed = false;
    bool fromMemory = false;
    bool released = false;
    bool activeWhenReleased = false;

    bool AnyActive() const {
        for (const FakeRule &r : rules)
            if (r.active)
                return true;
        return false;
    }
};

// Where the fake context fails, as the test says.
struct FakeFailures {
    bool cannotStart = false;              // UseDefaultAudioInput throws
    int throwAtCreate = -1;                // CreateGrammar of this id throws
    bool throwAtCommit = false;            // CommitAndSave throws
    std::optional<NyGrammarCommit> commit; // what CommitAndSave reports
    std::optional<NyGrammarCommit> load;   // what LoadFromMemory reports
};

class FakeGrammar : public NyWordRecoGrammar {
  public:
    FakeGrammar(std::shared_ptr<FakeGrammarState> state, const FakeFailures &failures)
        : s_(std::move(state)), failures_(failures) {}
    ~FakeGrammar() override {
        s_->activeWhenReleased = s_->AnyActive();
        s_->released = true;
    }
    void AddRule(const std::string &name, int32_t ruleId) override {
        s_->rules.push_back({name, ruleId, {}, false});
    }
    void AddWordTransition(const std::string &rule, const std::string &word) override {
        if (FakeRule *r = Find(rule))
            r->words.push_back(word);
    }
    NyGrammarCommit CommitAndSave(NySavedGrammar &saved) override {
        if (failures_.throwAtCommit)
            throw std::runtime_error("commit exploded");
        s_->committed = true;
        saved.clear();
        for (const FakeRule &r : s_->rules)
            saved.push_back({r.name, r.id, r.words});
        return failures_.commit.value_or(NyGrammarCommit{});
    }
    NyGrammarCommit LoadFromMemory(const NySavedGrammar &saved) override {
        s_->rules.clear();
        for (const NySavedGrammarRule &r : saved)
            s_->rules.push_back({r.name, r.ruleId, r.words, false});
        s_->committed = true;
        s_->fromMemory = true;
        return failures_.load.value_or(NyGrammarCommit{});
    }
    void SetRuleState(const std::string &rule, bool active) override {
        if (FakeRule *r = Find(rule))
            r->active = active;
    }
    void SetRuleIdState(int32_t ruleId, bool active) override {
        for (FakeRule &r : s_->rules)
            if (ruleId == 0 || r.id == ruleId)
                r.active = active;
    }

  private:
    FakeRule *Find(const std::string &name) {
        for (FakeRule &r : s_->rules)
            if (r.name == name)
                return &r;
        return nullptr;
    }
    std::shared_ptr<FakeGrammarState> s_;
    const FakeFailures &failures_;
};

class FakeContext : public NyWordRecoContext {
  public:
    void UseDefaultAudioInput() override {
        if (failures.cannotStart)
            throw std::runtime_error("no speech model");
        defaultAudio = true;
    }
    std::unique_ptr<NyWordRecoGrammar> CreateGrammar(int32_t id) override {
        if (failures.throwAtCreate == id)
            throw std::runtime_error("no grammar");
        grammars.push_back(std::make_shared<FakeGrammarState>());
        grammars.back()->id = id;
        return std::make_unique<FakeGrammar>(grammars.back(), failures);
    }

    // The words the recogniser would listen for: active rules of committed grammars still held.
    std::set<std::string> Heard() const {
        std::set<std::string> heard;
        for (const auto &g : grammars) {
            if (g->released || !g->committed)
                continue;
            for (const FakeRule &r : g->rules)
                if (r.active)
                    heard.insert(r.words.begin(), r.words.end());
        }
        return heard;
    }
    const FakeGrammarState *Live(int32_t id) const {
        for (const auto &g : grammars)
            if (g->id == id && !g->released)
                return g.get();
        return nullptr;
    }

    void Say(bool final, const std::string &text, float engine, int32_t actual = 0,
             std::vector<std::string> alsoWords = {}) {
        const NyWordRecoResult result{text, engine, actual, std::move(alsoWords)};
        const auto &event = final ? OnRecognition : OnHypothesis;
        if (event)
            event(&result);
    }

    FakeFailures failures;
    bool defaultAudio = false;
    std::vector<std::shared_ptr<FakeGrammarState>> grammars;
};

class FakeTimer : public NyTimer {
  public:
    explicit FakeTimer(std::function<void()> onTick) : onTick_(std::move(onTick)) {}
    void SetInterval(int ms) override { interval = ms; }
    int Interval() const override { return interval; }
    void SetEnabled(bool on) override { enabled = on; }
    bool Enabled() const override { return enabled; }
    // The interval has run out.
    void Fire() {
        ASSERT_TRUE(enabled) << "a stopped timer does not fire";
        onTick_();
    }
    int interval = 12345;
    bool enabled = true; // the voicer must switch it off itself

  private:
    std::function<void()> onTick_;
};

// A voicer set up as the main form sets it up, on a fake context, timer and clock.
class VoicerRecoTest : public ::testing::Test {
  protected:
    VoicerRecoTest() {
        box.WriteFile("a/KsMedia/cat_1.png", "p");
        box.WriteFile("a/KsMedia/dog_1.png", "p");
        box.WriteFile("b/KsMedia/owl_1.png", "p");
        box.WriteFile("b/KsMedia/Teddy Bear_1.png", "p");
        voicer.AttachInProcRecoContext(&context);
        voicer.SetDebugLines(nullptr);
        voicer.OnWordTrigger = [this](const std::string &word, NyStrSetT *, NyStrSetT *) {
            fired.push_back(word);
            now += handlerMs;
        };
        voicer.CreateWordTimer([this](std::function<void()> onTick) {
            auto made = std::make_unique<FakeTimer>(std::move(onTick));
            timer = made.get();
            return made;
        });
        voicer.SetTickSource([this] { return now; });
        voicer.OnMessage = [this](const std::string &text) { messages.push_back(text); };
    }

    void Load(const std::string &folders) {
        voicer.LoadWordsFromDirectory(folders);
        voicer.PostProcessWords();
    }

    SandBoxDir box;
    FakeContext context;
    FakeTimer *timer = nullptr;
    int64_t now = 50000;
    int64_t handlerMs = 0;
    std::vector<std::string> fired;
    std::vector<std::string> messages;
    TNyWordVoicer voicer;
};

// ---------------------------------------------------------------------------------------------------------
// Grammar and listening

TEST_F(VoicerRecoTest, WordTimerIsMadeStoppedAt400Ms) {
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(voicer.WordTimer(), timer);
    EXPECT_FALSE(timer->enabled);
    EXPECT_EQ(timer->interval, 400);
}

TEST_F(VoicerRecoTest, RebuildWhileListeningHearsTheNewWordsAndNeverTheOldGrammar) {
    Load(box / "a/KsMedia");
    voicer.SetListening(true);
    voicer.RebuildGrammar();
    EXPECT_TRUE(context.defaultAudio);
    EXPECT_EQ(context.Heard(), (std::set<std::string>{"cat", "dog"}));
    const FakeGrammarState *loaded = context.Live(1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->fromMemory);
    ASSERT_EQ(loaded->rules.size(), 1u);
    EXPECT_EQ(loaded->rules[0].name, "nyworder");
    EXPECT_EQ(loaded->rules[0].id, 1);

    // A second load is not heard until the next rebuild.
    Load(box / "b/KsMedia");
    EXPECT_EQ(context.Heard(), (std::set<std::string>{"cat", "dog"}));
    voicer.RebuildGrammar();
    EXPECT_TRUE(voicer.IsListening());
    // A word of several words is one alternative.
    EXPECT_EQ(context.Heard(), (std::set<std::string>{"owl", "teddy bear"}));
    ASSERT_EQ(context.grammars.size(), 4u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(context.grammars[i]->released);
        EXPECT_FALSE(context.grammars[i]->activeWhenReleased) << "switched off before it was let go of";
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(VoicerRecoTest, RebuildWhileNotListeningStaysSilentUntilListeningIsSwitchedOn) {
    Load(box / "a/KsMedia");
    voicer.RebuildGrammar();
    EXPECT_FALSE(voicer.IsListening());
    EXPECT_TRUE(voicer.HasLoadedGrammar());
    EXPECT_TRUE(context.Heard().empty());
    voicer.SetListening(true);
    EXPECT_EQ(context.Heard(), (std::set<std::string>{"cat", "dog"}));
    voicer.SetListening(false);
    EXPECT_TRUE(context.Heard().empty());
}

TEST_F(VoicerRecoTest, ListeningBeforeAnyGrammarIsKeptForTheFirstBuild) {
    Load(box / "a/KsMedia");
    voicer.SetListening(true);
    EXPECT_TRUE(context.grammars.empty());
    voicer.BuildGrammar();
    EXPECT_EQ(context.Heard(), (std::set<std::string>{"cat", "dog"}));
}

TEST_F(VoicerRecoTest, EmptyWordSetCommitsARuleWithoutWords) {
    Load(box / "missing/KsMedia");
    voicer.SetListening(true);
    voicer.RebuildGrammar();
    const FakeGrammarState *built = context.Live(0);
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(built->committed);
    ASSERT_EQ(built->rules.size(), 1u);
    EXPECT_TRUE(built->rules[0].words.empty());
    EXPECT_TRUE(context.Heard().empty());
    EXPECT_TRUE(messages.empty());
}

struct CommitCase {
    const char *name;
    std::optional<NyGrammarCommit> commit, load;
    std::vector<std::string> messages;
};

void PrintTo(const CommitCase &c, std::ostream *os) {
    *os << c.name;
}

class GrammarCommit : public VoicerRecoTest, public ::testing::WithParamInterface<CommitCase> {};

TEST_P(GrammarCommit, FailuresAreReportedAndTheBuildGoesOn) {
    const CommitCase &c = GetParam();
    context.failures.commit = c.commit;
    context.failures.load = c.load;
    Load(box / "a/KsMedia");
    voicer.SetListening(true);
    voicer.RebuildGrammar();
    EXPECT_EQ(messages, c.messages);
    EXPECT_TRUE(voicer.HasGrammar());
    EXPECT_TRUE(voicer.HasLoadedGrammar());
    EXPECT_TRUE(voicer.IsListening());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GrammarCommit,
    ::testing::ValuesIn(std::vector<CommitCase>{
        // The grammar is heard, but the left-out words never are: said once, not again for the load.
        {"LeftOutWordsAreSaidOnce",
         NyGrammarCommit{true, "No pronunciation found"},
         NyGrammarCommit{true, "No pronunciation found"},
         {"No pronunciation found"}},
        {"CommitFailsWithoutText",
         NyGrammarCommit{false, ""},
         std::nullopt,
         {"failed grules->CommitAndSave"}},
        {"CommitFailsWithText",
         NyGrammarCommit{false, "The speech decoder refused the grammar."},
         std::nullopt,
         {"failed grules->CommitAndSave\n\nThe speech decoder refused the grammar."}},
        {"LoadFails", std::nullopt, NyGrammarCommit{false, ""}, {"failed grules->CmdLoadFromMemory"}},
        {"BothFail",
         NyGrammarCommit{false, "refused"},
         NyGrammarCommit{false, "nothing saved"},
         {"failed grules->CommitAndSave\n\nrefused", "failed grules->CmdLoadFromMemory\n\nnothing saved"}},
    }),
    [](const ::testing::TestParamInfo<CommitCase> &info) { return std::string(info.param.name); });

// A rebuild that throws half-way keeps the listening state, so the next rebuild that succeeds is heard.
struct ThrowCase {
    const char *name;
    void (*fail)(FakeFailures &);
    bool listening;
};

void PrintTo(const ThrowCase &c, std::ostream *os) {
    *os << c.name;
}

class RebuildThrows : public VoicerRecoTest, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(RebuildThrows, KeepsTheListeningStateAndPassesTheErrorOn) {
    const ThrowCase &c = GetParam();
    Load(box / "a/KsMedia");
    voicer.SetListening(c.listening);
    voicer.RebuildGrammar();
    ASSERT_EQ(context.Heard().empty(), !c.listening);

    c.fail(context.failures);
    EXPECT_THROW(voicer.RebuildGrammar(), std::runtime_error);
    EXPECT_EQ(voicer.IsListening(), c.listening);
    EXPECT_FALSE(voicer.HasGrammar());
    EXPECT_FALSE(voicer.HasLoadedGrammar());
    EXPECT_TRUE(context.Heard().empty()) << "nothing half-built is heard";

    context.failures = {};
    Load(box / "b/KsMedia");
    voicer.RebuildGrammar();
    EXPECT_EQ(voicer.IsListening(), c.listening);
    const std::set<std::string> heard =
        c.listening ? std::set<std::string>{"owl", "teddy bear"} : std::set<std::string>{};
    EXPECT_EQ(context.Heard(), heard);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RebuildThrows,
    ::testing::ValuesIn(std::vector<ThrowCase>{
        {"RecogniserCannotStart", [](FakeFailures &f) { f.cannotStart = true; }, true},
        {"FirstGrammar", [](FakeFailures &f) { f.throwAtCreate = 0; }, true},
        {"Commit", [](FakeFailures &f) { f.throwAtCommit = true; }, true},
        {"SecondGrammar", [](FakeFailures &f) { f.throwAtCreate = 1; }, true},
        {"SecondGrammarWhileNotListening", [](FakeFailures &f) { f.throwAtCreate = 1; }, false},
    }),
    [](const ::testing::TestParamInfo<ThrowCase> &info) { return std::string(info.param.name); });

TEST_F(VoicerRecoTest, DestroyedVoicerSwitchesOffAndLetsGoOfTheContext) {
    FakeContext other;
    {
        TNyWordVoicer gone;
        gone.AttachInProcRecoContext(&other);
        gone.LoadWordsFromDirectory(box / "a/KsMedia");
        gone.PostProcessWords();
        gone.SetListening(true);
        gone.RebuildGrammar();
        ASSERT_FALSE(other.Heard().empty());
        ASSERT_TRUE(other.OnRecognition);
    }
    EXPECT_FALSE(other.OnRecognition);
    EXPECT_FALSE(other.OnHypothesis);
    EXPECT_FALSE(other.OnFalseRecognition);
    for (const auto &g : other.grammars) {
        EXPECT_TRUE(g->released);
        EXPECT_FALSE(g->activeWhenReleased);
    }
}

// ---------------------------------------------------------------------------------------------------------
// The candidate and the word event

// One step of a script: a result of the context, the word timer running out, time passing, or listening
// switched.
struct Step {
    enum Op { Final, Interim, Fire, Wait, Listen };
    Op op;
    std::string text = {};
    float engine = 0;
};

Step Final(std::string text, float engine) {
    return {Step::Final, std::move(text), engine};
}
Step Interim(std::string text, float engine) {
    return {Step::Interim, std::move(text), engine};
}
Step Fire() {
    return {Step::Fire};
}
Step Wait(int ms) {
    return {Step::Wait, {}, static_cast<float>(ms)};
}
Step Listen(bool on) {
    return {Step::Listen, {}, on ? 1.0f : 0.0f};
}

struct ScriptCase {
    const char *name;
    std::vector<Step> steps;
    std::vector<std::string> fired;
    std::optional<std::string> candidate = std::nullopt; // left pending at the end
    bool timerRunning = false;
    int64_t start = 50000; // the clock at the start
    int64_t handlerMs = 0; // how long the word handler takes
};

void PrintTo(const ScriptCase &c, std::ostream *os) {
    *os << c.name;
}

class CandidateScript : public VoicerRecoTest, public ::testing::WithParamInterface<ScriptCase> {};

TEST_P(CandidateScript, FiresTheRightWords) {
    const ScriptCase &c = GetParam();
    now = c.start;
    handlerMs = c.handlerMs;
    voicer.SetListening(true);
    for (const Step &step : c.steps) {
        switch (step.op) {
        case Step::Final:
        case Step::Interim:
            context.Say(step.op == Step::Final, step.text, step.engine);
            break;
        case Step::Fire:
            timer->Fire();
            EXPECT_FALSE(timer->enabled) << "every tick stops the timer";
            break;
        case Step::Wait:
            now += static_cast<int64_t>(step.engine);
            break;
        case Step::Listen:
            voicer.SetListening(step.engine != 0);
            break;
        }
    }
    EXPECT_EQ(fired, c.fired);
    EXPECT_EQ(voicer.CandidateKind() != TNyWordVoicer::kNoCandidate, c.candidate.has_value());
    EXPECT_EQ(voicer.CandidateWord(), c.candidate.value_or(""));
    EXPECT_EQ(timer->enabled, c.timerRunning);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CandidateScript,
    ::testing::ValuesIn(std::vector<ScriptCase>{
        {"FinalBeatsInterimWhateverTheConfidence", {Interim("cat", 10), Final("cap", 5), Fire()}, {"cap"}},
        {"HigherInterimBeatsAFinal", {Final("cat", 5), Interim("cap", 10), Fire()}, {"cap"}},
        {"LowerResultLosesButPostponesTheEvent", {Final("cat", 10), Final("dog", 5)}, {}, "cat", true},
        {"LowerInterimLosesToAHigherInterim",
         {Final("cat", 10), Interim("dog", 20), Interim("owl", 15), Fire()},
         {"dog"}},
        {"InterimAloneFires", {Interim("dog", -100), Fire()}, {"dog"}},
        {"WordAsHeardNotLowerCased", {Final("Teddy Bear", -20000), Fire()}, {"Teddy Bear"}},
        {"ConfidenceFloorExactlyIsIgnored", {Final("cat", -75000.0f)}, {}},
        {"JustAboveTheFloorIsTaken", {Final("cat", -74999.99f), Fire()}, {"cat"}},
        {"IgnoredResultLeavesARunningTimer", {Final("dog", 5), Final("cat", -80000), Fire()}, {"dog"}},
        {"SameWordTwiceWithinASecondFiresOnce",
         {Final("cat", 5), Fire(), Wait(999), Final("cat", 5), Fire()},
         {"cat"},
         "cat"},
        {"GuardedWordFiresOnlyAfterAFurtherResult",
         {Final("cat", 5), Fire(), Wait(500), Final("cat", 5), Fire(), Wait(2000), Final("cat", 5), Fire()},
         {"cat", "cat"}},
        {"SameWordAfterASecondFiresAgain",
         {Final("cat", 5), Fire(), Wait(1000), Final("cat", 5), Fire()},
         {"cat", "cat"}},
        {"OtherWordWithinASecondFires",
         {Final("cat", 5), Fire(), Wait(100), Final("dog", 5), Fire()},
         {"cat", "dog"}},
        {"GuardedWordLosesToANewerWord",
         {Final("cat", 10), Fire(), Wait(300), Final("cat", 10), Fire(), Wait(900), Final("dog", -30000),
          Fire()},
         {"cat", "dog"}},
        {"GuardCountsFromTheEndOfTheHandler",
         {Final("cat", 5), Fire(), Wait(400), Final("cat", 5), Fire()},
         {"cat"},
         "cat",
         false,
         50000,
         700},
        {"GuardAcrossTheWrapOfTheTickCount",
         {Final("cat", 5), Fire(), Wait(600), Final("cat", 5), Fire(), Wait(400), Final("cat", 5), Fire()},
         {"cat", "cat"},
         std::nullopt,
         false,
         0xFFFFFE00},
        {"NothingFiresWhileNotListening",
         {Final("cat", 5), Listen(false), Fire(), Final("dog", 50), Interim("owl", 60)},
         {},
         "cat"},
        {"CandidateFromBeforeListeningStoppedLosesToANewerWord",
         {Final("cat", 50), Listen(false), Fire(), Listen(true), Final("dog", 5), Fire()},
         {"dog"}},
        {"EmptyTextNeverFires", {Final("", 5), Fire()}, {}, ""},
    }),
    [](const ::testing::TestParamInfo<ScriptCase> &info) { return std::string(info.param.name); });

// A result that arrives while the word handler runs (it may pump events) is the next candidate.
TEST_F(VoicerRecoTest, ResultArrivingDuringTheHandlerIsKept) {
    voicer.SetListening(true);
    voicer.OnWordTrigger = [this](const std::string &word, NyStrSetT *, NyStrSetT *) {
        fired.push_back(word);
        if (word == "cat")
            context.Say(true, "dog", 5);
    };
    context.Say(true, "cat", 5);
    timer->Fire();
    EXPECT_EQ(voicer.CandidateWord(), "dog");
    EXPECT_EQ(voicer.CandidateKind(), TNyWordVoicer::kRecognition);
    ASSERT_TRUE(timer->enabled);
    timer->Fire();
    EXPECT_EQ(fired, (std::vector<std::string>{"cat", "dog"}));
}

// Words the recogniser cannot tell apart ("ice cream", "ice-cream") are one result: its event shows the
// pictures of every one of them.
TEST_F(VoicerRecoTest, ResultStandingForSeveralWordsShowsAllTheirPictures) {
    box.WriteFile("c/KsMedia/ice cream_1.png", "p");
    box.WriteFile("c/KsMedia/ice-cream_1.png", "p");
    Load(box / "c/KsMedia");
    NyStrSetT shown;
    voicer.OnWordTrigger = [&](const std::string &word, NyStrSetT *pictures, NyStrSetT *) {
        fired.push_back(word);
        shown = *pictures;
    };
    voicer.SetListening(true);
    context.Say(true, "ice cream", 5, 0, {"ice-cream"});
    timer->Fire();
    EXPECT_EQ(fired, std::vector<std::string>{"ice cream"});
    EXPECT_EQ(shown, (NyStrSetT{box / "c/KsMedia/ice cream_1.png", box / "c/KsMedia/ice-cream_1.png"}));
}

TEST_F(VoicerRecoTest, TriggerWithoutAHandlerStillEndsTheCandidate) {
    voicer.OnWordTrigger = nullptr;
    voicer.SetListening(true);
    now = 7000;
    context.Say(true, "cat", 5);
    timer->Fire();
    EXPECT_EQ(voicer.LastTriggeredWord(), "cat");
    EXPECT_EQ(voicer.LastTriggerTick(), 7000u);
    EXPECT_EQ(voicer.CandidateKind(), TNyWordVoicer::kNoCandidate);
    EXPECT_EQ(voicer.CandidateEngineConfidence(), TNyWordVoicer::kNoCandidateConfidence);
}

TEST_F(VoicerRecoTest, UnreadableResultIsReportedAndDropped) {
    voicer.SetListening(true);
    context.OnRecognition(nullptr);
    context.OnHypothesis(nullptr);
    EXPECT_EQ(messages, (std::vector<std::string>{"NULL pinfo", "NULL pinfo"}));
    EXPECT_EQ(voicer.CandidateKind(), TNyWordVoicer::kNoCandidate);
    EXPECT_FALSE(timer->enabled);
}

TEST_F(VoicerRecoTest, DebugLinesOnlyWhenGivenAndListening) {
    std::vector<std::string> lines;
    voicer.SetDebugLines(&lines);
    context.Say(true, "cat", 5);
    context.OnFalseRecognition();
    EXPECT_TRUE(lines.empty());
    voicer.SetListening(true);
    context.Say(false, "cat", 5, 1);
    context.OnFalseRecognition();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("\"cat\""), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "false recognition");
}

} // namespace
