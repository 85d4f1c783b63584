// The word index of the speech mode: the words the program knows, the synonym and is-a relations
// between them, and the picture and sound files of each word.
//
// A picture or sound names its word by its file name (cat_3.jpg belongs to "cat"); directive files
// ("*.ksdirective" field files with SYNONYMS and ISAS) relate words. A load is
//     Clear(); ScanBookDirectory(folders) [once or more]; PostProcessWords();
// Clear() is a separate step because one load may scan several media folders. Without it a reload
// would keep pictures deleted since the last load and every pair would be inserted again.
//
// The lookup follows synonyms to their headword and is-a parents to their children, any number of
// steps. Words are lower-cased ASCII; paths are kept as the walk found them. GUI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalogue/nyconfigmanager.h"
#include "catalogue/nyproduct.h"
#include "foundation/nyutils_mini.h"

class NyWorderT;

// The catalogue that walks the media folders for one word index and hands it every file found.
class NyWorderConfigEntryManager : public NyConfigEntryManager {
  public:
    NyWorderConfigEntryManager(NyWorderT *index, NyProduct product);
    ~NyWorderConfigEntryManager() override = default;

    // Directive files are parsed; pictures and (Tindrel) sounds are added under their word.
    void HandleFoundFile(const std::string &path) override;
    void HandleFoundFolder(const std::string &path) override;

  protected:
    // The walk's files go to the index only: nothing reads this catalogue's own entries, and keeping
    // an entry object per file of a large media folder would double the cost of every load.
    void AddFoundEntry(const std::string &path, const NyFoundItem *found) override;

  private:
    NyWorderT *worder; // not owned
};

class NyWorderT {
  public:
    // The most passes of one lookup: a chain of relations longer than this is cut.
    static constexpr int kMaxLookupPasses = 1000;
    // The media folders are the program's own words: a large folder on a disk not yet read takes
    // seconds, and words left out would be missing until the next start. The folder bound holds.
    static constexpr int kMediaWalkMs = 10000;

    explicit NyWorderT(NyProduct product = NyProduct::Tindrel);
    virtual ~NyWorderT();
    NyWorderT(const NyWorderT &) = delete;
    NyWorderT &operator=(const NyWorderT &) = delete;

    NyProduct GetProduct() const { return product; }

    // Forgets every word, relation and file; the start of each load.
    void Clear();
    // Walks the folders ('|' list in Tindrel, one folder text in Solvane) and adds what it finds.
    // Returns the word count, which still includes words the pruning will drop.
    int ScanBookDirectory(const std::string &folders);

    bool ParseDirectiveFile(const std::string &path);
    // Lines "key|item,item,...". False when the first line is blank (then nothing is applied).
    bool AddSynonyms(const std::string &text);
    bool AddIsas(const std::string &text);
    bool AddEntryFromFile(const std::string &path);
    // Tindrel only; Solvane has no sounds and adds nothing.
    bool AddAudioEntryFromFile(const std::string &path);
    bool AddEntry(const std::string &path, const std::string &word);
    bool AddAudioEntry(const std::string &path, const std::string &word);

    // The file name without extension, cut at its first '_' and trimmed: "Teddy Bear_02.png" gives
    // "Teddy Bear"; "_1.jpg" gives "".
    static std::string WordFromFileName(const std::string &path);
    // The headword of the earliest synonym pair for the word (one level), or the word itself.
    std::string GetHeadWordByWord(const std::string &word) const;
    // Moves every synonym's files to its headword.
    void FixupAllEntriesToHeadwords();

    // Owned by the index; valid while the index lives.
    const NyStrSetT *GetWords() const { return &words; }
    int GetWordCount() const { return static_cast<int>(words.size()); }
    const NyStrStrMMapT &GetSynonyms() const { return synonyms; }
    const NyStrStrMMapT &GetIsas() const { return isas; }
    const NyStrStrMMapT &GetEntries() const { return entries; }
    const NyStrStrMMapT &GetAudioEntries() const { return audioentries; }

    // Fills pictures (and sounds, when given; always left empty in Solvane) for a word, which is
    // lower-cased but not trimmed. A word with sound files of its own gets only those; otherwise the
    // sounds of every word it reaches. True when a picture was found.
    bool FindMatchingEntriesByWord(const std::string &word, NyStrSetT &pictures, NyStrSetT *sounds) const;
    // Keeps the words whose lookup finds a picture. The empty word (from a line such as "a|b,,c") is
    // never kept: it cannot be spoken or typed, and the word set feeds the recogniser's grammar.
    void PruneWordsWithoutPictures();
    // The end of every load: FixupAllEntriesToHeadwords, then PruneWordsWithoutPictures.
    void PostProcessWords();

    // One element drawn with RandomInRange, never equal to avoid when another exists; erased from the
    // set when remove is set. An empty set gives an empty text.
    static std::string PickRandomFromSet(NyStrSetT &set, bool remove, const std::string &avoid);

  private:
    // The words a lookup uses: everything reached, less the last pass's finds when the pass limit cut
    // the search short.
    NyStrSetT ReachedWords(const std::string &lowerWord) const;

    NyProduct product;
    std::unique_ptr<NyWorderConfigEntryManager> manager;
    NyStrSetT words;
    NyStrStrMMapT synonyms;     // synonym -> headword
    NyStrStrMMapT isas;         // parent -> child
    NyStrStrMMapT entries;      // word -> picture path
    NyStrStrMMapT audioentries; // word -> sound path (Tindrel)

    // During a scan the files' pairs are gathered per word and put into the multimaps when the walk
    // ends, in walk order within each word: inserting tens of thousands of pairs one by one into a
    // large multimap costs more than the rest of the walk. Nothing reads the pairs during the walk.
    void FinishGathering();
    bool gathering = false;
    // A scan into empty maps puts a synonym's pairs under its headword at once (see InsertGathered);
    // set until the fix-up. Anything else that changes the maps or the synonyms first puts those pairs
    // back under their own words, so that the fix-up gives what it always gave.
    bool entriesKeyedByScan = false;
    bool audioKeyedByScan = false;
    void KeyScannedPairsToTheirWords();
    // The pairs in walk order, each with the number of its word's group, their paths copied one after
    // the other into large chunks: no allocation per file while the walk runs. The path strings are
    // made when the pairs go into the multimap, in its order, so that they lie in memory as the map is
    // walked (lookups, and freeing the index, touch memory in order).
    struct PendingPair {
        uint32_t group;
        uint32_t length;
        const char *path; // in one of the chunks
    };
    struct PendingPairs {
        std::unordered_map<std::string, uint32_t> groupOf;
        std::vector<const std::string *> groupWord; // keys of groupOf, by group number
        std::vector<PendingPair> pairs;
        // Fixed chunks rather than one growing text: a copy on growth would touch twice the memory,
        // and fresh memory is much of a load's cost.
        std::vector<std::unique_ptr<char[]>> chunks;
        size_t chunkUsed = 0;
        size_t chunkSize = 0;
        // A copy of the path that lives until Clear.
        const char *Keep(const std::string &path);
        void Clear() {
            groupOf.clear();
            groupWord.clear();
            pairs.clear();
            chunks.clear();
            chunkUsed = chunkSize = 0;
        }
    };
    bool Gather(PendingPairs &pending, std::string word, const std::string &path);
    void InsertGathered(NyStrStrMMapT &map, PendingPairs &pending, bool underHeadwords) const;
    PendingPairs pendingEntries;
    PendingPairs pendingAudio;
};
