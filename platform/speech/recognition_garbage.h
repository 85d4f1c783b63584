// Rejection of words outside the grammar. The decoder always answers with the grammar word nearest to
// what it heard, and a score per frame alone means something else for every voice (it swings by 10 to
// 20 points between voices at the same threshold). So the grammar also holds about a thousand common
// English words as garbage alternatives, each with a tiny weight: a word the child says that is not a
// picture word is then heard as one of them, which the recogniser reports as a false recognition.
// Index words and every common word that sounds like one (its phones within one edit) are left out of
// the garbage, so a picture word is not lost to its neighbour. Measured in bench/README.md.
//
// Pure functions and plain data; the dictionary is passed in, so tests run them without the decoder.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The most frequent words of the decoder's English language model (en-us.lm.bin: unigrams by
// probability, letters and apostrophes only, no one-letter words but "a" and "i"), most frequent first.
const std::vector<std::string> &NyCommonWords();

// Up to count garbage words for a grammar whose phrases use the tokens heard: common words in order,
// less every heard token and every word whose phones (phonesOf: blank-separated, empty for a word the
// dictionary lacks, which is then skipped) are within one phone insertion, deletion or change of a
// heard token's phones.
std::vector<std::string> NySelectGarbageWords(const std::vector<std::string> &common,
                                              const std::vector<std::string> &heardTokens,
                                              const std::function<std::string(const std::string &)> &phonesOf,
                                              std::size_t count);
