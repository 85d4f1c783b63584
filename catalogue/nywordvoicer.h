// The word voicer: the component that owns the speech mode's word index, loads it from the speech media
// folders, looks words up and fires the word event that turns a word into a screen. The main form creates
// one at start-up, reloads its words every time the options are applied and frees it at shutdown; the
// letter keys search its index and the sound playback draws sounds through PickRandomEntry.
//
// Heard words reach TriggerWord from the recogniser that listens for the index's words; that part (the
// grammar, the recognition results and their 400 ms word timer) comes in through seams of its own, so
// this class stays free of Qt and of any speech engine and can be driven directly in tests.
//
// GUI thread only: loads, lookups and the word event all run there. A load walks the media folders and
// costs as much as the folders are large; a lookup follows the index's relations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "catalogue/nyproduct.h"
#include "catalogue/nyworder.h"
#include "foundation/nyutils_mini.h"

class TNyWordVoicer {
  public:
    // The word as it was heard (not lower-cased), its pictures and, in Tindrel, its sounds (null in
    // Solvane). Both sets belong to the voicer and live only during the call: keep copies.
    using WordTriggerEvent =
        std::function<void(const std::string &word, NyStrSetT *pictures, NyStrSetT *sounds)>;

    explicit TNyWordVoicer(NyProduct product = NyProduct::Tindrel);
    ~TNyWordVoicer();
    TNyWordVoicer(const TNyWordVoicer &) = delete;
    TNyWordVoicer &operator=(const TNyWordVoicer &) = delete;

    NyProduct GetProduct() const { return worder.GetProduct(); }

    // Loads the index afresh from the folders (Tindrel: a '|' list; Solvane: one folder text). Returns
    // the word count, which still includes the words PostProcessWords will drop. Every load starts from
    // an empty index, so pictures and words that left the folders since the last load are gone.
    int32_t LoadWordsFromDirectory(const std::string &folders);
    // The end of every load: synonyms re-keyed to their headwords, words without pictures dropped.
    void PostProcessWords();
    // Owned by the voicer; valid while it lives.
    NyWorderT *GetWorder() { return &worder; }
    const NyWorderT *GetWorder() const { return &worder; }

    // Looks the word up and fires OnWordTrigger with its pictures and sounds; a word without pictures
    // fires too, with empty sets. Without a handler only the lookup runs.
    void TriggerWord(const std::string &word);
    WordTriggerEvent OnWordTrigger;

    // A random element of the set, never the previous pick (of any set) while the set holds another;
    // erased from the set when remove is set. The pick is remembered. Empty for an empty set.
    std::string PickRandomEntry(NyStrSetT &set, bool remove);
    const std::string &LastPickedEntry() const { return lastPickedEntry; }

  private:
    NyWorderT worder;
    std::string lastPickedEntry;
};
