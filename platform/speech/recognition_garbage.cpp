#include "platform/speech/recognition_garbage.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>

namespace {

std::vector<std::string> SplitPhones(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> phones;
    for (std::string p; in >> p;)
        phones.push_back(p);
    return phones;
}

} // namespace

const std::vector<std::string> &NyCommonWords() {
    static const std::vector<std::string> words{
    "the", "to", "i", "and", "a", "of", "you", "that", "in", "it", "is", "for", "but", "know", "was", "have",
    "they", "on", "like", "be", "not", "it's", "so", "with", "are", "one", "this", "he", "yeah", "just", "my",
    "we", "as", "what", "if", "do", "at", "or", "don't", "about", "i'm", "all", "think", "there", "would",
    "from", "two", "me", "people", "can", "your", "get", "out", "no", "that's", "said", "up", "more", "when",
    "an", "had", "right", "well", "hundred", "really", "has", "thousand", "will", "oh", "because", "how",
    "time", "them", "she", "been", "by", "some", "who", "their", "his", "were", "now", "then", "go", "good",
    "mean", "than", "going", "her", "see", "could", "much", "other", "you're", "five", "got", "three", "even",
    "too", "only", "want", "did", "him", "something", "very", "where", "here", "way", "which", "nine", "lot",
    "make", "say", "first", "years", "back", "any", "new", "our", "also", "over", "into", "ah", "i've",
    "they're", "year", "thing", "still", "four", "should", "work", "things", "those", "take", "us", "most",
    "didn't", "why", "these", "never", "twenty", "there's", "need", "after", "being", "can't", "okay",
    "little", "down", "kind", "point", "actually", "many", "day", "off", "come", "same", "six", "before",
    "last", "he's", "look", "sure", "eight", "money", "doing", "pretty", "around", "seven", "always", "guess",
    "life", "dollars", "long", "yes", "better", "probably", "every", "we're", "world", "does", "anything",
    "maybe", "school", "great", "find", "doesn't", "though", "made", "big", "feel", "through", "thirty",
    "cause", "game", "old", "put", "use", "different", "stuff", "ten", "home", "may", "might", "used", "am",
    "thought", "while", "best", "since", "man", "love", "own", "getting", "another", "fifty", "few", "bad",
    "give", "part", "percent", "live", "family", "i'll", "tell", "ever", "gonna", "again", "went", "someone",
    "help", "i'd", "keep", "everything", "try", "play", "hard", "done", "enough", "trying", "next", "end",
    "away", "its", "place", "far", "forty", "talk", "ninety", "both", "real", "says", "country", "kids",
    "times", "least", "person", "bit", "such", "million", "high", "exactly", "what's", "isn't", "told",
    "nothing", "friends", "believe", "let", "call", "having", "able", "show", "else", "watch", "ago", "job",
    "nice", "start", "once", "whole", "house", "government", "problem", "looking", "change", "children",
    "each", "without", "days", "found", "true", "saying", "between", "less", "week", "she's", "seen",
    "already", "wouldn't", "makes", "guy", "course", "care", "name", "second", "came", "sixty", "pay",
    "wasn't", "talking", "until", "making", "seems", "eighty", "thanks", "either", "idea", "seventy", "read",
    "yet", "definitely", "team", "working", "city", "mr", "wanted", "left", "remember", "huh", "fact",
    "night", "business", "months", "state", "number", "against", "called", "half", "public", "understand",
    "everyone", "whatever", "er", "almost", "run", "friend", "case", "took", "sometimes", "today", "must",
    "sorry", "god", "important", "wrong", "started", "heard", "haven't", "couple", "minutes", "hi", "set",
    "reason", "question", "system", "together", "car", "games", "women", "war", "hope", "states", "hey",
    "stop", "happened", "thank", "guys", "coming", "sort", "small", "won't", "fun", "hear", "york", "under",
    "let's", "quite", "during", "agree", "free", "wow", "buy", "close", "past", "food", "top", "anyone",
    "hours", "you've", "saw", "side", "news", "kinda", "myself", "cool", "mind", "thinking", "company",
    "deal", "whether", "comes", "happen", "interesting", "looks", "gets", "later", "taking", "young",
    "parents", "phone", "ask", "stay", "matter", "shit", "please", "we've", "united", "especially", "power",
    "health", "area", "american", "rather", "move", "open", "usually", "goes", "line", "fifteen", "sense",
    "using", "men", "wait", "story", "means", "couldn't", "however", "somebody", "fine", "leave", "become",
    "playing", "lost", "level", "water", "living", "full", "often", "head", "funny", "yourself", "instead",
    "group", "college", "zero", "happy", "president", "easy", "ones", "others", "knew", "post", "month",
    "hit", "seem", "supposed", "age", "needs", "room", "experience", "asked", "computer", "support", "turn",
    "outside", "issue", "eat", "given", "movie", "likely", "hand", "aren't", "white", "possible", "face",
    "market", "everybody", "book", "wants", "weeks", "gone", "tried", "certain", "early", "police", "rest",
    "you'll", "future", "taken", "countries", "problems", "cost", "situation", "woman", "chance", "sounds",
    "information", "child", "twelve", "third", "anyway", "type", "mother", "girl", "fuck", "party", "players",
    "bring", "works", "check", "watching", "win", "worked", "basically", "black", "hour", "lives", "eleven",
    "middle", "worth", "hello", "husband", "added", "internet", "security", "based", "cut", "law", "son",
    "running", "control", "married", "soon", "body", "along", "paid", "season", "wife", "spend", "history",
    "fucking", "dog", "single", "learn", "behind", "example", "difficult", "front", "america", "themselves",
    "clear", "huge", "wanna", "shows", "obama", "order", "although", "per", "played", "price", "class",
    "death", "they've", "plan", "human", "jobs", "takes", "father", "local", "south", "felt", "amount",
    "answer", "gave", "within", "music", "absolutely", "across", "schools", "we'll", "longer", "economy",
    "kill", "topic", "knows", "hold", "morning", "pick", "ok", "unless", "late", "pounds", "meet", "video",
    "office", "difference", "major", "town", "happens", "word", "hate", "companies", "needed", "known",
    "moment", "completely", "low", "large", "general", "mine", "enjoy", "killed", "national", "dead",
    "building", "involved", "wish", "totally", "died", "you'd", "walk", "air", "north", "education", "issues",
    "several", "political", "study", "certainly", "according", "places", "mom", "service", "fight",
    "community", "imagine", "hell", "billion", "crazy", "moved", "kid", "heart", "short", "ready", "looked",
    "figure", "sit", "space", "cold", "ways", "lose", "sound", "students", "list", "baby", "gotta", "changed",
    "social", "drive", "street", "alone", "worse", "cannot", "reading", "light", "research", "turned",
    "perhaps", "reality", "they'll", "books", "hot", "current", "break", "spent", "amazing", "words",
    "sports", "energy", "lived", "simply", "boy", "process", "shot", "wonder", "california", "dad", "add",
    "obviously", "similar", "stand", "higher", "feeling", "personal", "iraq", "questions", "listen", "doctor",
    "university", "seeing", "risk", "strong", "average", "near", "decided", "relationship", "older", "die",
    "serious", "build", "daughter", "player", "online", "summer", "expect", "available", "awesome", "inside",
    "military", "media", "fire", "test", "fast", "save", "sex", "report", "hands", "private", "main", "oil",
    "financial", "east", "minimum", "term", "giving", "poor", "favorite", "who's", "expected", "finally",
    "program", "interest", "choice", "red", "continue", "movies", "send", "industry", "brother", "interested",
    "china", "common", "weird", "bought", "rate", "speak", "road", "attack", "itself", "sell", "door", "fall",
    "lol", "entire", "shouldn't", "due", "americans", "ahead", "allowed", "decision", "opinion", "west",
    "brought", "special", "economic", "anymore", "terms", "met", "nobody", "recently", "form", "forward",
    "worry", "de", "court", "starting", "view", "nearly", "telling", "position", "girls", "store",
    "attention", "consider", "football", "miss", "perfect", "site", "sent", "bill", "himself", "points",
    "waiting", "normal", "force", "easier", "trust", "sick", "damn", "film", "tax", "value", "series",
    "result", "worst", "fair", "act", "won", "vote", "action", "mm", "smoking", "stupid", "trade", "except",
    "born", "smoke", "anybody", "eighteen", "wage", "miles", "step", "return", "including", "changes",
    "evidence", "somewhere", "hurt", "members", "lots", "extra", "bank", "beautiful", "field", "share",
    "ground", "biggest", "moving", "asking", "picture", "total", "forget", "race", "edit", "safe", "fourteen",
    "watched", "plus", "ball", "card", "society", "uh", "became", "record", "mostly", "quality", "truth",
    "seriously", "super", "etc", "comment", "expensive", "create", "eyes", "paying", "simple", "global",
    "write", "tough", "travel", "kept", "sign", "follow", "minute", "cat", "thirteen", "blood", "among",
    "fan", "lead", "meant", "data", "cases", "europe", "period", "increase", "trouble", "growing", "above",
    "sitting", "international", "calling", "putting", "offer", "weather", "british", "rules", "drink",
    "damage", "message", "size", "parts", "access", "personally", "technology", "glad", "seemed", "effect",
    "land", "families", "paper", "allow", "hospital", "english", "sixteen", "key", "quickly", "population",
    "willing", "opportunity", "happening", "art", "cancer", "date", "credit", "gotten", "sad", "depends",
    "reasons", "luck", "realize", "areas", "none", "project", "recent", "pass", "account", "beginning",
    "weight", "policy", "sleep", "role", "further", "provide", "sir", "gives", "weren't", "lower", "board",
    "compared", "particular", "numbers", "feet", "built", "focus", "cars", "piece", "drop", "round", "bush",
    "ended", "drug", "yep", "washington", "fear", "talked", "final", "calls", "green",
    };
    return words;
}

