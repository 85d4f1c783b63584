// Turns the words of a grammar into a JSGF grammar the decoder accepts, and its results back into
// those words. A word may hold anything a folder or file name can (blanks, commas, quotes, digits,
// letters outside ASCII); the decoder only takes dictionary tokens. So each word becomes a phrase of
// safe tokens, and a map from phrase to word lets a result name the word it came from.
//
// Pure functions and plain data; the dictionary and the pronouncer are passed in, so tests run them
// without the decoder.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// One token of a word: the name it has in the decoder's dictionary, and the text it stands for.
struct NyGrammarToken {
    std::string name; // [a-z'] for plain words; "u" + hex of the text for anything else
    std::string text; // the piece of the lower-cased word, as spoken
};

// Splits a word into tokens: lower-cased (ASCII), cut at every character that is not a letter, a
// digit or an inner apostrophe (bytes above 127 count as letters, so UTF-8 letters stay in one
// piece). No tokens for an empty or blank word, or one of punctuation only.
std::vector<NyGrammarToken> NySplitGrammarWord(std::string_view word);

// The grammar phrase of a word: its token names joined by blanks; empty when it has none.
std::string NyGrammarPhrase(std::string_view word);

// The JSGF text for a list of phrases (each a blank-separated token list) as one public rule with
// one alternative per phrase; an empty list gives a rule that matches nothing (<VOID>). Garbage
// words (recognition_garbage.h) follow as further alternatives, each with the weight given (a weight
// on a rule reference would be lost when the decoder flattens the grammar, so it is on every word).
std::string NyMakeJsgf(const std::vector<std::string> &phrases, const std::vector<std::string> &garbage = {},
                       double garbageWeight = 0);

// The outcome of resolving a list of words against the dictionary.
struct NyResolvedWords {
    std::vector<std::string> phrases;                           // unique, in first-seen order
    std::map<std::string, std::string> wordOfPhrase;            // phrase -> the first word that gave it
    std::map<std::string, std::vector<std::string>> wordsOfPhrase; // phrase -> every word that gave it
    std::vector<std::pair<std::string, std::string>> newTokens; // (name, ARPAbet phones) to add
    std::vector<std::string> leftOut;                           // words with a token nobody can pronounce
};

// Resolves the words: a token the dictionary knows is used as it is; any other gets phones from
// pronounce (text -> space-separated ARPAbet, empty for none). A word with an unpronounceable token is
// left out whole; blank words are skipped and not reported.
NyResolvedWords NyResolveGrammarWords(const std::vector<std::string> &words,
                                      const std::function<bool(const std::string &)> &inDictionary,
                                      const std::function<std::string(const std::string &)> &pronounce);

// The text of the commit error for words left out; empty when none was.
std::string NyLeftOutText(const std::vector<std::string> &leftOut);
