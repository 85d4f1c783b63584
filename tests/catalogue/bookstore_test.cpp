#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "catalogue/bookstore.h"
#include "catalogue/quotetext.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::SandBoxDir;

std::vector<std::string> AllQuotes(BookStore &store) {
    std::vector<std::string> quotes;
    const int n = store.GetQuoteCount();
    for (int i = 0; i < n; ++i)
        quotes.push_back(store.GetQuote(i));
    return quotes;
}

std::string JoinLines(const std::vector<std::string> &lines, const std::string &eol, bool finalBreak) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || finalBreak)
            text += eol;
    }
    return text;
}

// ---------------------------------------------------------------------------------------------------------
// The file format: every row is read with LF and with CR LF line ends.

struct FormatCase {
    FormatCase(const char *n, std::vector<std::string> l, std::vector<std::string> q,
               std::string book = "book.txt", std::string desc = "No meta info found in this quote file.",
               std::string w = "", bool brk = true)
        : name(n), lines(std::move(l)), quotes(std::move(q)), bookName(std::move(book)),
          description(std::move(desc)), web(std::move(w)), finalBreak(brk) {}
    const char *name;
    std::vector<std::string> lines;
    std::vector<std::string> quotes; // "<path>" stands for the file's path
    std::string bookName;
    std::string description;
    std::string web;
    bool finalBreak;
};

const std::vector<FormatCase> kFormatCases = {
    {"HeaderCommentThreeQuotes",
     {"HvQuoteFile|Proverbs", "// c", "A", "B", "C"},
     {"A", "B", "C"},
     "Proverbs",
     ""},
    {"AllHeaderFields", {"Mirelquote|N|D|L|W", "Q"}, {"Q"}, "N", "D", "W"},
    {"HeaderFieldsTrimmedAndQuoted", {"HvQuoteFile | \"a|b\" |  desc ", "Q"}, {"Q"}, "\"a|b\"", "desc"},
    {"KeywordMayRunOn", {"HvQuoteFileV2|Named", "Q"}, {"Q"}, "Named", ""},
    {"NoHeaderKeepsFileName", {"A"}, {"A"}},
    {"EmptyLinesIgnoredOneALine", {"A", "", "", "B"}, {"A", "B"}},
    {"BlanksKeptVerbatim", {"  lead and trail  "}, {"  lead and trail  "}},
    {"EscapesKeptAsWritten", {R"(a\nb\tc\\d)"}, {R"(a\nb\tc\\d)"}},
    {"HeaderAfterQuoteIsAQuote", {"Q1", "HvQuoteFile|X"}, {"Q1", "HvQuoteFile|X"}},
    {"EmptyFile", {}, {"No quotes found in file <path>."}},
    {"HeaderAndCommentsOnly",
     {"HvQuoteFile|H", "// one", "// two"},
     {"No quotes found in file <path>."},
     "H",
     ""},
    {"NoFinalLineBreak",
     {"first", "last one"},
     {"first", "last one"},
     "book.txt",
     "No meta info found in this quote file.",
     "",
     false},
    {"PercentWithBlankIsNoSeparator", {"% ", "x"}, {"% ", "x"}},
    // Blocks.
    {"BlocksJoinWithSpace", {"A", "B", "%", "C", "%"}, {"A B", "C"}},
    {"DoublePercentAndLastAtEnd", {"A", "%%", "B"}, {"A", "B"}},
    {"LateSeparatorRereadsFromStart", {"A", "B", "C", "%"}, {"A B C"}},
    {"LeadingBlankStartsLine", {"First", "  second", "Third", "%"}, {R"(First\n  second Third)"}},
    {"LeadingTabStartsLine", {"First", "\tsecond", "%"}, {"First\\n\tsecond"}},
    {"EmptyLineIsBreak", {"Hello", "", "World", "%"}, {R"(Hello\nWorld)"}},
    {"BlankLineIsBreak", {"Hello", "   ", "World", "%"}, {R"(Hello\nWorld)"}},
    {"BackslashNLine", {"a", R"(\n)", "b", "%"}, {R"(a\nb)"}},
    {"TrailingBlanksTrimmed", {"A  ", "B\t", "%"}, {"A B"}},
    {"LeadingEmptyLinesIgnored", {"", "", "A", "%"}, {"A"}},
    {"EmptyBlocksNotCounted", {"%", "", "%", "  ", "%", "A"}, {"A"}},
    {"PercentWithBlankJoined", {"a", "% ", "%"}, {"a %"}},
    {"CommentInsideBlock", {"A", "// c", "B", "%"}, {"A B"}},
    {"HeaderBeforeFirstBlockEnds", {"A", "HvQuoteFile|N|D", "%", "C"}, {"A", "C"}, "N", "D"},
    {"HeaderAfterFirstBlockIsText", {"A", "%", "HvQuoteFile|N", "%"}, {"A", "HvQuoteFile|N"}},
    {"EmptyBlockFile", {"%", "%%"}, {"No quotes found in file <path>."}},
};

