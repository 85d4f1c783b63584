// Speed of loading the word index from a large media folder, and of word lookups.
//
//   catalogue_bench --make-tree=DIR   writes the 100,000-file test tree into DIR (once)
//   catalogue_bench --scan-once=DIR   one load (Clear, ScanBookDirectory, PostProcessWords); for hyperfine
//   catalogue_bench --tree=DIR [Google Benchmark flags]
//                                     the benchmarks below on that tree
// bench/scan_vs_find.sh runs all three and times `find` on the same tree.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "catalogue/nyworder.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFileCount = 100000;
constexpr int kTopics = 20;
constexpr int kSetsPerTopic = 10;
constexpr int kVocabulary = 3000;

std::string g_tree;

std::string Word(int i) {
    static const char *const kSyllables[] = {"ba", "ko", "mi", "ru", "te", "sa", "no", "li",
                                             "pe", "zu", "da", "fi", "go", "ha", "je"};
    const int n = 15;
    i %= kVocabulary;
    return std::string(kSyllables[i % n]) + kSyllables[(i / n) % n] + kSyllables[(i / (n * n)) % n];
}

std::string Topic(int t) {
    return "topic" + std::to_string(t);
}

void WriteFile(const std::string &path, const std::string &content) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        perror(path.c_str());
        std::exit(1);
    }
    if (!content.empty() && write(fd, content.data(), content.size()) < 0)
        perror(path.c_str());
    close(fd);
}

// Folders topicN/setM and topicN/setM/{a,b}; a Junk folder and hidden files the scan must skip.
// 60% pictures, 15% sounds, 25% other files; directive files with synonyms and is-a lines.
void MakeTree(const std::string &root) {
    std::vector<std::string> folders;
    for (int t = 0; t < kTopics; ++t) {
        for (int s = 0; s < kSetsPerTopic; ++s) {
            const std::string set = root + "/" + Topic(t) + "/set" + std::to_string(s);
            folders.push_back(set);
            folders.push_back(set + "/a");
            folders.push_back(set + "/b");
        }
    }
    folders.push_back(root + "/Junk");
    for (const std::string &f : folders)
        fs::create_directories(f);

    int written = 0;
    // Directive files: one per topic and one per set.
    std::string all = "@ISAS\nthing|";
    for (int t = 0; t < kTopics; ++t) {
        if (t)
            all += ',';
        all += Topic(t);
        std::string text = "@SYNONYMS\n";
        for (int k = 0; k < 30; ++k) {
            const int w = t * 150 + k * 5;
            text += Word(w) + "|" + Word(w + 1) + "," + Word(w + 2) + "\n";
        }
        text += "@ISAS\n" + Topic(t) + "|";
        for (int k = 0; k < 150; ++k) {
            if (k)
                text += ',';
            text += Word(t * 150 + k);
        }
        WriteFile(root + "/" + Topic(t) + "/" + Topic(t) + ".ksdirective", text + "\n");
        ++written;
        for (int s = 0; s < kSetsPerTopic; ++s) {
            const int w = t * 150 + s * 15;
            WriteFile(root + "/" + Topic(t) + "/set" + std::to_string(s) + "/Set.KSDirective",
                      "@SYNONYMS\n" + Word(w + 3) + "|" + Word(w + 4) + "\n@ISAS\n" + Word(w) + "|" +
                          Word(w + 5) + "," + Word(w + 6) + "\n");
            ++written;
        }
    }
    WriteFile(root + "/all.ksdirective", all + "\n");
    ++written;

    static const char *const kPictures[] = {".jpg", ".png", ".gif", ".jpeg", ".JPG", ".Png"};
    static const char *const kSounds[] = {".wav", ".ogg", ".mp3"};
    static const char *const kOthers[] = {".txt", ".pdf", ".dat", ".xml", ".bmp"};
    const int remaining = kFileCount - written;
    int made = 0;
    for (size_t f = 0; f < folders.size(); ++f) {
        const int share = static_cast<int>((static_cast<long>(remaining) * static_cast<long>(f + 1)) /
                                           static_cast<long>(folders.size())) -
                          made;
        for (int k = 0; k < share; ++k, ++made) {
            const int i = made;
            // Words cluster by topic, as a parent's folders do, and a word has a few files in a row
            // (cat_1.jpg, cat_2.png, cat_3.wav ...).
            const int topic = static_cast<int>(f / (kSetsPerTopic * 3)) % kTopics;
            const std::string word = Word(topic * 150 + ((i / 5) * 7919) % 150);
            std::string name;
            const int kind = i % 20;
            if (kind < 12)
                name = word + "_" + std::to_string(i) + kPictures[i % 6];
            else if (kind < 15)
                name = word + "_" + std::to_string(i) + kSounds[i % 3];
            else if (kind < 19)
                name = "notes_" + std::to_string(i) + kOthers[i % 5];
            else // every other one hidden
                name = std::string(i % 40 == 19 ? "." : "") + word + "_" + std::to_string(i) + ".jpg";
            WriteFile(folders[f] + "/" + name, "");
        }
    }
    std::printf("made %d files in %zu folders under %s\n", made + written, folders.size() + kTopics + 1,
                root.c_str());
}

