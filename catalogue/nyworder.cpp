// Loading, post-processing and lookup of the word index. See nyworder.h for the load sequence.
//
// Costs: a load is one catalogue walk; each picture or sound costs a hash lookup and a copy of its
// path while the walk runs, and the pairs go into the multimaps in one ordered pass at its end,
// already under their headwords. The pruning is one backward search over the relations. A lookup
// walks the relations breadth first (each word expanded once): microseconds for an ordinary word; a
// parent word costs about as much as copying its thousands of paths into the caller's set. See
// bench/README.md for the figures.
#include "catalogue/nyworder.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/nychars.h"
#include "foundation/nyrandom.h"
#include "foundation/tfieldfile.h"

namespace {

const char *const kTindrelMasks = "*.ksdirective|*.jpg|*.png|*.jpeg|*.gif|*.wav|*.ogg|*.mp3";
const char *const kSolvaneMasks = "*.ksdirective|*.jpg|*.png|*.jpeg|*.gif";

// GetLowerExtension without its copies (the text after the last '.' of the whole path, trimmed):
// it runs for every media file of a load.
std::string_view ExtensionOf(const std::string &path) {
    const size_t dot = path.rfind('.');
    return TrimmedView(dot == std::string::npos ? std::string_view(path)
                                                : std::string_view(path).substr(dot + 1));
}

bool IsPictureExtension(std::string_view ext) {
    return EqualsNoCaseAscii(ext, "jpg") || EqualsNoCaseAscii(ext, "bmp") || EqualsNoCaseAscii(ext, "jpeg") ||
           EqualsNoCaseAscii(ext, "gif") || EqualsNoCaseAscii(ext, "png");
}

bool IsSoundExtension(std::string_view ext) {
    return EqualsNoCaseAscii(ext, "wav") || EqualsNoCaseAscii(ext, "mp3") || EqualsNoCaseAscii(ext, "ogg");
}

// Calls apply(key, items) for each line "key|items" of a directive value. Stops with false at a blank
// line, which the splitter can only produce as the first line (it trims the rest after every cut).
// Views move through the text, so a directive of thousands of lines or items costs no copies of
// its rest.
template <typename Apply> bool ForEachDirectiveLine(const std::string &text, Apply apply) {
    std::string_view rest = text;
    std::string line;
    std::string key;
    if (!SplitOffToken(rest, line, '\n'))
        return false;
    do {
        std::string_view items = line;
        if (!SplitOffToken(items, key, '|'))
            return false;
        apply(key, items);
    } while (SplitOffToken(rest, line, '\n'));
    return true;
}

// Re-keys every pair whose key is a synonym to its headword, in place. The result is ordered as a
// rebuild that inserts the pairs one by one in their old order would be: within a headword's range,
// the pairs come grouped by their old key in ascending order. Only the moved nodes are touched (no
// copies), because the maps hold one pair per media file and this runs at the end of every load.
void RekeyToHeadwords(NyStrStrMMapT &map, const NyStrStrMMapT &synonymMap) {
    using Iter = NyStrStrMMapT::iterator;
    struct Move {
        Iter first; // the key's own first pair
        std::string head;
        Iter headOwnStart; // where the headword's own pairs start (or would)
    };
    std::vector<Move> moves;
    for (Iter it = map.begin(); it != map.end();) {
        const Iter last = map.upper_bound(it->first);
        const auto syn = synonymMap.lower_bound(it->first);
        if (syn != synonymMap.end() && syn->first == it->first && syn->second != it->first)
            moves.push_back({it, syn->second, map.lower_bound(syn->second)});
        it = last;
    }
    // Keys ascend, so a group moved in front of its headword's own pairs lands after the groups of
    // smaller keys, and one moved behind them after the groups of keys between. A node is only taken
    // out at its own key's turn, so every iterator kept above is still valid when used. Pairs moved to
    // a key earlier sit in front of that key's own first pair, never after it, so the own pairs are
    // exactly those from `first` on that still have the key.
    std::vector<NyStrStrMMapT::node_type> group;
    for (Move &move : moves) {
        const std::string key = move.first->first;
        const bool beforeHead = key < move.head;
        group.clear();
        for (Iter it = move.first; it != map.end() && it->first == key;)
            group.push_back(map.extract(it++));
        // Behind the headword's pairs is where an unhinted insert would put them; with the hint each
        // insert costs no search.
        const Iter hint = beforeHead ? move.headOwnStart : map.upper_bound(move.head);
        for (auto &node : group) {
            node.key() = move.head;
            map.insert(hint, std::move(node));
        }
    }
}

} // namespace