struct FormatRow {
    FormatCase format;
    bool crlf;
};

std::vector<FormatRow> FormatRows() {
    std::vector<FormatRow> rows;
    for (const FormatCase &c : kFormatCases)
        for (bool crlf : {false, true})
            rows.push_back({c, crlf});
    return rows;
}

class QuoteFileFormat : public ::testing::TestWithParam<FormatRow> {};

TEST_P(QuoteFileFormat, ReadsQuotesAndHeader) {
    const FormatCase &c = GetParam().format;
    SandBoxDir dir;
    const std::string path =
        dir.WriteFile("book.txt", JoinLines(c.lines, GetParam().crlf ? "\r\n" : "\n", c.finalBreak));
    std::vector<std::string> expected = c.quotes;
    for (std::string &q : expected)
        if (q == "No quotes found in file <path>.")
            q = "No quotes found in file " + path + ".";

    BookStore store;
    ASSERT_TRUE(store.LoadBookFile(path, BookRead::Full));
    EXPECT_TRUE(store.IsLoaded());
    EXPECT_EQ(AllQuotes(store), expected);
    EXPECT_EQ(store.GetName(), c.bookName);
    EXPECT_EQ(store.GetDescription(), c.description);
    EXPECT_EQ(store.GetWebAddress(), c.web);
    EXPECT_EQ(store.GetPath(), path);

    // The count read agrees with the full read and keeps nothing.
    BookStore counted;
    ASSERT_TRUE(counted.LoadBookFile(path, BookRead::Count));
    EXPECT_FALSE(counted.IsLoaded());
    EXPECT_EQ(
        counted.KnownQuoteCount(),
        static_cast<int>(c.quotes.size() == 1 && c.quotes[0].starts_with("No quotes") ? 0 : c.quotes.size()));

    // The header scan finds the same header and leaves the count to be read on demand.
    BookStore scanned;
    ASSERT_TRUE(scanned.LoadBookFile(path, BookRead::HeaderScan));
    EXPECT_FALSE(scanned.IsLoaded());
    EXPECT_EQ(scanned.KnownQuoteCount(), -1);
    EXPECT_EQ(scanned.GetName(), c.bookName);
    EXPECT_EQ(scanned.GetDescription(), c.description);
    EXPECT_EQ(scanned.GetQuoteCount(), counted.KnownQuoteCount());
    EXPECT_FALSE(scanned.IsLoaded());
}

INSTANTIATE_TEST_SUITE_P(Table, QuoteFileFormat, ::testing::ValuesIn(FormatRows()),
                         [](const ::testing::TestParamInfo<FormatRow> &info) {
                             return std::string(info.param.format.name) + (info.param.crlf ? "_CRLF" : "_LF");
                         });

// ---------------------------------------------------------------------------------------------------------
// Encodings.

struct EncodingCase {
    const char *name;
    std::string bytes;
    std::string quote; // UTF-8
    BookStore::Encoding encoding;
};

class QuoteFileEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(QuoteFileEncoding, ReadAsUtf8OrWindows1252) {
    SandBoxDir dir;
    const std::string path = dir.WriteFile("enc.txt", GetParam().bytes);
    BookStore store;
    ASSERT_TRUE(store.LoadBookFile(path, BookRead::Full));
    EXPECT_EQ(AllQuotes(store), std::vector<std::string>{GetParam().quote});
    EXPECT_EQ(store.GetEncoding(), GetParam().encoding);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuoteFileEncoding,
    ::testing::Values(
        EncodingCase{"Utf8", "Caf\xC3\xA9 \xE2\x80\x9Cx\xE2\x80\x9D \xD0\xB4\n",
                     "Caf\xC3\xA9 \xE2\x80\x9Cx\xE2\x80\x9D \xD0\xB4", BookStore::Encoding::Utf8},
        EncodingCase{"Utf8WithBom", "\xEF\xBB\xBF\xC3\x96l\n", "\xC3\x96l", BookStore::Encoding::Utf8},
        EncodingCase{"Windows1252", "Caf\xE9 \x93x\x94 \x85\r\n",
                     "Caf\xC3\xA9 \xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\xA6", BookStore::Encoding::Windows1252}),
    [](const ::testing::TestParamInfo<EncodingCase> &info) { return std::string(info.param.name); });

