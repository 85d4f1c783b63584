// The pronouncing dictionary (130,000 words) read by us instead of by the decoder. The decoder keeps
// every word it loads in several tables of its own (about 20 MB and a tenth of a second at every
// start); a grammar needs a few hundred of them, a photo folder's maybe thousands. So the decoder starts
// with its fillers only and is taught the words of each grammar, with their alternative
// pronunciations, when the grammar is loaded; this table answers every look-up before that.
//
// Immutable once loaded: shared between threads (a preparation on a worker, the context on the GUI
// thread) without locks.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class NyPronouncingDictionary {
  public:
    // Null when the file cannot be read.
    static std::shared_ptr<const NyPronouncingDictionary> Load(const std::string &path);

    // The word's phones (ARPAbet, blank-separated); empty when the dictionary lacks it. The word is
    // looked up as the decoder would: exactly, letter case included.
    std::string_view Phones(std::string_view word) const;
    bool Has(std::string_view word) const { return !Phones(word).empty(); }
    // The phones of every pronunciation after the first ("word(2)", "word(3)" ...), with those names.
    std::vector<std::pair<std::string, std::string>> Alternatives(std::string_view word) const;
    std::size_t Size() const { return entries_.size(); }

  private:
    struct Entry {
        std::string_view word;
        std::string_view phones;
    };
    std::string text_;           // the file, phones normalised to single blanks in place
    std::vector<Entry> entries_; // sorted by word
};
