// Pronunciations made by espeak-ng, kept between runs. A photo folder's words are mostly unknown to the
// pronouncing dictionary, and espeak-ng makes them one at a time on one lock (about half of what a
// 10,000-word recogniser costs before it listens); the same folder gives the same words at the next
// start, so what was made once is read back instead.
//
// The file: a version line naming the pronouncer's output form (NyPronouncerVersion), then one
// "text<TAB>phones" line per entry, most recently used first. It is only a cache: a missing, unreadable
// or unwritable file, one of another version, and bad lines (no tab, an empty text, a phone the
// pronouncer never gives, a last line without its newline) only cost the pronouncing again. It is
// rewritten (temporary file and rename) only when something new was pronounced, with every entry used
// by this run and then the older ones while they fit under the cap.
//
// One thread uses an object (the preparation's); two preparations at once each write a whole file.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

class NyPronunciationCache {
  public:
    // Entries written at most, beyond those used by this run: about 5 MB of made-up words.
    static constexpr std::size_t kDefaultCap = 200000;

    NyPronunciationCache() = default; // keeps nothing, writes nowhere
    // The file at path (empty: nothing is read or written), read at the first Find or Add (so that a
    // preparation reads it while the model loads); version as NyPronouncerVersion.
    NyPronunciationCache(std::string path, std::string version, std::size_t cap = kDefaultCap);

    // The phones kept for the text (empty: none); a text found is kept at the next write.
    std::string Find(const std::string &text);
    // Keeps phones just made for the text.
    void Add(const std::string &text, const std::string &phones);
    std::size_t Size() {
        Load();
        return entries_.size();
    }
    bool HasNew() const { return added_; }

    // Rewrites the file when something was added since it was read or last written. False when nothing
    // was written (nothing new, no path, or the write failed: the next run pronounces them again).
    bool Save();

  private:
    void Load();

    struct Entry {
        std::string phones;
        bool used = false;
    };
    std::string path_;
    std::string version_;
    std::size_t cap_ = kDefaultCap;
    std::unordered_map<std::string, Entry> entries_;
    std::vector<const std::string *> fileOrder_; // keys as read (node keys do not move)
    std::vector<const std::string *> usedOrder_; // keys used by this run, in order of first use
    bool added_ = false;
    bool loaded_ = false;
};