// A fortune file of the kind Debian ships, underlining by backspace overstrike: the quote is kept as
// written (an export gives the same bytes back) and shown as its letters.
TEST(FortuneFile, OverstruckQuoteIsShownAsItsLetters) {
    SandBoxDir dir;
    const std::string underlined = "_\bn_\be_\bv_\be_\br";
    const std::string path =
        dir.WriteFile("kids", "Q:\tWhat do you call a bold rabbit?\n\tA: A b\bbu\bun\bnn\bny.\n%\n"
                              "You will " + underlined + " be lonely.\n%\n");
    BookStore store;
    ASSERT_TRUE(store.LoadBookFile(path, BookRead::Full));
    const std::vector<std::string> quotes = AllQuotes(store);
    ASSERT_EQ(quotes.size(), 2u);
    EXPECT_EQ(quotes[1], "You will " + underlined + " be lonely.");
    EXPECT_EQ(UnescapeQuoteText(quotes[0]), "Q:\tWhat do you call a bold rabbit?\r\n\tA: A bunny.");
    EXPECT_EQ(UnescapeQuoteText(quotes[1]), "You will never be lonely.");
}

// ---------------------------------------------------------------------------------------------------------
// Files that are no books.

TEST(QuoteFileFaults, MissingFileIsReportedAndAnswersTheLoadText) {
    SandBoxDir dir;
    BookStore store;
    EXPECT_FALSE(store.LoadBookFile(dir / "missing.txt", BookRead::Full));
    EXPECT_EQ(store.GetName(), "missing.txt");
    EXPECT_EQ(store.GetPath(), "");
    EXPECT_EQ(store.GetQuoteCount(), 0);
    EXPECT_EQ(store.GetQuote(3), "quotes could not be loaded (#3).");
    EXPECT_NE(store.GetDescription().find("could not be read"), std::string::npos);
}

TEST(QuoteFileFaults, BinaryFileIsNoBook) {
    SandBoxDir dir;
    std::string bytes = "\x89PNG\r\n\x1A\n";
    bytes += std::string(4, '\0') + "IHDR";
    const std::string path = dir.WriteFile("picture.txt", bytes);
    for (BookRead mode : {BookRead::HeaderScan, BookRead::Full}) {
        BookStore store;
        EXPECT_FALSE(store.LoadBookFile(path, mode));
        EXPECT_EQ(store.GetQuoteCount(), 0);
        EXPECT_EQ(store.GetQuote(0), "quotes could not be loaded (#0).");
        EXPECT_EQ(store.GetDescription(), "This file is not a text quote file (it holds binary data).");
    }
}

// A FIFO would block a plain read until something writes to it: the book is refused at once instead.
TEST(QuoteFileFaults, FifoIsRefusedWithoutWaiting) {
    SandBoxDir dir;
    for (const char *name : {"pipe.txt", "pipe.xwqs"}) {
        const std::string path = dir / name;
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        for (BookRead mode : {BookRead::Count, BookRead::Full}) {
            BookStore store;
            EXPECT_FALSE(store.LoadBookFile(path, mode)) << name;
            EXPECT_FALSE(store.IsLoaded());
            EXPECT_EQ(store.GetQuote(0), "quotes could not be loaded (#0).");
        }
    }
}

// A file of the given size without writing its bytes (a sparse file of zero bytes).
std::string SparseFile(const SandBoxDir &dir, const std::string &name, off_t size) {
    const std::string path = dir.WriteFile(name, "");
    EXPECT_EQ(::truncate(path.c_str(), size), 0);
    return path;
}

struct OversizeCase {
    const char *name;
    const char *file;
    off_t size;
    std::string description;
};

void PrintTo(const OversizeCase &c, std::ostream *os) {
    *os << c.name;
}

class OversizedBook : public ::testing::TestWithParam<OversizeCase> {};

