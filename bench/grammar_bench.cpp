// What the recogniser costs before it listens, at 62, 1,000, 10,000 and 100,000 words: the context
// (model and dictionary load), the grammar commit (words resolved, new tokens pronounced), the second
// commit of the same words the word voicer makes for its loaded grammar, and the first activation (the
// garbage words chosen, the JSGF compiled and searched). Their sum is what the programs wait for
// between the first screen and listening when all of it runs on one thread. Then the programs' way:
// NyPrepareRecogniser (the worker thread's part) and what is left for the GUI thread (a context made
// from the preparation, the voicer's two commits and the activation). The words are made of
// syllables like bench/startup.sh's, so most are new to the dictionary, as a photo folder's are.
//
// Usage: grammar_bench [WORDS ...]      (default 62 1000 10000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "platform/recognition.h"
#include "platform/recognition_garbage.h"
#include "platform/recognition_grammar.h"
#include "platform/recognition_pronounce.h"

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
    const int parts = count > 20000 ? 4 : 3;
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
    NyDecoderMachine machine;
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
    for (const std::size_t count : counts) {
        const std::vector<std::string> words = MadeWords(count);
        const auto start = std::chrono::steady_clock::now();
        NyRecoSettings settings;
        settings.pumpIntervalMs = 0;
        NyRecoContext context(settings);
        const double contextMs = Since(start);
        auto grammar = context.CreateGrammar(0);
        NyRecoRule &rule = grammar->AddRule("nyworder", 1);
        for (const std::string &word : words)
            rule.AddWord(word);
        const auto commitStart = std::chrono::steady_clock::now();
        const NyCommitResult commit = grammar->Commit();
        const double commitMs = Since(commitStart);
        auto loaded = context.CreateGrammar(1);
        NyRecoRule &again = loaded->AddRule("nyworder", 1);
        for (const std::string &word : words)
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
        const auto workerStart = std::chrono::steady_clock::now();
        NyRecoPreparedPtr prepared = NyPrepareRecogniser(prepareSettings, words);
        const double workerMs = Since(workerStart);
        const auto guiStart = std::chrono::steady_clock::now();
        double guiMs = 0;
        {
            NyRecoContext adopted(prepareSettings, std::move(prepared));
            auto first = adopted.CreateGrammar(0);
            NyRecoRule &firstRule = first->AddRule("nyworder", 1);
            for (const std::string &word : words)
                firstRule.AddWord(word);
            first->Commit();
            auto second = adopted.CreateGrammar(1);
            NyRecoRule &secondRule = second->AddRule("nyworder", 1);
            for (const std::string &word : words)
                secondRule.AddWord(word);
            second->Commit();
            first->SetRuleIdState(0, NyRuleState::Active);
            second->SetRuleIdState(0, NyRuleState::Active);
            guiMs = Since(guiStart);
        }
        std::printf("%8zu %8.0f ms %8.0f ms %8.0f ms %10.0f ms %8.0f ms %8.0f ms %8.0f ms%s\n", count,
                    contextMs, commitMs, againMs, activeMs, totalMs, workerMs, guiMs,
                    commit.ok ? "" : "  (refused)");
        if (std::getenv("STEPS"))
            PrintSteps(words);
    }
    return 0;
}
