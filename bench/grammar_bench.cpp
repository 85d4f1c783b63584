// What the recogniser costs before it listens, at 62, 1,000, 10,000 and 100,000 words: the context
// (model and dictionary load), the grammar commit (words resolved, new tokens pronounced), the second
// commit of the same words the word voicer makes for its loaded grammar, and the first activation (the
// garbage words chosen, the JSGF compiled and searched). Their sum is what the programs wait for
// between the first screen and listening. The words are made of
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

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::strtoul(argv[i], nullptr, 10));
    if (counts.empty())
        counts = {62, 1000, 10000};
    std::printf("%8s %10s %10s %10s %12s %10s\n", "words", "context", "commit", "again", "activation",
                "total");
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
        std::printf("%8zu %8.0f ms %8.0f ms %8.0f ms %10.0f ms %8.0f ms%s\n", count, contextMs, commitMs,
                    againMs, activeMs, Since(start), commit.ok ? "" : "  (refused)");
    }
    return 0;
}
