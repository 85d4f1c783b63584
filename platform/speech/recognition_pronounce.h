// Pronunciations for words the recogniser's dictionary does not know (a child's picture may be named
// "yoyo", "grandma's car" or "Käse"): espeak-ng turns the text into its ASCII phoneme mnemonics, and a
// table maps those onto the acoustic model's phone set (CMU ARPAbet, no stress marks).
//
// espeak-ng keeps one global state: every call here is serialised by a lock, and the library is
// started on first use (a few milliseconds). Any thread may call; the recogniser calls from the GUI
// thread when a grammar is committed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// espeak-ng's ASCII phonemes for UTF-8 text, as espeak prints them (stress marks included, words
// separated by blanks); empty when espeak cannot start or finds nothing to say.
std::string NyEspeakPhonemes(std::string_view text);

// Maps espeak ASCII phoneme mnemonics onto ARPAbet phones. Stress and length marks, pauses and
// word breaks are dropped; a mnemonic the table does not know is skipped.
std::vector<std::string> NyEspeakToArpabet(std::string_view mnemonics);

// Space-separated ARPAbet phones for the text (one or more words), or empty when there is none.
std::string NyPronounce(std::string_view text);

// Names the pronouncer's output form: the espeak-ng release, its voice and the mnemonic table. Kept
// pronunciations (recognition_pronouncecache.h) made under another name are made again.
std::string NyPronouncerVersion();

// True for every phone NyEspeakToArpabet can give (all of them phones of the acoustic model).
bool NyIsPronouncerPhone(std::string_view phone);

// How many texts espeak-ng has translated in this process (for tests of what is kept between runs).
std::uint64_t NyEspeakTranslations();
