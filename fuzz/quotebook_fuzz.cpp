// Quote books on arbitrary bytes: a quote file or, when the first byte is odd, a WikiQuotes
// collection, read as the program reads it (header scan, count, full read), its quotes taken, and
// exported in both forms. The bytes go through a file, as the readers take paths.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "catalogue/bookstore.h"

namespace {

std::string Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/fuzz-books-XXXXXX";
        const char *made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const std::string path = Folder() + (data[0] & 1 ? "/book.xwqs" : "/book.txt");
    if (FILE *f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    BookStore scan;
    scan.LoadBookFile(path, BookRead::HeaderScan);
    BookStore count;
    count.LoadBookFile(path, BookRead::Count);
    BookStore book;
    book.LoadBookFile(path, BookRead::Full);
    const int n = book.GetQuoteCount();
    for (int i = 0; i < n && i < 64; ++i)
        book.GetQuote(i);
    book.ExportToFile(Folder() + "/single.txt", false, "");
    book.ExportToFile(Folder() + "/multi.txt", true, "%");
    return 0;
}
