#include "platform/speech/recognition_pronounce.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <mutex>

#include <espeak-ng/speak_lib.h>

#include "foundation/nyhash.h"

namespace {

struct Mnemonic {
    std::string_view espeak;
    std::string_view arpabet; // one or two phones
};

// espeak's English mnemonics (en and en-us voices). The rhotic and reduced vowels fold onto the
// nearest ARPAbet vowel; r-coloured diphthongs keep their R, as the model's dictionary spells them.
// Matched longest first, so "aI@" wins over "aI" and "a".
constexpr std::array kMnemonics{
    // vowels
    Mnemonic{"aI@", "AY ER"},
    Mnemonic{"aI3", "AY ER"},
    Mnemonic{"aU@", "AW ER"},
    Mnemonic{"aU3", "AW ER"},
    Mnemonic{"i@3", "IH R"},
    Mnemonic{"A@r", "AA R"},
    Mnemonic{"O@r", "AO R"},
    Mnemonic{"e@r", "EH R"},
    Mnemonic{"aI", "AY"},
    Mnemonic{"aU", "AW"},
    Mnemonic{"a#", "AH"},
    Mnemonic{"a2", "AH"},
    Mnemonic{"aa", "AE"},
    Mnemonic{"A:", "AA"},
    Mnemonic{"A@", "AA R"},
    Mnemonic{"A#", "AA"},
    Mnemonic{"@L", "AH L"},
    Mnemonic{"@2", "AH"},
    Mnemonic{"@5", "AH"},
    Mnemonic{"@-", "AH"},
    Mnemonic{"3:", "ER"},
    Mnemonic{"e@", "EH R"},
    Mnemonic{"eI", "EY"},
    Mnemonic{"E2", "EH"},
    Mnemonic{"E#", "EH"},
    Mnemonic{"i:", "IY"},
    Mnemonic{"i@", "IH R"},
    Mnemonic{"I2", "IH"},
    Mnemonic{"I#", "IH"},
    Mnemonic{"0#", "AA"},
    Mnemonic{"O:", "AO"},
    Mnemonic{"O@", "AO R"},
    Mnemonic{"O2", "AO"},
    Mnemonic{"OI", "OY"},
    Mnemonic{"o@", "AO R"},
    Mnemonic{"oU", "OW"},
    Mnemonic{"u:", "UW"},
    Mnemonic{"U@", "UH R"},
    Mnemonic{"V#", "AH"},
    Mnemonic{"a", "AE"},
    Mnemonic{"A", "AA"},
    Mnemonic{"@", "AH"},
    Mnemonic{"3", "ER"},
    Mnemonic{"e", "EH"},
    Mnemonic{"E", "EH"},
    Mnemonic{"i", "IY"},
    Mnemonic{"I", "IH"},
    Mnemonic{"0", "AA"},
    Mnemonic{"O", "AO"},
    Mnemonic{"o", "OW"},
    Mnemonic{"u", "UW"},
    Mnemonic{"U", "UH"},
    Mnemonic{"V", "AH"},
    // consonants; "?" is the glottal stop of "button", "t#" the flap of "water"
    Mnemonic{"tS", "CH"},
    Mnemonic{"dZ", "JH"},
    Mnemonic{"t#", "T"},
    Mnemonic{"d#", "D"},
    Mnemonic{"n-", "AH N"},
    Mnemonic{"l-", "AH L"},
    Mnemonic{"m-", "AH M"},
    Mnemonic{"r-", "R"},
    Mnemonic{"p", "P"},
    Mnemonic{"b", "B"},
    Mnemonic{"t", "T"},
    Mnemonic{"d", "D"},
    Mnemonic{"k", "K"},
    Mnemonic{"g", "G"},
    Mnemonic{"f", "F"},
    Mnemonic{"v", "V"},
    Mnemonic{"T", "TH"},
    Mnemonic{"D", "DH"},
    Mnemonic{"s", "S"},
    Mnemonic{"z", "Z"},
    Mnemonic{"S", "SH"},
    Mnemonic{"Z", "ZH"},
    Mnemonic{"h", "HH"},
    Mnemonic{"m", "M"},
    Mnemonic{"n", "N"},
    Mnemonic{"N", "NG"},
    Mnemonic{"l", "L"},
    Mnemonic{"L", "L"},
    Mnemonic{"r", "R"},
    Mnemonic{"w", "W"},
    Mnemonic{"W", "W"},
    Mnemonic{"j", "Y"},
    Mnemonic{"x", "K"},
    Mnemonic{"C", "HH"},
    Mnemonic{"?", "T"},
    Mnemonic{"c", "K"},
    Mnemonic{"J", "JH"},
};

std::mutex gEspeakLock;
bool gEspeakTried = false;
bool gEspeakReady = false;
std::atomic<std::uint64_t> gEspeakTranslations{0};

// The voice the text is read in; part of the pronouncer's version.
constexpr const char *kVoice = "en-us";

bool StartEspeak() {
    if (!gEspeakTried) {
        gEspeakTried = true;
        // Synchronous mode with no callback: nothing is played, only the text translator is used.
        gEspeakReady = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0) > 0 &&
                       espeak_SetVoiceByName(kVoice) == EE_OK;
    }
    return gEspeakReady;
}

} // namespace

