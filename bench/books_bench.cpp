// Start-up cost of the quote books against plain reading: a books folder of 200 books holding 100,000
// quotes in all is rescanned the way the program starts (header scan of every book, then the enabled
// books read in full, counted, and their picture folders walked), and timed against `cat` reading the
// same files, in the same run with a warm page cache. Then the cost of one random quote.
//
// Usage: books_bench [runs] [xwqs-books]   (runs defaults to 15; xwqs-books, how many of the 200 books
// are WikiQuotes collections, to 0)
//        books_bench memory KIND MB          the memory of one book of about MB megabytes read in full:
// the peak while it is read and what stays while it is loaded, against its size. KIND: lines (80-byte
// quotes, one a line), tiny-lines (a one-letter quote a line), blocks (two-line quotes between "%"
// lines), collection (a WikiQuotes collection as saved, quotes with a source), one-text (a collection
// of one long text full of entities), empty-elements (a collection of nothing but empty elements).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "catalogue/nybookmanager.h"
#include "foundation/nyrandom.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kBooks = 200;
constexpr int kQuotesPerBook = 500;

std::string QuoteText(int book, int i) {
    // 40 to 120 bytes, like real sayings.
    std::string text = "Book " + std::to_string(book) + ", saying " + std::to_string(i) + ": ";
    const int words = 4 + (book * 7 + i * 13) % 16;
    for (int w = 0; w < words; ++w)
        text += (w % 3 == 0) ? "patience " : (w % 3 == 1) ? "garden " : "lantern ";
    text.pop_back();
    return text + ".";
}

// One book in four is in block layout, one in ten lies in a sub-folder with three pictures beside it.
std::vector<std::string> MakeBooks(const fs::path &root, int xwqsBooks) {
    std::vector<std::string> files;
    for (int b = 0; b < kBooks; ++b) {
        fs::path folder = root;
        if (b % 10 == 0) {
            folder /= "topic" + std::to_string(b);
            fs::create_directories(folder);
            for (int p = 0; p < 3; ++p)
                std::ofstream(folder / ("picture" + std::to_string(p) + ".jpg")) << "";
        }
        const bool xwqs = b < xwqsBooks;
        const fs::path file = folder / ("book" + std::to_string(b) + (xwqs ? ".xwqs" : ".txt"));
        std::ofstream out(file, std::ios::binary);
        if (xwqs) {
            out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ArrayOfQuotePage><QuotePage><Items>\n";
            for (int i = 0; i < kQuotesPerBook; ++i)
                out << "<SelectableQuote><Text>" << QuoteText(b, i) << "</Text></SelectableQuote>\n";
            out << "</Items></QuotePage></ArrayOfQuotePage>\n";
        } else {
            out << "HvQuoteFile|Book " << b << "|A generated book|link|https://example.org/\r\n";
            out << "// generated for the benchmark\r\n";
            const bool blocks = b % 4 == 1;
            for (int i = 0; i < kQuotesPerBook; ++i) {
                const std::string q = QuoteText(b, i);
                if (blocks) {
                    const size_t cut = q.find(':');
                    out << q.substr(0, cut + 1) << "\r\n" << q.substr(cut + 2) << "\r\n%\r\n";
                } else {
                    out << q << "\r\n";
                }
            }
        }
        files.push_back(file.string());
    }
    return files;
}

double CatSeconds(const std::vector<std::string> &files) {
    std::vector<char *> argv;
    std::string cat = "cat";
    argv.push_back(cat.data());
    std::vector<std::string> copies = files;
    for (std::string &f : copies)
        argv.push_back(f.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run cat\n");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = Clock::now();
    posix_spawn_file_actions_destroy(&actions);
    return std::chrono::duration<double>(end - start).count();
}

// A whole number from a "Key:   123 kB" line of /proc/self/status, in megabytes.
double StatusMegabytes(const char *key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.starts_with(prefix))
            return std::atof(line.c_str() + prefix.size()) / 1024.0;
    return 0;
}