// Over the size limit a book is not read at all, whatever the use: its size and the reason are its
// description, and it has no quote to show.
TEST_P(OversizedBook, IsNotReadAndSaysWhy) {
    const OversizeCase &c = GetParam();
    SandBoxDir dir;
    const std::string path = SparseFile(dir, c.file, c.size);
    for (BookRead mode : {BookRead::HeaderScan, BookRead::Full}) {
        BookStore store;
        EXPECT_FALSE(store.LoadBookFile(path, mode));
        EXPECT_FALSE(store.IsLoaded());
        EXPECT_EQ(store.GetDescription(), c.description);
        EXPECT_EQ(store.GetQuote(0), "quotes could not be loaded (#0).");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OversizedBook,
    ::testing::Values(
        OversizeCase{"QuoteFile", "big.txt", 60 << 20,
                     "This book file is too large to read (60.0 MB; books of up to 16 MB are read)."},
        OversizeCase{"Collection", "big.xwqs", 30 << 20,
                     "This book file is too large to read (30.0 MB; books of up to 16 MB are read)."},
        // Rounded up: a file just over the limit never reads as the limit itself.
        OversizeCase{"OneByteOver", "over.txt", (16 << 20) + 1,
                     "This book file is too large to read (16.1 MB; books of up to 16 MB are read)."}),
    [](const ::testing::TestParamInfo<OversizeCase> &info) { return std::string(info.param.name); });

TEST(QuoteFileFaults, BookOfExactlyTheLimitIsRead) {
    SandBoxDir dir;
    std::string text(16 << 20, 'q');
    text[text.size() / 2] = '\n';
    const std::string path = dir.WriteFile("limit.txt", text);
    BookStore store;
    ASSERT_TRUE(store.LoadBookFile(path, BookRead::Full));
    EXPECT_EQ(store.GetQuoteCount(), 2);
}

TEST(QuoteFileFaults, LongFileHeaderScanStopsEarlyAndCountIsExact) {
    SandBoxDir dir;
    std::string text = "HvQuoteFile|Big\n";
    const int lines = 200000;
    for (int i = 0; i < lines; ++i)
        text += "quote number " + std::to_string(i) + "\n";
    const std::string path = dir.WriteFile("big.txt", text);
    BookStore store;
    ASSERT_TRUE(store.LoadBookFile(path, BookRead::HeaderScan));
    EXPECT_EQ(store.GetName(), "Big");
    EXPECT_EQ(store.GetQuoteCount(), lines);
    EXPECT_EQ(store.GetQuote(lines - 1), "quote number " + std::to_string(lines - 1));
}

TEST(QuoteFileFaults, HeaderBehindLongCommentsIsFound) {
    // The scan's first part holds only comments, so it reads on.
    SandBoxDir dir;
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "// a long comment before the header\n";
    text += "HvQuoteFile|Late\nA\n%\nB\n";
    const std::string path = dir.WriteFile("late.txt", text);
    BookStore store;
    ASSERT_TRUE(store.LoadBookFile(path, BookRead::HeaderScan));
    EXPECT_EQ(store.GetName(), "Late");
    EXPECT_EQ(store.GetQuoteCount(), 2);
}

TEST(QuoteFileFaults, BookChangedAfterItsHeaderScanIsReadAnew) {
    SandBoxDir dir;
    const std::string path = dir.WriteFile("book.txt", "HvQuoteFile|Old\nA\n");
    BookStore store;
    ASSERT_TRUE(store.LoadBookFile(path, BookRead::HeaderScan));
    dir.WriteFile("book.txt", "HvQuoteFile|New\nB\nC\n");
    ASSERT_TRUE(store.LoadBookFile(path, BookRead::Full));
    EXPECT_EQ(store.GetName(), "New");
    EXPECT_EQ(AllQuotes(store), (std::vector<std::string>{"B", "C"}));
}

// ---------------------------------------------------------------------------------------------------------
// Export.

struct ExportCase {
    const char *name;
    std::string bookText;
    bool multiLine;
    std::string file;
};

class QuoteExport : public ::testing::TestWithParam<ExportCase> {};

TEST_P(QuoteExport, WritesExactBytes) {
    const ExportCase &c = GetParam();
    SandBoxDir dir;
    const std::string path = dir.WriteFile("book.txt", c.bookText);
    BookStore store;
    ASSERT_TRUE(store.LoadBookFile(path, BookRead::HeaderScan));
    ASSERT_TRUE(store.ExportToFile(dir / "out.txt", c.multiLine, c.multiLine ? "\n%\n" : "\n"));
    EXPECT_EQ(ReadWholeFile(dir / "out.txt"), c.file);
    EXPECT_FALSE(store.IsLoaded()) << "a book not loaded before stays unloaded";
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuoteExport,
    ::testing::Values(
        ExportCase{"EscapeSingle", "a\\nb\n", false, "a\\nb\r\n"},
        ExportCase{"EscapeMulti", "a\\nb\n", true, "a\r\nb\r\n%\r\n"},
        ExportCase{"EscapedEscapeSingle", "a\\\\nb\n", false, "a\\\\nb\r\n"},
        ExportCase{"EscapedEscapeMulti", "a\\\\nb\n", true, "a\\\\nb\r\n%\r\n"},
        ExportCase{"CrEscapesMulti", "a\\r\\nb\\rc\n", true, "a\r\nb\r\nc\r\n%\r\n"},
        ExportCase{"SeveralQuotesSingle", "A\nB\n", false, "A\r\nB\r\n"},
        // Written back in the code page the book was read in.
        ExportCase{"Windows1252KeepsItsBytes", "Caf\xE9 \x93x\x94\n", false, "Caf\xE9 \x93x\x94\r\n"},
        ExportCase{"Utf8StaysUtf8", "\xC3\x96l \xE2\x80\x94\n", false, "\xC3\x96l \xE2\x80\x94\r\n"}),
    [](const ::testing::TestParamInfo<ExportCase> &info) { return std::string(info.param.name); });

TEST(QuoteExportMore, NoQuotesTextIsExported) {
    SandBoxDir dir;
    const std::string path = dir.WriteFile("empty.txt", "");
    BookStore store;
    store.LoadBookFile(path, BookRead::Full);
    ASSERT_TRUE(store.ExportToFile(dir / "out.txt", false, "\n"));
    EXPECT_EQ(ReadWholeFile(dir / "out.txt"), "No quotes found in file " + path + ".\r\n");
    EXPECT_TRUE(store.IsLoaded()) << "a loaded book stays loaded";
}

TEST(QuoteExportMore, UnwritableFileFails) {
    SandBoxDir dir;
    const std::string path = dir.WriteFile("book.txt", "A\n");
    BookStore store;
    store.LoadBookFile(path, BookRead::Full);
    EXPECT_FALSE(store.ExportToFile(dir / "no/such/folder/out.txt", true, "\n%\n"));
    EXPECT_TRUE(store.IsLoaded());
}

// Writes beyond `bytes` into any file fail with EFBIG (SIGXFSZ ignored) while the object lives: a disk
// that fills up half-way through a write. The process's limit and signal handling are restored after.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  private:
    rlimit old_{};
    void (*oldSignal_)(int) = SIG_DFL;
};