void LoadIndex(NyWorderT &worder) {
    worder.Clear();
    worder.ScanBookDirectory(g_tree);
    worder.PostProcessWords();
}

void BM_ScanAndPostProcess(benchmark::State &state) {
    NyWorderT worder;
    for (auto _ : state) {
        LoadIndex(worder);
        benchmark::DoNotOptimize(worder.GetWordCount());
    }
    state.counters["words"] = worder.GetWordCount();
    state.counters["pictures"] = static_cast<double>(worder.GetEntries().size());
}
BENCHMARK(BM_ScanAndPostProcess)->Unit(benchmark::kMillisecond);

// The walk alone, through a plain catalogue with the word index's masks: it keeps an entry per file and
// its duplicate check is on, as after construction.
void BM_WalkOnly(benchmark::State &state) {
    NyConfigEntryManager catalogue;
    catalogue.SetFolders(g_tree);
    catalogue.SetScanOptions("*.ksdirective|*.jpg|*.png|*.jpeg|*.gif|*.wav|*.ogg|*.mp3", false, true);
    for (auto _ : state) {
        catalogue.Rescan();
        benchmark::DoNotOptimize(catalogue.GetCount());
    }
    state.counters["entries"] = catalogue.GetCount();
}
BENCHMARK(BM_WalkOnly)->Unit(benchmark::kMillisecond);

void Lookup(benchmark::State &state, const std::string &word) {
    static NyWorderT worder;
    static bool loaded = false;
    if (!loaded) {
        LoadIndex(worder);
        loaded = true;
    }
    NyStrSetT pictures;
    NyStrSetT sounds;
    for (auto _ : state) {
        worder.FindMatchingEntriesByWord(word, pictures, &sounds);
        benchmark::DoNotOptimize(pictures.size());
    }
    state.counters["pictures"] = static_cast<double>(pictures.size());
}

void BM_LookupWord(benchmark::State &state) {
    Lookup(state, Word(7));
}
BENCHMARK(BM_LookupWord)->Unit(benchmark::kMicrosecond);

void BM_LookupSynonym(benchmark::State &state) {
    Lookup(state, Word(1));
}
BENCHMARK(BM_LookupSynonym)->Unit(benchmark::kMicrosecond);

void BM_LookupTopic(benchmark::State &state) {
    Lookup(state, Topic(3));
}
BENCHMARK(BM_LookupTopic)->Unit(benchmark::kMicrosecond);

// "thing" is above every topic: every picture of the tree.
void BM_LookupEverything(benchmark::State &state) {
    Lookup(state, "thing");
}
BENCHMARK(BM_LookupEverything)->Unit(benchmark::kMicrosecond);

bool TakeFlag(int &argc, char **argv, const std::string &name, std::string &value) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(name + "=", 0) == 0) {
            value = arg.substr(name.size() + 1);
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    std::string dir;
    if (TakeFlag(argc, argv, "--make-tree", dir)) {
        MakeTree(dir);
        return 0;
    }
    if (TakeFlag(argc, argv, "--scan-once", dir)) {
        g_tree = dir;
        NyWorderT worder;
        LoadIndex(worder);
        std::printf("%d words, %zu pictures\n", worder.GetWordCount(), worder.GetEntries().size());
        return 0;
    }
    if (!TakeFlag(argc, argv, "--tree", g_tree)) {
        std::fprintf(stderr, "usage: %s --make-tree=DIR | --scan-once=DIR | --tree=DIR [benchmark flags]\n",
                     argv[0]);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
