// What the recogniser costs before it listens, by word count: first all of it on one thread, as a
// context without a preparation does it (the context: model load; the grammar commit: words resolved,
// new tokens pronounced and taught; the second commit of the same words that the word voicer makes for
// its loaded grammar; the first activation: the garbage words chosen and the finite-state grammar
// built and loaded). Then the programs' way: NyPrepareRecogniser, the worker thread's part, and what is
// left for the GUI thread (a context made from the preparation, the voicer's two commits and the
// switching on of both grammars). The words are made of syllables like bench/startup.sh's, so most are
// new to the dictionary, as a photo folder's are.
//
// Usage: grammar_bench [WORDS ...]      (default 62 1000 10000)
//   STEPS=1: the preparation's steps one by one after each count; STEPS=only: those alone, STEPS=worker:
//   the programs' way alone (the one-thread columns then time an empty grammar; for a profiler).
//   SYLLABLES=N: every made-up word of N syllables (default 3, and 4 past 20,000 words)
//   WARM=1: the worker column with the pronunciations kept by an earlier run (a preparation with an
//   empty cache file first, timed and printed on a line of its own, fills the file)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "platform/speech/recognition.h"
#include "platform/speech/recognition_garbage.h"
#include "platform/speech/recognition_grammar.h"
#include "platform/speech/recognition_pronounce.h"

namespace {

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::vector<std::string> MadeWords(std::size_t count) {
    std::vector<std::string> syllables;
    for (const char c : std::string("bdfgklmnprstvz"))
        for (const char v : std::string("aeiou"))
            syllables.push_back(std::string(1, c) + v);
    std::mt19937 random(5);
    std::set<std::string> words;
    // As bench/startup.sh names its words: four syllables past 20,000 words. SYLLABLES=N sets one
    // length for every count, so that the counts compare word for word.
    const char *syllablesSet = std::getenv("SYLLABLES");
    const int parts = syllablesSet ? std::max(1, std::atoi(syllablesSet)) : count > 20000 ? 4 : 3;
    while (words.size() < count) {
        std::string word;
        for (int i = 0; i < parts; ++i)
            word += syllables[random() % syllables.size()];
        words.insert(word);
    }
    return {words.begin(), words.end()};
}

} // namespace