// Written piece by piece, so that making the book does not raise the peak measured after it.
void WriteBookOfKind(const std::string &kind, const fs::path &file, size_t bytes) {
    std::ofstream out(file, std::ios::binary);
    size_t written = 0;
    auto put = [&](const std::string &piece) {
        out << piece;
        written += piece.size();
    };
    const bool xml = kind == "collection" || kind == "one-text" || kind == "empty-elements";
    if (xml)
        put("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ArrayOfQuotePage>\n  <QuotePage>\n"
            "    <Title>Generated</Title>\n    <Selected>true</Selected>\n    <Items>\n");
    if (kind == "one-text")
        put("      <SelectableQuote>\n        <Text>");
    for (int i = 0; written < bytes; ++i) {
        if (kind == "lines")
            put(QuoteText(1, i) + "\r\n");
        else if (kind == "tiny-lines")
            put("a\n");
        else if (kind == "blocks") {
            const std::string q = QuoteText(2, i);
            const size_t cut = q.find(':');
            put(q.substr(0, cut + 1) + "\r\n" + q.substr(cut + 2) + "\r\n%\r\n");
        } else if (kind == "collection")
            put("      <SelectableQuote>\n        <Selected>true</Selected>\n        <Text>" +
                QuoteText(3, i) + "</Text>\n        <AdditionalInformation>Someone, " +
                std::to_string(1800 + i % 200) + "</AdditionalInformation>\n      </SelectableQuote>\n");
        else if (kind == "one-text")
            put("&amp;quot;word&amp;quot; &lt;br/&gt;");
        else if (kind == "empty-elements")
            put("<a/>");
        else {
            std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
            std::exit(2);
        }
    }
    if (kind == "one-text")
        put("</Text>\n      </SelectableQuote>\n");
    if (xml)
        put("    </Items>\n  </QuotePage>\n</ArrayOfQuotePage>\n");
}