std::vector<std::string> NySelectGarbageWords(const std::vector<std::string> &common,
                                              const std::vector<std::string> &heardTokens,
                                              const std::function<std::string(const std::string &)> &phonesOf,
                                              std::size_t count) {
    // Every common word's phones, and its one-edit neighbourhood as text keys: "=" the phones, "D" the
    // phones less one, "S" the phones with one of them a wildcard. A heard token's phones then find
    // the common words within one edit in a few look-ups, so a grammar of 100,000 words costs a pass
    // over its tokens instead of a comparison of every token with every common word.
    std::vector<std::vector<std::string>> phonesOfCommon(common.size());
    std::unordered_map<std::string, std::vector<std::size_t>> byKey;
    const auto join = [](const std::vector<std::string> &phones, std::size_t skip, bool wildcard, char tag) {
        std::string key(1, tag);
        for (std::size_t i = 0; i < phones.size(); ++i) {
            if (i == skip && !wildcard)
                continue;
            key += ' ';
            key += i == skip ? std::string("*") : phones[i];
        }
        return key;
    };
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    for (std::size_t c = 0; c < common.size(); ++c) {
        phonesOfCommon[c] = SplitPhones(phonesOf(common[c]));
        const std::vector<std::string> &phones = phonesOfCommon[c];
        if (phones.empty())
            continue;
        byKey[join(phones, kNone, false, '=')].push_back(c);
        for (std::size_t i = 0; i < phones.size(); ++i) {
            byKey[join(phones, i, false, 'D')].push_back(c);
            byKey[join(phones, i, true, 'S')].push_back(c);
        }
    }
    std::vector<bool> alike(common.size(), false);
    const auto mark = [&](const std::string &key) {
        const auto found = byKey.find(key);
        if (found != byKey.end())
            for (const std::size_t c : found->second)
                alike[c] = true;
    };
    const std::unordered_set<std::string> heard(heardTokens.begin(), heardTokens.end());
    for (const std::string &token : heard) {
        const std::vector<std::string> phones = SplitPhones(phonesOf(token));
        if (phones.empty())
            continue;
        mark(join(phones, kNone, false, '=')); // the same phones
        mark(join(phones, kNone, false, 'D')); // a common word with one phone more
        for (std::size_t i = 0; i < phones.size(); ++i) {
            mark(join(phones, i, false, '=')); // a common word with one phone less
            mark(join(phones, i, true, 'S'));  // one phone changed
        }
    }
    std::vector<std::string> garbage;
    for (std::size_t c = 0; c < common.size() && garbage.size() < count; ++c) {
        if (!heard.count(common[c]) && !phonesOfCommon[c].empty() && !alike[c])
            garbage.push_back(common[c]);
    }
    return garbage;
}