// A book exported over a file the user chose and stopped half-way leaves that file as it was, and no
// half-written copy beside it.
TEST(QuoteExportMore, ExportStoppedHalfWayLeavesTheOldFileWhole) {
    SandBoxDir dir;
    std::string book;
    for (int i = 0; i < 200; ++i)
        book += "Quote number " + std::to_string(i) + " of a book longer than the writes allowed.\n";
    const std::string path = dir.WriteFile("books/book.txt", book);
    const std::string old = "The user's own file, kept until an export is complete.\n";
    const std::string out = dir.WriteFile("out/mine.txt", old);
    BookStore store;
    ASSERT_TRUE(store.LoadBookFile(path, BookRead::Full));
    {
        const FileSizeLimit limit(1024);
        EXPECT_FALSE(store.ExportToFile(out, true, "\n%\n"));
    }
    EXPECT_EQ(ReadWholeFile(out), old);
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir / "out"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"mine.txt"});
}

// Both forms read back as the same quotes when the quotes hold no escapes, no line that is only "%" and
// no line that starts with a blank or "//" (the multi-line form joins lines; see the README).
TEST(QuoteExportMore, RoundTripOfPlainQuotes) {
    SandBoxDir dir;
    const std::string path =
        dir.WriteFile("book.txt", "HvQuoteFile|Round\nFirst quote.\nSecond, with \xC3\xA9.\n100% sure\n");
    BookStore store;
    store.LoadBookFile(path, BookRead::Full);
    const std::vector<std::string> original = AllQuotes(store);
    for (bool multi : {false, true}) {
        const std::string out = dir / (multi ? "multi.txt" : "single.txt");
        ASSERT_TRUE(store.ExportToFile(out, multi, multi ? "\n%\n" : "\n"));
        BookStore back;
        ASSERT_TRUE(back.LoadBookFile(out, BookRead::Full));
        EXPECT_EQ(AllQuotes(back), original) << (multi ? "multi-line" : "single-line");
    }
}

TEST(QuoteExportMore, MultiLineExportOfBlocksReadsBackWhenLinesStartUnindented) {
    SandBoxDir dir;
    const std::string path = dir.WriteFile("book.txt", "Roses are red,\nviolets blue.\n%\nOne\n%\n");
    BookStore store;
    store.LoadBookFile(path, BookRead::Full);
    const std::string out = dir / "multi.txt";
    ASSERT_TRUE(store.ExportToFile(out, true, "\n%\n"));
    BookStore back;
    back.LoadBookFile(out, BookRead::Full);
    EXPECT_EQ(AllQuotes(back), AllQuotes(store));
}

// ---------------------------------------------------------------------------------------------------------
// WikiQuotes collections.