// Puts gathered pairs into a multimap after the pairs it already holds under the same key, key by key in
// ascending order and in walk order within a word, so that each insertion lands at its hint.
//
// underHeadwords (an empty map: the one scan of a load): a synonym's pairs go in under its headword at
// once, in the order RekeyToHeadwords would leave them (by headword, then by the word they were found
// under, then walk order), so that the fix-up at the end of the load has nothing to move, where it
// used to take out and put back every synonym's node. Only where the headword is no synonym itself:
// the fix-up re-keys one level, so the pairs of a chain's middle word are left to it, and it moves them
// exactly as before.
void NyWorderT::InsertGathered(NyStrStrMMapT &map, PendingPairs &pending, bool underHeadwords) const {
    const size_t groups = pending.groupWord.size();
    std::vector<std::string> keyOf(groups);
    for (uint32_t g = 0; g < groups; ++g) {
        const std::string &word = *pending.groupWord[g];
        keyOf[g] = word;
        if (!underHeadwords)
            continue;
        std::string head = GetHeadWordByWord(word);
        if (head != word && GetHeadWordByWord(head) == head)
            keyOf[g] = std::move(head);
    }
    std::vector<uint32_t> byWord(groups);
    for (uint32_t g = 0; g < groups; ++g)
        byWord[g] = g;
    std::sort(byWord.begin(), byWord.end(), [&](uint32_t a, uint32_t b) {
        if (keyOf[a] != keyOf[b])
            return keyOf[a] < keyOf[b];
        return *pending.groupWord[a] < *pending.groupWord[b];
    });
    // A stable counting sort of the pairs by their word's rank.
    std::vector<uint32_t> rankOf(groups);
    for (uint32_t r = 0; r < groups; ++r)
        rankOf[byWord[r]] = r;
    std::vector<uint32_t> start(groups + 1, 0);
    for (const PendingPair &pair : pending.pairs)
        ++start[rankOf[pair.group] + 1];
    for (size_t r = 0; r < groups; ++r)
        start[r + 1] += start[r];
    std::vector<uint32_t> order(pending.pairs.size());
    {
        std::vector<uint32_t> next(start.begin(), start.end() - 1);
        for (uint32_t i = 0; i < pending.pairs.size(); ++i)
            order[next[rankOf[pending.pairs[i].group]]++] = i;
    }
    // The pairs are read in word order but lie in walk order: each read is a cache miss unless
    // fetched ahead (the paths of a large folder are megabytes).
    const size_t total = order.size();
    for (size_t r = 0; r < groups; ++r) {
        const std::string &key = keyOf[byWord[r]];
        const auto end = map.upper_bound(key);
        for (uint32_t k = start[r]; k < start[r + 1]; ++k) {
            if (k + 16 < total)
                __builtin_prefetch(&pending.pairs[order[k + 16]]);
            if (k + 8 < total)
                __builtin_prefetch(pending.pairs[order[k + 8]].path);
            const PendingPair &pair = pending.pairs[order[k]];
            map.emplace_hint(end, std::piecewise_construct, std::forward_as_tuple(key),
                             std::forward_as_tuple(pair.path, pair.length));
        }
    }
    pending.Clear();
}

namespace {

// lowerPart begins with '.': only the dots of the text are tried, found with memchr, because this runs
// for every file of a load and a path has few dots.
bool ContainsNoCase(const std::string &text, std::string_view lowerPart) {
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    for (const char *at = begin; static_cast<size_t>(end - at) >= lowerPart.size(); ++at) {
        at = static_cast<const char *>(std::memchr(at, lowerPart[0], static_cast<size_t>(end - at)));
        if (!at || static_cast<size_t>(end - at) < lowerPart.size())
            return false;
        if (EqualsNoCaseAscii(std::string_view(at, lowerPart.size()), lowerPart))
            return true;
    }
    return false;
}

} // namespace

NyWorderConfigEntryManager::NyWorderConfigEntryManager(NyWorderT *index, NyProduct product)
    : NyConfigEntryManager(product), worder(index) {}

void NyWorderConfigEntryManager::HandleFoundFile(const std::string &path) {
    // Anywhere in the path, not only as the extension: photo.ksdirective.jpg is a directive file.
    if (ContainsNoCase(path, ".ksdirective")) {
        worder->ParseDirectiveFile(path);
        return;
    }
    // The screensaver's masks select pictures only, so it does not look at the extension.
    if (GetProduct() == NyProduct::Solvane) {
        worder->AddEntryFromFile(path);
        return;
    }
    const std::string_view ext = ExtensionOf(path);
    if (IsPictureExtension(ext))
        worder->AddEntryFromFile(path);
    else if (IsSoundExtension(ext))
        worder->AddAudioEntryFromFile(path);
}

