#include "platform/speech/recognition_fsg.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <unordered_map>

#include <ckd_alloc.h>
#include <fsg_model.h>
#include <glist.h>
#include <logmath.h>

namespace {

constexpr int kStart = 0;
constexpr int kFinal = 1;
constexpr std::size_t kCancelCheckEvery = 4096;

struct Link {
    int from;
    int to;
    int logp;
    int wid;
};

std::vector<std::string> Tokens(const std::string &phrase) {
    std::vector<std::string> tokens;
    std::istringstream in(phrase);
    for (std::string token; in >> token;)
        tokens.push_back(std::move(token));
    return tokens;
}

} // namespace

fsg_model_s *NyBuildWordFsg(logmath_s *lmath, float lw, const std::vector<std::string> &phrases,
                            const std::vector<std::string> &garbage, double garbageWeight,
                            const std::function<bool()> &cancelled) {
    std::vector<std::string> vocab;
    std::unordered_map<std::string, int> wordId;
    const auto idOf = [&](const std::string &word) {
        const auto [at, added] = wordId.emplace(word, static_cast<int>(vocab.size()));
        if (added)
            vocab.push_back(word);
        return at->second;
    };
    // The weights as the JSGF text carries them: the garbage weight printed with %g and read as a float.
    char weightText[32];
    std::snprintf(weightText, sizeof weightText, "%g", garbageWeight);
    const int phraseLogp = logmath_log(lmath, 1.0);
    const int garbageLogp = logmath_log(lmath, static_cast<float>(std::strtod(weightText, nullptr)));

    // One-word alternatives (a word twice keeps its better weight, as the decoder does) and chains.
    std::vector<std::pair<int, int>> singles; // (wid, logp)
    std::unordered_map<int, std::size_t> singleAt;
    std::vector<Link> chainLinks;
    int nState = 2;
    const auto addSingle = [&](int wid, int logp) {
        const auto [at, added] = singleAt.emplace(wid, singles.size());
        if (added)
            singles.emplace_back(wid, logp);
        else if (singles[at->second].second < logp)
            singles[at->second].second = logp;
    };
    std::size_t work = 0;
    const auto stop = [&] { return cancelled && ++work % kCancelCheckEvery == 0 && cancelled(); };
    if (!phrases.empty()) {
        for (const std::string &phrase : phrases) {
            if (stop())
                return nullptr;
            const std::vector<std::string> tokens = Tokens(phrase);
            if (tokens.size() == 1) {
                addSingle(idOf(tokens[0]), phraseLogp);
                continue;
            }
            int from = kStart;
            for (std::size_t i = 0; i < tokens.size(); ++i) {
                const int to = i + 1 == tokens.size() ? kFinal : nState++;
                chainLinks.push_back({from, to, phraseLogp, idOf(tokens[i])});
                from = to;
            }
        }
        // Garbage alone would hear every word as an outside word: without phrases the grammar hears
        // nothing (as the JSGF's void rule).
        for (const std::string &word : garbage)
            addSingle(idOf(word), garbageLogp);
    }
    // The first group ends on the final state itself, so a grammar of up to one group has exactly the
    // JSGF compiler's shape; every further group has its own state.
    const std::size_t groups = (singles.size() + kNyFsgGroupSize - 1) / kNyFsgGroupSize;
    const int firstGroupState = nState;
    nState += groups > 1 ? static_cast<int>(groups - 1) : 0;

    fsg_model_t *fsg = fsg_model_init("<nyworder.words>", lmath, lw, nState);
    fsg->start_state = kStart;
    fsg->final_state = kFinal;
    // The vocabulary filled at once: fsg_model_word_add would search it linearly for every word.
    if (!vocab.empty()) {
        fsg->vocab = static_cast<char **>(ckd_calloc(vocab.size(), sizeof(char *)));
        for (std::size_t i = 0; i < vocab.size(); ++i)
            fsg->vocab[i] = ckd_salloc(vocab[i].c_str());
        fsg->n_word = fsg->n_word_alloc = static_cast<int32>(vocab.size());
    }
    if (phrases.empty())
        fsg_model_null_trans_add(fsg, kStart, kFinal, 0);
    for (const Link &link : chainLinks)
        fsg_model_trans_add(fsg, link.from, link.to, link.logp, link.wid);
    for (std::size_t i = 0; i < singles.size(); ++i) {
        if (stop()) {
            fsg_model_free(fsg);
            return nullptr;
        }
        const std::size_t group = i / kNyFsgGroupSize;
        const int to = group == 0 ? kFinal : firstGroupState + static_cast<int>(group - 1);
        if (group > 0 && i % kNyFsgGroupSize == 0)
            fsg_model_null_trans_add(fsg, to, kFinal, 0);
        fsg_model_trans_add(fsg, kStart, to, singles[i].second, singles[i].first);
    }
    glist_free(fsg_model_null_trans_closure(fsg, nullptr));
    return fsg;
}
