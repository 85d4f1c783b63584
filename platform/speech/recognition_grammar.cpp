#include "platform/speech/recognition_grammar.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "foundation/nychars.h"

namespace {

bool IsWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80;
}

bool IsPlainName(std::string_view text) {
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || c == '\''))
            return false;
    }
    return !text.empty();
}

std::string HexName(std::string_view text) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // The underscore keeps these apart from every plain word, which holds letters and apostrophes only.
    std::string name = "x_";
    for (const unsigned char c : text) {
        name += kDigits[c >> 4];
        name += kDigits[c & 15];
    }
    return name;
}

} // namespace

std::vector<NyGrammarToken> NySplitGrammarWord(std::string_view word) {
    const std::string lower = LowerAscii(word);
    std::vector<NyGrammarToken> tokens;
    std::string piece;
    auto flush = [&] {
        // Apostrophes only join letters ("it's"); quotes around a word are not part of it.
        const std::size_t first = piece.find_first_not_of('\'');
        const std::size_t last = piece.find_last_not_of('\'');
        if (first != std::string::npos) {
            std::string text = piece.substr(first, last - first + 1);
            std::string name = IsPlainName(text) ? text : HexName(text);
            tokens.push_back({std::move(name), std::move(text)});
        }
        piece.clear();
    };
    for (const char c : lower) {
        if (IsWordByte(static_cast<unsigned char>(c)) || c == '\'')
            piece += c;
        else
            flush();
    }
    flush();
    return tokens;
}

std::string NyGrammarPhrase(std::string_view word) {
    std::string phrase;
    for (const NyGrammarToken &token : NySplitGrammarWord(word)) {
        if (!phrase.empty())
            phrase += ' ';
        phrase += token.name;
    }
    return phrase;
}

std::string NyMakeJsgf(const std::vector<std::string> &phrases, const std::vector<std::string> &garbage,
                       double garbageWeight) {
    std::string jsgf = "#JSGF V1.0; grammar nyworder; public <words> = ";
    // Garbage alone would hear every word as an outside word: without phrases the rule stays void.
    if (phrases.empty()) {
        jsgf += "<VOID>;\n";
        return jsgf;
    }
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        if (i > 0)
            jsgf += " | ";
        jsgf += phrases[i];
    }
    char weight[32];
    std::snprintf(weight, sizeof weight, "/%g/ ", garbageWeight);
    for (const std::string &word : garbage) {
        jsgf += " | ";
        jsgf += weight;
        jsgf += word;
    }
    jsgf += ";\n";
    return jsgf;
}

NyResolvedWords NyResolveGrammarWords(const std::vector<std::string> &words,
                                      const std::function<bool(const std::string &)> &inDictionary,
                                      const std::function<std::string(const std::string &)> &pronounce) {
    NyResolvedWords result;
    std::map<std::string, std::string> phonesOfNewToken; // asked once per token
    std::set<std::string> unpronounceable;
    std::set<std::string> reported;
    for (const std::string &word : words) {
        const std::vector<NyGrammarToken> tokens = NySplitGrammarWord(word);
        if (tokens.empty())
            continue;
        std::string phrase;
        bool sayable = true;
        for (const NyGrammarToken &token : tokens) {
            if (unpronounceable.count(token.name)) {
                sayable = false;
            } else if (!phonesOfNewToken.count(token.name) && !inDictionary(token.name)) {
                std::string phones = pronounce(token.text);
                if (phones.empty()) {
                    unpronounceable.insert(token.name);
                    sayable = false;
                } else {
                    phonesOfNewToken[token.name] = phones;
                    result.newTokens.emplace_back(token.name, std::move(phones));
                }
            }
            if (!phrase.empty())
                phrase += ' ';
            phrase += token.name;
        }
        if (!sayable) {
            if (reported.insert(word).second)
                result.leftOut.push_back(word);
            continue;
        }
        if (result.wordOfPhrase.emplace(phrase, word).second)
            result.phrases.push_back(phrase);
        // "ice cream" and "ice-cream" are one phrase to the decoder: hearing it means both.
        std::vector<std::string> &same = result.wordsOfPhrase[phrase];
        if (std::find(same.begin(), same.end(), word) == same.end())
            same.push_back(word);
    }
    return result;
}

std::string NyLeftOutText(const std::vector<std::string> &leftOut) {
    if (leftOut.empty())
        return {};
    std::string text = "No pronunciation found; not listening for:";
    for (std::size_t i = 0; i < leftOut.size(); ++i)
        text += (i == 0 ? " \"" : ", \"") + leftOut[i] + "\"";
    return text;
}
