#include "platform/speech/recognition_dictionary.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "foundation/nychars.h"

std::shared_ptr<const NyPronouncingDictionary> NyPronouncingDictionary::Load(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    auto dict = std::make_shared<NyPronouncingDictionary>();
    dict->text_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad())
        return nullptr;
    std::string &text = dict->text_;
    // Lines of "word PH PH ...": the phones are packed to single blanks in place, so every entry is a
    // view into the one buffer.
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::size_t i = at;
        while (i < end && IsSpaceTabOrCr(text[i]))
            ++i;
        const std::size_t wordStart = i;
        while (i < end && !IsSpaceTabOrCr(text[i]))
            ++i;
        const std::size_t wordEnd = i;
        std::size_t out = i;
        bool any = false;
        while (i < end) {
            while (i < end && IsSpaceTabOrCr(text[i]))
                ++i;
            if (i == end)
                break;
            if (any)
                text[out++] = ' ';
            else
                out = i; // the first phone stays where it is
            while (i < end && !IsSpaceTabOrCr(text[i]))
                text[out++] = text[i++];
            any = true;
        }
        // Comments (";;;" and "##") and lines without phones are not words.
        if (any && wordEnd > wordStart && text.compare(wordStart, 2, "##") != 0 &&
            text.compare(wordStart, 3, ";;;") != 0) {
            std::size_t p = wordEnd;
            while (p < out && IsSpaceTabOrCr(text[p]))
                ++p;
            dict->entries_.push_back({std::string_view(text).substr(wordStart, wordEnd - wordStart),
                                      std::string_view(text).substr(p, out - p)});
        }
        at = end + 1;
    }
    // The first definition of a word wins, as in the decoder's own load.
    std::stable_sort(dict->entries_.begin(), dict->entries_.end(),
                     [](const Entry &a, const Entry &b) { return a.word < b.word; });
    dict->entries_.erase(std::unique(dict->entries_.begin(), dict->entries_.end(),
                                     [](const Entry &a, const Entry &b) { return a.word == b.word; }),
                         dict->entries_.end());
    return dict;
}

std::string_view NyPronouncingDictionary::Phones(std::string_view word) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), word,
                                     [](const Entry &e, std::string_view w) { return e.word < w; });
    return it != entries_.end() && it->word == word ? it->phones : std::string_view();
}

std::vector<std::pair<std::string, std::string>>
NyPronouncingDictionary::Alternatives(std::string_view word) const {
    std::vector<std::pair<std::string, std::string>> alternatives;
    for (int n = 2;; ++n) {
        std::string name(word);
        name += "(" + std::to_string(n) + ")";
        const std::string_view phones = Phones(name);
        if (phones.empty())
            break;
        alternatives.emplace_back(std::move(name), std::string(phones));
    }
    return alternatives;
}