int MemoryOfOneBook(const std::string &kind, double megabytes) {
    std::string templ = (fs::temp_directory_path() / "books-memory-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        return 1;
    const bool xml = kind == "collection" || kind == "one-text" || kind == "empty-elements";
    const fs::path file = fs::path(templ) / (xml ? "book.xwqs" : "book.txt");
    WriteBookOfKind(kind, file, static_cast<size_t>(megabytes * 1024 * 1024));
    const double size = static_cast<double>(fs::file_size(file)) / (1024 * 1024);
    // Writing 5 to clear_refs starts the peak (VmHWM) afresh from the memory in use now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = StatusMegabytes("VmRSS");
    int quotes = 0;
    double kept = 0;
    std::string description;
    {
        BookStore store;
        const auto start = Clock::now();
        store.LoadBookFile(file.string(), BookRead::Full);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        quotes = store.GetQuoteCount();
        kept = StatusMegabytes("VmRSS") - before;
        description = store.IsLoaded() ? "loaded" : store.GetDescription();
        std::printf("%-15s file %7.1f MB  read %6.2f s  quotes %8d  peak %7.1f MB (%.1f x)  kept %7.1f MB "
                    "(%.1f x)  %s\n",
                    kind.c_str(), size, seconds, quotes, StatusMegabytes("VmHWM") - before,
                    (StatusMegabytes("VmHWM") - before) / size, kept, kept / size, description.c_str());
    }
    fs::remove_all(templ);
    return 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 3 && std::string(argv[1]) == "memory")
        return MemoryOfOneBook(argv[2], std::atof(argv[3]));
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const int xwqsBooks = argc > 2 ? std::clamp(std::atoi(argv[2]), 0, kBooks) : 0;
    std::string templ = (fs::temp_directory_path() / "books-bench-XXXXXX").string();
    if (!mkdtemp(templ.data()))
        return 1;
    const fs::path root = fs::path(templ) / "SolMedia" / "Books";
    fs::create_directories(root);
    const std::vector<std::string> files = MakeBooks(root, xwqsBooks);
    uintmax_t bytes = 0;
    for (const std::string &f : files)
        bytes += fs::file_size(f);

    std::vector<double> catTimes, startTimes;
    int total = 0;
    NyBookManager manager(NyProduct::Solvane);
    // Warm the page cache once, then alternate, so both see the same cache.
    CatSeconds(files);
    for (int r = 0; r < runs; ++r) {
        catTimes.push_back(CatSeconds(files));
        NyBookManager fresh(NyProduct::Solvane);
        const auto start = Clock::now();
        fresh.SetBaseFolder((fs::path(templ) / "SolMedia").string());
        fresh.SetFolders("Books");
        fresh.RescanBooks();
        startTimes.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        total = fresh.GetTotalQuotes();
    }
    // Where the time goes: RescanBooks's steps one by one, medians over the same number of runs.
    std::vector<double> scanTimes, loadTimes, pictureTimes;
    for (int r = 0; r < runs; ++r) {
        NyBookManager steps(NyProduct::Solvane);
        steps.SetBaseFolder((fs::path(templ) / "SolMedia").string());
        steps.SetFolders("Books");
        const auto t0 = Clock::now();
        steps.SetScanOptions(kBookFileMasks, false, true);
        steps.ResolveBookFolder();
        steps.DeleteAllEntries();
        steps.Rescan();
        const auto t1 = Clock::now();
        steps.UpdateEnabledBooks();
        steps.LoadEnabledBooks(true);
        steps.CountQuotes();
        const auto t2 = Clock::now();
        steps.ScanAllBookImages();
        steps.WaitForBookImages();
        const auto t3 = Clock::now();
        scanTimes.push_back(std::chrono::duration<double>(t1 - t0).count());
        loadTimes.push_back(std::chrono::duration<double>(t2 - t1).count());
        pictureTimes.push_back(std::chrono::duration<double>(t3 - t2).count());
    }

    manager.SetBaseFolder((fs::path(templ) / "SolMedia").string());
    manager.SetFolders("Books");
    manager.RescanBooks();

    RandomSeed(42);
    const int picks = 200000;
    size_t sink = 0;
    std::vector<double> pickTimes;
    pickTimes.reserve(picks);
    for (int i = 0; i < picks; ++i) {
        const auto one = Clock::now();
        BookStore *store = nullptr;
        ConfigEntryBook *entry = nullptr;
        sink += manager.PickRandomQuote(store, entry).size();
        pickTimes.push_back(std::chrono::duration<double>(Clock::now() - one).count());
    }
    std::sort(pickTimes.begin(), pickTimes.end());
    auto percentile = [&](double p) { return pickTimes[static_cast<size_t>(p * (picks - 1))] * 1e6; };

    const double cat = Median(catTimes), startup = Median(startTimes);
    std::printf("books %d (%d WikiQuotes), quotes %d, %.1f MB, runs %d\n", kBooks, xwqsBooks, total,
                bytes / 1e6, runs);
    std::printf("cat of the book files   median %7.2f ms\n", cat * 1e3);
    std::printf("books start-up (rescan) median %7.2f ms  (%.2f x cat)\n", startup * 1e3, startup / cat);
    std::printf("  walk + header scans   median %7.2f ms\n", Median(scanTimes) * 1e3);
    std::printf("  full reads + count    median %7.2f ms\n", Median(loadTimes) * 1e3);
    std::printf("  book picture folders  median %7.2f ms\n", Median(pictureTimes) * 1e3);
    std::printf("random quote            median %7.2f us  99%% %.2f us  99.9%% %.2f us  (%zu)\n",
                percentile(0.5), percentile(0.99), percentile(0.999), sink % 10);
    fs::remove_all(templ);
    return 0;
}