const char *kCollection =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<ArrayOfQuotePage>\n"
    "  <QuotePage><Selected>true</Selected>\n"
    "    <Items>\n"
    "      <SelectableQuote><Text>First</Text></SelectableQuote>\n"
    "      <SelectableQuote><Selected>false</Selected><Text>Dropped</Text></SelectableQuote>\n"
    "      <SelectableQuote><Selected></Selected><Text>Empty selected</Text></SelectableQuote>\n"
    "      <SelectableQuote><Text>Said</Text>"
    "<AdditionalInformation>Someone</AdditionalInformation></SelectableQuote>\n"
    "      <SelectableQuote><Text>   </Text></SelectableQuote>\n"
    "      <SelectableQuote><AdditionalInformation>no text</AdditionalInformation>"
    "</SelectableQuote>\n"
    "    </Items>\n"
    "    <Items>\n"
    "      <SelectableQuote><Text>&amp;quot;x&amp;quot; a&lt;br/&gt;b</Text>"
    "</SelectableQuote>\n"
    "      <SelectableQuote><Text>two\n    lines</Text></SelectableQuote>\n"
    "      <SelectableQuote><Text>\xC3\x96l \xC3\x97 \xC3\x85 \xD1\x85 "
    "&#8217; &#8212; &#8230;</Text></SelectableQuote>\n"
    "    </Items>\n"
    "  </QuotePage>\n"
    "  <QuotePage><Selected>false</Selected><Items>"
    "<SelectableQuote><Text>page off</Text></SelectableQuote></Items></QuotePage>\n"
    "  <QuotePage><Selected>True</Selected><Items>"
    "<SelectableQuote><Text>page True</Text></SelectableQuote></Items></QuotePage>\n"
    "  <QuotePage><Items><SelectableQuote><Text>no selected</Text></SelectableQuote>"
    "</Items></QuotePage>\n"
    "  <QuotePage><Selected/><Items><SelectableQuote><Text>empty page selected</Text>"
    "</SelectableQuote></Items></QuotePage>\n"
    "</ArrayOfQuotePage>\n";

TEST(WikiQuotes, SelectionRulesAndTexts) {
    SandBoxDir dir;
    const std::string path = dir.WriteFile("famous.xwqs", kCollection);
    BookStore store;
    ASSERT_TRUE(store.LoadBookFile(path, BookRead::Full));
    EXPECT_EQ(AllQuotes(store), (std::vector<std::string>{
                                    "First",
                                    "Empty selected",
                                    "Said\n - Someone",
                                    "\"x\" a\nb",
                                    "two lines",
                                    "\xC3\x96l \xC3\x97 \xC3\x85 \xD1\x85 ' -- ...",
                                    "no selected",
                                    "empty page selected",
                                }));
    EXPECT_EQ(store.GetName(), "WikiQuotes collection: 'famous.xwqs'");
    EXPECT_EQ(store.GetDescription(), "");
    EXPECT_TRUE(store.GetWebAddress().starts_with("https://"));

    BookStore scanned;
    ASSERT_TRUE(scanned.LoadBookFile(path, BookRead::HeaderScan));
    EXPECT_EQ(scanned.GetQuoteCount(), 8);
    EXPECT_FALSE(scanned.IsLoaded());
}

TEST(WikiQuotes, UpperCaseExtensionIsStillACollection) {
    SandBoxDir dir;
    const std::string path = dir.WriteFile("Famous.XWQS", kCollection);
    BookStore store;
    ASSERT_TRUE(store.LoadBookFile(path, BookRead::Full));
    EXPECT_EQ(store.GetQuote(0), "First");
}

TEST(WikiQuotes, NothingTaken) {
    SandBoxDir dir;
    const std::string path = dir.WriteFile(
        "none.xwqs", "<ArrayOfQuotePage><QuotePage><Selected>no</Selected></QuotePage></ArrayOfQuotePage>");
    BookStore store;
    ASSERT_TRUE(store.LoadBookFile(path, BookRead::Full));
    EXPECT_EQ(AllQuotes(store),
              std::vector<std::string>{"No active quotes found in wikiquotes file " + path + "."});
}