void NyWorderConfigEntryManager::HandleFoundFolder(const std::string &) {}

void NyWorderConfigEntryManager::AddFoundEntry(const std::string &path, const NyFoundItem *) {
    HandleFoundFile(path);
}

NyWorderT::NyWorderT(NyProduct productKind)
    : product(productKind), manager(std::make_unique<NyWorderConfigEntryManager>(this, productKind)) {
    NyWalkGuard guard;
    guard.maxMs = kMediaWalkMs;
    manager->SetWalkGuard(guard);
}

NyWorderT::~NyWorderT() = default;

void NyWorderT::Clear() {
    entriesKeyedByScan = audioKeyedByScan = false;
    manager->DeleteAllEntries();
    words.clear();
    synonyms.clear();
    isas.clear();
    entries.clear();
    audioentries.clear();
}

int NyWorderT::ScanBookDirectory(const std::string &folders) {
    KeyScannedPairsToTheirWords();
    manager->DeleteAllEntries();
    manager->SetScanOptions(product == NyProduct::Solvane ? kSolvaneMasks : kTindrelMasks, false, true);
    manager->SetFolders(folders);
    gathering = true;
    try {
        manager->Rescan();
    } catch (...) {
        FinishGathering();
        throw;
    }
    FinishGathering();
    return GetWordCount();
}

void NyWorderT::FinishGathering() {
    gathering = false;
    // Set before the pairs go in, so that a failure part-way still has them put back if need be.
    entriesKeyedByScan = entries.empty();
    // The sounds are re-keyed in Tindrel only (the screensaver has none).
    audioKeyedByScan = product == NyProduct::Tindrel && audioentries.empty();
    InsertGathered(entries, pendingEntries, entriesKeyedByScan);
    InsertGathered(audioentries, pendingAudio, audioKeyedByScan);
}

namespace {

// Takes every pair whose key is not the word its file is named for out of the map and puts it back
// under that word, after the pairs already there: the pairs of one word lie together in walk order, so
// walk order holds within every word.
void KeyPairsToFileWords(NyStrStrMMapT &map) {
    for (auto it = map.begin(); it != map.end();) {
        std::string word = LowerAscii(NyWorderT::WordFromFileName(it->second));
        if (word == it->first) {
            ++it;
            continue;
        }
        auto node = map.extract(it++);
        const auto hint = map.upper_bound(word);
        node.key() = std::move(word);
        map.insert(hint, std::move(node));
    }
}

} // namespace

void NyWorderT::KeyScannedPairsToTheirWords() {
    // A scan gathers each file under the word of its name, so that word is where its pair belongs.
    if (entriesKeyedByScan)
        KeyPairsToFileWords(entries);
    if (audioKeyedByScan)
        KeyPairsToFileWords(audioentries);
    entriesKeyedByScan = audioKeyedByScan = false;
}

bool NyWorderT::Gather(PendingPairs &pending, std::string word, const std::string &path) {
    const auto [group, isNew] =
        pending.groupOf.try_emplace(std::move(word), static_cast<uint32_t>(pending.groupWord.size()));
    if (isNew) { // a word already gathered is in the word set
        pending.groupWord.push_back(&group->first);
        words.insert(group->first);
    }
    pending.pairs.push_back({group->second, static_cast<uint32_t>(path.size()), pending.Keep(path)});
    return true;
}

const char *NyWorderT::PendingPairs::Keep(const std::string &path) {
    constexpr size_t kChunkSize = 256 * 1024;
    if (chunks.empty() || chunkSize - chunkUsed < path.size()) {
        chunkSize = std::max(kChunkSize, path.size());
        chunks.push_back(std::make_unique_for_overwrite<char[]>(chunkSize));
        chunkUsed = 0;
    }
    char *const at = chunks.back().get() + chunkUsed;
    std::memcpy(at, path.data(), path.size());
    chunkUsed += path.size();
    return at;
}

bool NyWorderT::ParseDirectiveFile(const std::string &path) {
    TFieldFile file;
    file.LoadFromFile(path);
    const std::string synonymText = file.GetField("SYNONYMS", "");
    const std::string isaText = file.GetField("ISAS", "");
    // SYNONYMS before ISAS within a file, whatever their order in it.
    if (!synonymText.empty())
        AddSynonyms(synonymText);
    if (!isaText.empty())
        AddIsas(isaText);
    return true;
}