// The preparation's steps one by one, with a machine of their own: where the worker's time goes.
void PrintSteps(const std::vector<std::string> &words) {
    auto at = std::chrono::steady_clock::now();
    const auto lap = [&at] {
        const double ms = Since(at);
        at = std::chrono::steady_clock::now();
        return ms;
    };
    // Sized for the words as NyPrepareRecogniser sizes it (the words and twice the 1,000 garbage words).
    NyDecoderMachine machine({}, nullptr, words.size() + 2000);
    const double modelMs = lap();
    NyResolvedWords resolved = NyResolveGrammarWords(
        words, [&machine](const std::string &token) { return machine.HasWord(token); },
        [](const std::string &text) { return NyPronounce(text); });
    const double resolveMs = lap();
    machine.AddWords(resolved.newTokens);
    const double addMs = lap();
    std::vector<std::string> tokens;
    for (const std::string &phrase : resolved.phrases)
        for (const NyGrammarToken &token : NySplitGrammarWord(phrase))
            tokens.push_back(token.name);
    const std::vector<std::string> garbage = NySelectGarbageWords(
        NyCommonWords(), tokens, [&machine](const std::string &token) { return machine.Phones(token); },
        1000);
    const double garbageMs = lap();
    machine.SetWordGrammar(resolved.phrases, garbage, 1e-10);
    const double grammarMs = lap();
    std::printf("%8zu steps: model %.0f ms, resolve %.0f ms (%zu new), teach %.0f ms, garbage %.0f ms, "
                "grammar %.0f ms\n",
                words.size(), modelMs, resolveMs, resolved.newTokens.size(), addMs, garbageMs, grammarMs);
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::strtoul(argv[i], nullptr, 10));
    if (counts.empty())
        counts = {62, 1000, 10000};
    std::printf("%8s %10s %10s %10s %12s %10s %10s %10s\n", "words", "context", "commit", "again",
                "activation", "total", "worker", "GUI");
    const char *steps = std::getenv("STEPS");
    for (const std::size_t count : counts) {
        const std::vector<std::string> words = MadeWords(count);
        if (steps && std::string(steps) == "only") {
            PrintSteps(words);
            continue;
        }
        const bool programsWayOnly = steps && std::string(steps) == "worker";
        const auto start = std::chrono::steady_clock::now();
        NyRecoSettings settings;
        settings.pumpIntervalMs = 0;
        settings.garbageWords = programsWayOnly ? 0 : settings.garbageWords; // nothing to time then
        NyRecoContext context(settings);
        const double contextMs = Since(start);
        auto grammar = context.CreateGrammar(0);
        NyRecoRule &rule = grammar->AddRule("nyworder", 1);
        for (const std::string &word : programsWayOnly ? std::vector<std::string>{} : words)
            rule.AddWord(word);
        const auto commitStart = std::chrono::steady_clock::now();
        const NyCommitResult commit = grammar->Commit();
        const double commitMs = Since(commitStart);
        auto loaded = context.CreateGrammar(1);
        NyRecoRule &again = loaded->AddRule("nyworder", 1);
        for (const std::string &word : programsWayOnly ? std::vector<std::string>{} : words)
            again.AddWord(word);
        const auto againStart = std::chrono::steady_clock::now();
        loaded->Commit();
        const double againMs = Since(againStart);
        const auto activeStart = std::chrono::steady_clock::now();
        grammar->SetRuleIdState(0, NyRuleState::Active);
        loaded->SetRuleIdState(0, NyRuleState::Active);
        const double activeMs = Since(activeStart);
        const double totalMs = Since(start);

        NyRecoSettings prepareSettings;
        prepareSettings.pumpIntervalMs = 0;
        QTemporaryDir cacheDir;
        const char *warm = std::getenv("WARM");
        if (warm && std::string(warm) == "1" && cacheDir.isValid()) {
            prepareSettings.pronunciationFile = cacheDir.filePath("speech-pronunciations.txt").toStdString();
            const auto coldStart = std::chrono::steady_clock::now();
            NyRecoPreparedPtr cold = NyPrepareRecogniser(prepareSettings, words);
            const double coldMs = Since(coldStart); // the decoder's freeing is not timed, as below
            cold.reset();
            std::error_code ec;
            const auto bytes = std::filesystem::file_size(prepareSettings.pronunciationFile, ec);
            std::printf(
                "%8zu worker with the cache cold %.0f ms (file written: %llu bytes); warm: the worker "
                "column\n",
                count, coldMs, ec ? 0ULL : static_cast<unsigned long long>(bytes));
        }
        const auto workerStart = std::chrono::steady_clock::now();
        NyRecoPreparedPtr prepared = NyPrepareRecogniser(prepareSettings, words);
        const double workerMs = Since(workerStart);
        const auto guiStart = std::chrono::steady_clock::now();
        double guiMs = 0;
        std::vector<double> guiSteps; // made, first commit, second commit, first active, second active
        {
            auto at = guiStart;
            const auto lap = [&at, &guiSteps] {
                guiSteps.push_back(Since(at));
                at = std::chrono::steady_clock::now();
            };
            NyRecoContext adopted(prepareSettings, std::move(prepared));
            lap();
            auto first = adopted.CreateGrammar(0);
            NyRecoRule &firstRule = first->AddRule("nyworder", 1);
            for (const std::string &word : words)
                firstRule.AddWord(word);
            first->Commit();
            lap();
            auto second = adopted.CreateGrammar(1);
            NyRecoRule &secondRule = second->AddRule("nyworder", 1);
            for (const std::string &word : words)
                secondRule.AddWord(word);
            second->Commit();
            lap();
            first->SetRuleIdState(0, NyRuleState::Active);
            lap();
            second->SetRuleIdState(0, NyRuleState::Active);
            lap();
            guiMs = Since(guiStart);
        }
        std::printf("%8zu %8.0f ms %8.0f ms %8.0f ms %10.0f ms %8.0f ms %8.0f ms %8.0f ms%s\n", count,
                    contextMs, commitMs, againMs, activeMs, totalMs, workerMs, guiMs,
                    commit.ok ? "" : "  (refused)");
        if (steps)
            std::printf("%8zu GUI: context %.0f ms, commits %.0f + %.0f ms, activations %.0f + %.0f ms\n",
                        count, guiSteps[0], guiSteps[1], guiSteps[2], guiSteps[3], guiSteps[4]);
        if (steps && !programsWayOnly)
            PrintSteps(words);
    }
    return 0;
}