std::string Repeat(const std::string &text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

struct WikiErrorCase {
    const char *name;
    std::string content;
    std::string error; // "<path>" stands for the file's path
};

class WikiQuotesErrors : public ::testing::TestWithParam<WikiErrorCase> {};

TEST_P(WikiQuotesErrors, ErrorIsTheOneEntry) {
    SandBoxDir dir;
    const std::string path = dir.WriteFile("bad.xwqs", GetParam().content);
    std::string error = GetParam().error;
    error.replace(error.find("<path>"), 6, path);
    for (BookRead mode : {BookRead::Count, BookRead::Full}) {
        BookStore store;
        EXPECT_FALSE(store.LoadBookFile(path, mode));
        EXPECT_FALSE(store.IsLoaded());
        EXPECT_EQ(store.KnownQuoteCount(), 1);
        EXPECT_EQ(store.GetDescription(), error);
        EXPECT_EQ(store.GetQuote(0), "quotes could not be loaded (#0).");
    }
    // The header scan leaves the parse to the count, which then finds the error.
    BookStore scanned;
    EXPECT_TRUE(scanned.LoadBookFile(path, BookRead::HeaderScan));
    EXPECT_EQ(scanned.GetQuoteCount(), 1);
    EXPECT_EQ(scanned.GetDescription(), error);
}

// Empty elements, comments and quoted '>' nest nothing: a long collection of them is read.
TEST(WikiQuotes, LongFlatCollectionIsRead) {
    SandBoxDir dir;
    const std::string path = dir.WriteFile(
        "long.xwqs", "<ArrayOfQuotePage><QuotePage><Items>" +
                         Repeat("<!-- <a> --><SelectableQuote t='>'><Selected/><Text>q</Text>"
                                "<AdditionalInformation /></SelectableQuote>",
                                5000) +
                         "</Items></QuotePage></ArrayOfQuotePage>");
    BookStore store;
    ASSERT_TRUE(store.LoadBookFile(path, BookRead::Full));
    EXPECT_EQ(store.GetQuoteCount(), 5000);
}

// A quote's or a page's Selected element: taken when absent, empty, or exactly "true".
struct SelectedCase {
    const char *name;
    std::string selected; // the whole element, or nothing
    bool taken;
};

const std::vector<SelectedCase> kSelectedCases = {
    {"Absent", "", true},
    {"EmptyElement", "<Selected/>", true},
    {"EmptyPair", "<Selected></Selected>", true},
    {"OnlyBlanks", "<Selected>  </Selected>", true},
    {"ElementInside", "<Selected><b>false</b></Selected>", true},
    {"True", "<Selected>true</Selected>", true},
    {"False", "<Selected>false</Selected>", false},
    {"CapitalTrue", "<Selected>True</Selected>", false},
    {"Other", "<Selected>yes</Selected>", false},
};

struct SelectedRow {
    SelectedCase selected;
    bool onPage; // on the page, else on the quote
};

std::vector<SelectedRow> SelectedRows() {
    std::vector<SelectedRow> rows;
    for (const SelectedCase &c : kSelectedCases)
        for (bool onPage : {false, true})
            rows.push_back({c, onPage});
    return rows;
}

void PrintTo(const SelectedRow &row, std::ostream *os) {
    *os << row.selected.name << (row.onPage ? " on the page" : " on the quote");
}

class WikiQuotesSelected : public ::testing::TestWithParam<SelectedRow> {};

TEST_P(WikiQuotesSelected, DecidesWhetherTheQuoteIsTaken) {
    const SelectedRow &row = GetParam();
    const std::string page = row.onPage ? row.selected.selected : "";
    const std::string quote = row.onPage ? "" : row.selected.selected;
    SandBoxDir dir;
    const std::string path = dir.WriteFile(
        "sel.xwqs", "<ArrayOfQuotePage><QuotePage>" + page + "<Items><SelectableQuote>" + quote +
                        "<Text>Q</Text></SelectableQuote><SelectableQuote><Text>Always</Text>" +
                        "</SelectableQuote></Items></QuotePage></ArrayOfQuotePage>");
    BookStore store;
    ASSERT_TRUE(store.LoadBookFile(path, BookRead::Full));
    std::vector<std::string> expected;
    if (row.selected.taken)
        expected.push_back("Q");
    if (!row.onPage || row.selected.taken)
        expected.push_back("Always");
    if (expected.empty())
        expected.push_back("No active quotes found in wikiquotes file " + path + ".");
    EXPECT_EQ(AllQuotes(store), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, WikiQuotesSelected, ::testing::ValuesIn(SelectedRows()),
                         [](const ::testing::TestParamInfo<SelectedRow> &info) {
                             return std::string(info.param.selected.name) +
                                    (info.param.onPage ? "_Page" : "_Quote");
                         });

// A collection that failed to parse is not parsed again while its file stays the same version (size,
// time and inode): every pick of its one entry would otherwise read and parse the whole file again.
TEST(WikiQuotes, FailedCollectionIsParsedAgainOnlyWhenTheFileChanges) {
    SandBoxDir dir;
    const std::string good = "<ArrayOfQuotePage><QuotePage><Items><SelectableQuote><Text>Q</Text>"
                             "</SelectableQuote></Items></QuotePage></ArrayOfQuotePage>";
    std::string bad = "<ArrayOfQuotePage><QuotePage>";
    bad.resize(good.size(), ' ');
    const std::string path = dir.WriteFile("c.xwqs", bad);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    BookStore store;
    EXPECT_FALSE(store.LoadBookFile(path, BookRead::Full));

    // Other bytes under the same size and time: the same version as far as anyone can tell, so the
    // remembered failure stands and the new bytes are not looked at.
    dir.WriteFile("c.xwqs", good);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(store.GetQuote(0), "quotes could not be loaded (#0).");
    EXPECT_EQ(store.KnownQuoteCount(), 1);
    EXPECT_FALSE(store.LoadBookFile(path, BookRead::Count));

    // A new time is a new version: it is parsed.
    times[1].tv_sec += 10;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(store.GetQuote(0), "Q");
}

// Markup alone, a few bytes an element, would make a parse tree of some sixty times the file.
TEST(WikiQuotes, CollectionOfEmptyElementsIsNotParsed) {
    SandBoxDir dir;
    const std::string path =
        dir.WriteFile("empty.xwqs", "<ArrayOfQuotePage>" + Repeat("<a/>", 100000) + "</ArrayOfQuotePage>");
    BookStore store;
    EXPECT_FALSE(store.LoadBookFile(path, BookRead::Full));
    EXPECT_EQ(store.KnownQuoteCount(), 1);
    EXPECT_EQ(store.GetDescription(),
              "This collection holds too many elements for its size to be read (100001 elements).");
    EXPECT_EQ(store.GetQuote(0), "quotes could not be loaded (#0).");
}

TEST(WikiQuotes, MissingCollectionFailsAtOnce) {
    SandBoxDir dir;
    BookStore store;
    EXPECT_FALSE(store.LoadBookFile(dir / "gone.xwqs", BookRead::HeaderScan));
    EXPECT_EQ(store.KnownQuoteCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WikiQuotesErrors,
    ::testing::Values(
        WikiErrorCase{"Malformed", "<ArrayOfQuotePage><QuotePage>",
                      "ERROR: Failed to load file doc from wikiquotes file '<path>'."},
        WikiErrorCase{"Binary", std::string("\x89PNG\0\0\0", 7),
                      "ERROR: Failed to load file doc from wikiquotes file '<path>'."},
        // The parser recurses once per level: a document nested this deep would overflow the stack.
        WikiErrorCase{"NestedTooDeep", "<ArrayOfQuotePage>" + Repeat("<a>", 100000) + Repeat("</a>", 100000) +
                                           "</ArrayOfQuotePage>",
                      "ERROR: Failed to load file doc from wikiquotes file '<path>'."},
        WikiErrorCase{"NestedTooDeepBehindQuotedTagEnds",
                      "<ArrayOfQuotePage>" + Repeat("<a t='/>'>", 100000) + "</ArrayOfQuotePage>",
                      "ERROR: Failed to load file doc from wikiquotes file '<path>'."},
        WikiErrorCase{
            "WrongRoot", "<?xml version=\"1.0\"?><rss><channel/></rss>",
            "ERROR: Failed to find expected root node 'ArrayOfQuotePage' from wikiquotes file '<path>'."}),
    [](const ::testing::TestParamInfo<WikiErrorCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------
// Long texts. Cleaning a collection's text and the multi-line export cost time in proportion to the
// text: at these sizes a cost that grows with the square of the length takes minutes, beyond the time
// limit this suite runs under (tests/catalogue/CMakeLists.txt).

TEST(BookTextLinear, LongEntityFilledCollectionTextIsCleaned) {
    SandBoxDir dir;
    // "&amp;quot;" reads as "&quot;" and "&lt;br/&gt;" as "<br/>", which the cleaning makes '"' and a
    // line feed: two replacements every 22 bytes of a 13 MB file.
    constexpr int kUnits = 600000;
    const std::string path =
        dir.WriteFile("long.xwqs", "<ArrayOfQuotePage><QuotePage><Items><SelectableQuote><Text>" +
                                       Repeat("&amp;quot;x&lt;br/&gt;", kUnits) +
                                       "</Text></SelectableQuote></Items></QuotePage></ArrayOfQuotePage>");
    BookStore store;
    ASSERT_TRUE(store.LoadBookFile(path, BookRead::Full));
    std::string expected = Repeat("\"x\n", kUnits);
    expected.pop_back(); // trimmed
    EXPECT_TRUE(store.GetQuote(0) == expected);
}

TEST(BookTextLinear, MultiLineExportOfManyBreaks) {
    SandBoxDir dir;
    // One quote of a million "\n" escapes, each written as a line break.
    constexpr int kUnits = 1000000;
    const std::string path = dir.WriteFile("breaks.txt", Repeat("a\\n", kUnits) + "\n");
    BookStore store;
    ASSERT_TRUE(store.LoadBookFile(path, BookRead::Full));
    ASSERT_TRUE(store.ExportToFile(dir / "out.txt", true, "\n%\n"));
    EXPECT_TRUE(ReadWholeFile(dir / "out.txt") == Repeat("a\r\n", kUnits) + "\r\n%\r\n");
}

} // namespace