bool NyWorderT::AddSynonyms(const std::string &text) {
    if (!gathering)
        KeyScannedPairsToTheirWords();
    return ForEachDirectiveLine(text, [this](const std::string &key, std::string_view items) {
        std::string head = LowerAscii(key);
        words.insert(head);
        // A key that is itself a synonym hands its items to its headword.
        head = GetHeadWordByWord(head);
        std::string item;
        while (SplitOffToken(items, item, ',')) {
            if (item == head) // before lower-casing: "dog|Dog" relates dog to itself
                continue;
            std::string synonym = LowerAscii(item);
            words.insert(synonym);
            synonyms.emplace(std::move(synonym), head);
        }
    });
}

bool NyWorderT::AddIsas(const std::string &text) {
    return ForEachDirectiveLine(text, [this](const std::string &key, std::string_view items) {
        const std::string parent = LowerAscii(key);
        words.insert(parent);
        std::string item;
        while (SplitOffToken(items, item, ',')) {
            std::string child = LowerAscii(item);
            words.insert(child);
            isas.emplace(parent, std::move(child));
        }
    });
}

bool NyWorderT::AddEntryFromFile(const std::string &path) {
    const std::string word = WordFromFileName(path);
    if (word.empty())
        return false;
    return AddEntry(path, word);
}

bool NyWorderT::AddAudioEntryFromFile(const std::string &path) {
    if (product == NyProduct::Solvane)
        return false;
    const std::string word = WordFromFileName(path);
    if (word.empty())
        return false;
    return AddAudioEntry(path, word);
}

bool NyWorderT::AddEntry(const std::string &path, const std::string &word) {
    std::string lower = LowerAscii(word);
    if (gathering)
        return Gather(pendingEntries, std::move(lower), path);
    KeyScannedPairsToTheirWords();
    words.insert(lower);
    entries.emplace(std::move(lower), path);
    return true;
}

bool NyWorderT::AddAudioEntry(const std::string &path, const std::string &word) {
    if (product == NyProduct::Solvane)
        return false;
    std::string lower = LowerAscii(word);
    if (gathering)
        return Gather(pendingAudio, std::move(lower), path);
    KeyScannedPairsToTheirWords();
    words.insert(lower);
    audioentries.emplace(std::move(lower), path);
    return true;
}

std::string NyWorderT::WordFromFileName(const std::string &path) {
    // The cuts of SplitPath (file part, then its last '.') and of SplitOffToken at '_' (quote-aware),
    // on views: this runs for every media file of a load.
    std::string_view file(path);
    const size_t slash = file.rfind('/');
    if (slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    file = TrimmedView(file);
    std::string_view name = file;
    const size_t dot = file.rfind('.');
    if (dot != std::string_view::npos) {
        name = TrimmedView(file.substr(0, dot));
        if (name.empty()) // ".hidden" and the like: the name is what follows the dot
            name = TrimmedView(file.substr(dot + 1));
    }
    bool quoted = false;
    size_t cut = name.size();
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '"') {
            quoted = !quoted;
        } else if (name[i] == '_' && !quoted) {
            cut = i;
            break;
        }
    }
    return std::string(TrimmedView(name.substr(0, cut)));
}

std::string NyWorderT::GetHeadWordByWord(const std::string &word) const {
    // lower_bound: the earliest inserted of equal keys.
    const auto it = synonyms.lower_bound(word);
    if (it != synonyms.end() && it->first == word)
        return it->second;
    return word;
}

void NyWorderT::FixupAllEntriesToHeadwords() {
    // Pairs a scan already put under headwords are where this would move them; it moves the rest.
    RekeyToHeadwords(entries, synonyms);
    if (product == NyProduct::Tindrel)
        RekeyToHeadwords(audioentries, synonyms);
    entriesKeyedByScan = audioKeyedByScan = false;
}

NyStrSetT NyWorderT::ReachedWords(const std::string &lowerWord) const {
    // Breadth first, one pass per level: pass n finds the words n steps away, as a pass over the whole
    // closure would, without expanding a word twice.
    NyStrSetT closure{lowerWord};
    std::vector<std::string> frontier{lowerWord};
    std::vector<std::string> found;
    for (int pass = 1; !frontier.empty(); ++pass) {
        found.clear();
        const auto reach = [&](const std::string &w) {
            if (closure.insert(w).second)
                found.push_back(w);
        };
        for (const std::string &w : frontier) {
            for (auto [it, end] = synonyms.equal_range(w); it != end; ++it)
                reach(it->second);
            for (auto [it, end] = isas.equal_range(w); it != end; ++it)
                reach(it->second);
        }
        if (pass == kMaxLookupPasses) {
            for (const std::string &w : found)
                closure.erase(w);
            break;
        }
        frontier.swap(found);
    }
    return closure;
}