std::string NyEspeakPhonemes(std::string_view text) {
    std::lock_guard lock(gEspeakLock);
    if (!StartEspeak())
        return {};
    ++gEspeakTranslations;
    const std::string input(text); // espeak reads up to the terminating zero
    const void *cursor = input.c_str();
    std::string result;
    // Each call translates one clause and moves the cursor on; it becomes null at the end.
    while (cursor) {
        const char *clause = espeak_TextToPhonemes(&cursor, espeakCHARS_UTF8, 0);
        if (clause && *clause) {
            if (!result.empty())
                result += ' ';
            result += clause;
        }
    }
    return result;
}

std::vector<std::string> NyEspeakToArpabet(std::string_view mnemonics) {
    std::vector<std::string> phones;
    std::size_t at = 0;
    while (at < mnemonics.size()) {
        const Mnemonic *match = nullptr;
        for (const Mnemonic &m : kMnemonics) {
            if (mnemonics.substr(at, m.espeak.size()) == m.espeak &&
                (!match || m.espeak.size() > match->espeak.size()))
                match = &m;
        }
        if (!match) {
            ++at; // stress marks, ':' ';' '~' modifiers, blanks and anything unknown
            continue;
        }
        at += match->espeak.size();
        std::string_view out = match->arpabet;
        while (!out.empty()) {
            const std::size_t blank = out.find(' ');
            phones.emplace_back(out.substr(0, blank));
            out = blank == std::string_view::npos ? std::string_view{} : out.substr(blank + 1);
        }
    }
    return phones;
}

std::string NyPronounce(std::string_view text) {
    std::string joined;
    for (const std::string &phone : NyEspeakToArpabet(NyEspeakPhonemes(text))) {
        if (!joined.empty())
            joined += ' ';
        joined += phone;
    }
    return joined;
}

std::string NyPronouncerVersion() {
    // A hash of the table: any change of a mnemonic or of its phones changes the name. Each text is
    // ended by a 0xff byte, which no text holds, so moving a letter from one text to the next does too.
    std::uint64_t hash = kNyHashStart;
    const auto mix = [&hash](std::string_view text) { hash = NyHash("\xff", NyHash(text, hash)); };
    for (const Mnemonic &m : kMnemonics) {
        mix(m.espeak);
        mix(m.arpabet);
    }
    const char *release = nullptr;
    {
        std::lock_guard lock(gEspeakLock);
        release = espeak_Info(nullptr);
    }
    char table[17];
    std::snprintf(table, sizeof table, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("espeak-ng ") + (release ? release : "?") + " " + kVoice + " " + table;
}

bool NyIsPronouncerPhone(std::string_view phone) {
    // The distinct phones of the table, sorted once (a cache file of 200,000 entries asks a million times).
    static const std::vector<std::string_view> phones = [] {
        std::vector<std::string_view> all;
        for (const Mnemonic &m : kMnemonics) {
            std::string_view out = m.arpabet;
            while (!out.empty()) {
                const std::size_t blank = out.find(' ');
                all.push_back(out.substr(0, blank));
                out = blank == std::string_view::npos ? std::string_view{} : out.substr(blank + 1);
            }
        }
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        return all;
    }();
    return std::binary_search(phones.begin(), phones.end(), phone);
}

std::uint64_t NyEspeakTranslations() {
    return gEspeakTranslations.load();
}