bool NyWorderT::FindMatchingEntriesByWord(const std::string &word, NyStrSetT &pictures,
                                          NyStrSetT *sounds) const {
    pictures.clear();
    if (sounds)
        sounds->clear();
    const std::string lower = LowerAscii(word);
    const NyStrSetT reached = ReachedWords(lower);
    // Sorted first, then appended: a parent word reaches thousands of paths, and appending in order
    // costs no search in the growing set.
    std::vector<const std::string *> found;
    for (const std::string &w : reached) {
        for (auto [it, end] = entries.equal_range(w); it != end; ++it)
            found.push_back(&it->second);
    }
    std::sort(found.begin(), found.end(), [](const std::string *a, const std::string *b) { return *a < *b; });
    for (const std::string *path : found)
        pictures.insert(pictures.end(), *path);
    if (sounds && product == NyProduct::Tindrel) {
        // A word's own sounds win over those of the words below it.
        for (auto [it, end] = audioentries.equal_range(lower); it != end; ++it)
            sounds->insert(it->second);
        if (sounds->empty()) {
            for (const std::string &w : reached) {
                for (auto [it, end] = audioentries.equal_range(w); it != end; ++it)
                    sounds->insert(it->second);
            }
        }
    }
    return !pictures.empty();
}

void NyWorderT::PruneWordsWithoutPictures() {
    // One search for all words instead of a lookup per word: a word stays when a word with pictures
    // lies within the lookup's reach, i.e. fewer than kMaxLookupPasses relation steps away. Going
    // backwards from every word with pictures at once finds each word's distance in one pass over
    // the relations; a lookup per word would walk a long cycle of is-a lines once for every word on
    // it.
    std::unordered_map<std::string_view, std::vector<std::string_view>> leadsTo; // target -> sources
    for (const NyStrStrMMapT *relation : {&synonyms, &isas}) {
        for (const auto &[from, to] : *relation)
            leadsTo[to].push_back(from);
    }
    std::unordered_map<std::string_view, int> distance;
    std::vector<std::string_view> frontier;
    // One step per word, not per picture: a word's pairs are adjacent, and a search past them visits
    // a few nodes where walking them would visit every picture's.
    for (auto it = entries.begin(); it != entries.end(); it = entries.upper_bound(it->first)) {
        if (distance.emplace(it->first, 0).second)
            frontier.push_back(it->first);
    }
    std::vector<std::string_view> next;
    for (int steps = 1; steps < kMaxLookupPasses && !frontier.empty(); ++steps) {
        next.clear();
        for (const std::string_view w : frontier) {
            const auto sources = leadsTo.find(w);
            if (sources == leadsTo.end())
                continue;
            for (const std::string_view from : sources->second) {
                if (distance.emplace(from, steps).second)
                    next.push_back(from);
            }
        }
        frontier.swap(next);
    }

    // Erased in place: the kept words (most of them) are neither copied nor reallocated.
    for (auto it = words.begin(); it != words.end();) {
        // Every word with pictures has distance 0. The words are lower-cased when added; the second
        // look-up is only for a word that somehow is not.
        const bool keep = !it->empty() && (distance.count(*it) > 0 || distance.count(LowerAscii(*it)) > 0);
        it = keep ? std::next(it) : words.erase(it);
    }
}

void NyWorderT::PostProcessWords() {
    // Re-key first: a synonym without files of its own then reaches its headword's pictures and stays.
    FixupAllEntriesToHeadwords();
    PruneWordsWithoutPictures();
}

std::string NyWorderT::PickRandomFromSet(NyStrSetT &set, bool remove, const std::string &avoid) {
    if (set.empty())
        return std::string();
    auto chosen = set.begin();
    const int n = static_cast<int>(set.size());
    if (n > 1) {
        // With two or more elements at most one equals avoid, so this ends.
        do {
            chosen = std::next(set.begin(), RandomInRange(0, n - 1));
        } while (!avoid.empty() && *chosen == avoid);
    }
    std::string result = *chosen;
    if (remove)
        set.erase(chosen);
    return result;
}
