#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "catalogue/nybookmanager.h"
#include "foundation/nyrandom.h"
#include "tests/support/patience.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::SandBoxDir;

const char *kCollection = "<ArrayOfQuotePage><QuotePage><Items>"
                          "<SelectableQuote><Text>W1</Text></SelectableQuote>"
                          "<SelectableQuote><Text>W2</Text></SelectableQuote>"
                          "</Items></QuotePage></ArrayOfQuotePage>";

// Books/a.txt "Same" (3), Books/b.txt "Same" (1), Books/sub/c.txt (2, no header), Books/coll.xwqs (2),
// pictures beside a and in sub/, a book in Junk/ that is never found.
struct BookTree {
    SandBoxDir dir;
    std::string books;
    NyBookManager manager{NyProduct::Solvane};

    BookTree() {
        dir.WriteFile("Media/Books/a.txt",
                      "HvQuoteFile|Same|First book|link|https://a.example/\nA0\nA1\nA2\n");
        dir.WriteFile("Media/Books/b.txt", "HvQuoteFile|Same\nB0\n");
        dir.WriteFile("Media/Books/pic.png", "");
        dir.WriteFile("Media/Books/sub/c.txt", "C0\n%\nC1\n");
        dir.WriteFile("Media/Books/sub/p1.png", "");
        dir.WriteFile("Media/Books/sub/deep/p2.JPG", "");
        dir.WriteFile("Media/Books/sub/notes.doc", "");
        dir.WriteFile("Media/Books/coll.xwqs", kCollection);
        dir.WriteFile("Media/Books/Junk/j.txt", "J\n");
        books = dir / "Media/Books";
        manager.SetBaseFolder(dir / "Media");
        manager.SetFolders("Books");
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int i = 0; i < manager.GetCount(); ++i)
            names.push_back(NyBookManager::DisplayName(*manager.GetEntry(i)));
        return names;
    }
    ConfigEntryBook *Book(const std::string &fileName) {
        for (int i = 0; i < manager.GetCount(); ++i)
            if (manager.GetEntry(i)->GetPath() == books + "/" + fileName)
                return manager.GetEntry(i);
        return nullptr;
    }
};

TEST(BookManager, RescanFindsBooksInWalkOrderWithDisplayNames) {
    BookTree tree;
    tree.manager.RescanBooks();
    EXPECT_EQ(tree.manager.GetFolders(), tree.books);
    ASSERT_EQ(tree.manager.GetCount(), 4);
    EXPECT_EQ(tree.manager.GetEntry(0)->GetPath(), tree.books + "/a.txt");
    EXPECT_EQ(tree.manager.GetEntry(1)->GetPath(), tree.books + "/b.txt");
    EXPECT_EQ(tree.manager.GetEntry(2)->GetPath(), tree.books + "/sub/c.txt");
    EXPECT_EQ(tree.manager.GetEntry(3)->GetPath(), tree.books + "/coll.xwqs");
    EXPECT_EQ(tree.Names(),
              (std::vector<std::string>{"Same", "Same", "c.txt", "WikiQuotes collection: 'coll.xwqs'"}));
    EXPECT_EQ(tree.manager.GetTotalQuotes(), 8);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(tree.manager.GetBookStoreAt(i)->IsLoaded());
    EXPECT_FALSE(tree.manager.GetNeedsRefresh());
}

TEST(BookManager, PicturesBelongOnlyToBooksInSubFolders) {
    BookTree tree;
    tree.manager.RescanBooks();
    tree.manager.WaitForBookImages();
    EXPECT_EQ(tree.Book("a.txt")->GetImageCount(), 0);
    EXPECT_EQ(tree.Book("coll.xwqs")->GetImageCount(), 0);
    ConfigEntryBook *c = tree.Book("sub/c.txt");
    ASSERT_EQ(c->GetImageCount(), 2);
    EXPECT_EQ(c->GetImageCatalogue()->GetEntry(0)->GetPath(), tree.books + "/sub/p1.png");
    EXPECT_EQ(c->GetImageCatalogue()->GetEntry(1)->GetPath(), tree.books + "/sub/deep/p2.JPG");

    // A disabled book gives its pictures up.
    tree.manager.AddDisabledBook("c.txt");
    tree.manager.RefreshBooks();
    EXPECT_EQ(c->GetImageCount(), 0);
}

// A guard for the picture walks whose first look waits until it is released (the wait has a hang bound
// only), and tells whether it was.
struct HeldWalk {
    std::atomic<bool> release{false}, held{false}, released{false};

    NyWalkGuard Guard() {
        NyWalkGuard guard;
        guard.stop = [this] {
            if (!held.exchange(true)) {
                for (int ms = 0; ms < testsupport::Patience(10000) && !release; ms += 5)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                released = release.load();
            }
            return false;
        };
        return guard;
    }
};

// Neither the start nor a rescan waits for a book's picture folder: the walk runs beside them, and
// its pictures are the book's from the first look after it has ended.
TEST(BookManager, PicturesAreWalkedBesideTheRescanAndTakenWhenFound) {
    BookTree tree;
    HeldWalk walk;
    tree.manager.SetPictureWalkGuard(walk.Guard());
    tree.manager.RescanBooks();
    ConfigEntryBook *c = tree.Book("sub/c.txt");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetImageCount(), 0) << "the walk has not ended";
    walk.release = true;
    tree.manager.WaitForBookImages();
    EXPECT_TRUE(walk.released) << "the rescan waited for the picture walk";
    EXPECT_EQ(c->GetImageCount(), 2);
}

// A rescan while a picture walk is under way: the old books go (their walk is dropped), the new ones
// get their pictures.
TEST(BookManager, ARescanDuringAPictureWalkDropsItAndWalksAgain) {
    BookTree tree;
    HeldWalk walk;
    tree.manager.SetPictureWalkGuard(walk.Guard());
    tree.manager.RescanBooks();
    tree.manager.RescanBooks();
    walk.release = true;
    tree.manager.WaitForBookImages();
    EXPECT_EQ(tree.Book("sub/c.txt")->GetImageCount(), 2);
}

// A book disabled while its walk waits behind another: the walk is dropped, and the book has no pictures.
TEST(BookManager, DisablingABookDropsItsWaitingWalk) {
    BookTree tree;
    HeldWalk walk;
    tree.manager.SetPictureWalkGuard(walk.Guard());
    tree.manager.RescanBooks(); // the first walk is held
    tree.manager.RescanBooks(); // a second waits behind it
    tree.manager.AddDisabledBook("c.txt");
    tree.manager.RefreshBooks();
    walk.release = true;
    tree.manager.WaitForBookImages();
    EXPECT_EQ(tree.Book("sub/c.txt")->GetImageCount(), 0);
}

// A book's folder that links back up (to the books folder, to "/"): the books are the tree's own, and
// each book's pictures too.
TEST(BookManager, LinksUpInABooksFolderLeadNowhere) {
    BookTree tree;
    symlink("/", (tree.books + "/sub/zz").c_str());
    symlink(tree.books.c_str(), (tree.books + "/sub/deep/up").c_str());
    tree.manager.RescanBooks();
    tree.manager.WaitForBookImages();
    ASSERT_EQ(tree.manager.GetCount(), 4);
    EXPECT_EQ(tree.manager.GetLastWalk().folders, 2u) << "sub and sub/deep";
    const auto pictures = tree.Book("sub/c.txt")->GetImageCatalogue();
    ASSERT_EQ(pictures->GetCount(), 2);
    EXPECT_EQ(pictures->GetLastWalk().folders, 1u) << "sub/deep";
}

TEST(BookManager, SameNamesAreDisabledTogetherAndEnabledAgain) {
    BookTree tree;
    tree.manager.RescanBooks();
    tree.manager.AddDisabledBook("Same");
    tree.manager.AddDisabledBook("Same");
    EXPECT_EQ(tree.manager.GetDisabledBooks(), std::vector<std::string>{"Same"});
    EXPECT_FALSE(tree.manager.IsBookDisabled("same"));
    tree.manager.SetNeedsRefresh(true);
    tree.manager.RefreshBooksIfNeeded();
    EXPECT_FALSE(tree.Book("a.txt")->GetBookStore()->IsEnabled());
    EXPECT_FALSE(tree.Book("b.txt")->GetBookStore()->IsLoaded());
    EXPECT_FALSE(tree.Book("a.txt")->GetBookStore()->IsLoaded());
    EXPECT_EQ(tree.Book("a.txt")->GetBookStore()->GetQuoteCount(), 3) << "the count outlives the quotes";
    EXPECT_EQ(tree.manager.GetTotalQuotes(), 4);

    tree.manager.ClearDisabledBooks();
    tree.manager.RefreshBooks();
    EXPECT_TRUE(tree.Book("a.txt")->GetBookStore()->IsLoaded());
    EXPECT_EQ(tree.manager.GetTotalQuotes(), 8);
}

TEST(BookManager, BookDisabledAtRescanShowsItsTrueCountOnDemand) {
    BookTree tree;
    tree.manager.AddDisabledBook("Same");
    tree.manager.RescanBooks();
    BookStore *a = tree.Book("a.txt")->GetBookStore();
    EXPECT_EQ(a->KnownQuoteCount(), -1);
    EXPECT_EQ(a->GetQuoteCount(), 3);
    EXPECT_FALSE(a->IsLoaded());
    EXPECT_EQ(a->GetName(), "Same") << "the count read keeps the header";
}

TEST(BookManager, EmptyHeaderNameTakesTheEntryName) {
    SandBoxDir dir;
    dir.WriteFile("Books/d.2024.txt", "HvQuoteFile||about it\nQ\n");
    NyBookManager manager(NyProduct::Solvane);
    manager.SetFolders(dir / "Books");
    manager.RescanBooks();
    ASSERT_EQ(manager.GetCount(), 1);
    EXPECT_EQ(NyBookManager::DisplayName(*manager.GetEntry(0)), "d");
}

struct IndexCase {
    int index;
    std::string quote;
    std::string book; // file name; empty for none
};

class QuoteByIndex : public ::testing::TestWithParam<IndexCase> {};

TEST_P(QuoteByIndex, RunsAcrossEnabledBooksInListOrder) {
    BookTree tree;
    tree.manager.AddDisabledBook("c.txt");
    tree.manager.RescanBooks();
    BookStore *store = nullptr;
    ConfigEntryBook *entry = nullptr;
    EXPECT_EQ(tree.manager.GetQuoteByIndex(GetParam().index, store, entry), GetParam().quote);
    if (GetParam().book.empty()) {
        EXPECT_EQ(store, nullptr);
        EXPECT_EQ(entry, nullptr);
    } else {
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry, tree.Book(GetParam().book));
        EXPECT_EQ(store, entry->GetBookStore());
    }
}

INSTANTIATE_TEST_SUITE_P(Table, QuoteByIndex,
                         ::testing::ValuesIn(std::vector<IndexCase>{
                             {0, "A0", "a.txt"},
                             {2, "A2", "a.txt"},
                             {3, "B0", "b.txt"},
                             // c.txt is disabled: the collection follows b.txt.
                             {4, "W1", "coll.xwqs"},
                             {5, "W2", "coll.xwqs"},
                             {6, "", ""},
                             {-1, "", ""},
                         }));

TEST(BookManager, RandomQuoteFollowsTheDrawAndClampsIt) {
    BookTree tree;
    tree.manager.RescanBooks();
    std::deque<int> draws = {0, 7, 3, 99};
    std::vector<std::pair<int, int>> ranges;
    tree.manager.SetRandomSource([&](int lo, int hi) {
        ranges.emplace_back(lo, hi);
        const int v = draws.front();
        draws.pop_front();
        return v;
    });
    std::vector<std::string> got;
    for (int i = 0; i < 4; ++i) {
        BookStore *store = nullptr;
        ConfigEntryBook *entry = nullptr;
        got.push_back(tree.manager.PickRandomQuote(store, entry));
        EXPECT_NE(entry, nullptr);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"A0", "W2", "B0", "W2"}));
    EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>(4, {0, 7})));
}

TEST(BookManager, RandomQuoteWeightsTheEndsHalf) {
    SandBoxDir dir;
    dir.WriteFile("Books/three.txt", "Q0\nQ1\nQ2\n");
    NyBookManager manager(NyProduct::Solvane);
    manager.SetFolders(dir / "Books");
    manager.RescanBooks();
    RandomSeed(12345);
    std::map<std::string, int> seen;
    const int draws = 40000;
    for (int i = 0; i < draws; ++i) {
        BookStore *store = nullptr;
        ConfigEntryBook *entry = nullptr;
        ++seen[manager.PickRandomQuote(store, entry)];
    }
    EXPECT_NEAR(seen["Q0"] / double(draws), 0.25, 0.02);
    EXPECT_NEAR(seen["Q1"] / double(draws), 0.50, 0.02);
    EXPECT_NEAR(seen["Q2"] / double(draws), 0.25, 0.02);
}

TEST(BookManager, NoEnabledBookGivesNoQuote) {
    BookTree tree;
    for (const char *name : {"Same", "c.txt", "WikiQuotes collection: 'coll.xwqs'"})
        tree.manager.AddDisabledBook(name);
    tree.manager.RescanBooks();
    BookStore *store = reinterpret_cast<BookStore *>(1);
    ConfigEntryBook *entry = reinterpret_cast<ConfigEntryBook *>(1);
    EXPECT_EQ(tree.manager.PickRandomQuote(store, entry), "No quotes found.");
    EXPECT_EQ(store, nullptr);
    EXPECT_EQ(entry, nullptr);
}

TEST(BookManager, UnreadableAndOddFilesAreListedWithoutQuotes) {
    SandBoxDir dir;
    dir.WriteFile("Books/good.txt", "G\n");
    dir.WriteFile("Books/binary.txt", std::string("\x7F"
                                                  "ELF\0\0\x01",
                                                  7));
    dir.WriteFile("Books/rss.xwqs", "<rss/>");
    dir.WriteFile("Books/oneline.txt", "no line break at all");
    NyBookManager manager(NyProduct::Solvane);
    manager.SetFolders(dir / "Books");
    manager.RescanBooks();
    ASSERT_EQ(manager.GetCount(), 4);
    std::map<std::string, int> counts;
    for (int i = 0; i < manager.GetCount(); ++i)
        counts[manager.GetEntry(i)->GetName()] = manager.GetBookStoreAt(i)->GetQuoteCount();
    EXPECT_EQ(counts, (std::map<std::string, int>{{"binary", 0}, {"good", 1}, {"oneline", 1}, {"rss", 1}}));
    // The collection's error is its one entry but never a quote to show.
    for (int i = 0; i < 50; ++i) {
        BookStore *store = nullptr;
        ConfigEntryBook *entry = nullptr;
        const std::string quote = manager.PickRandomQuote(store, entry);
        EXPECT_TRUE(quote == "G" || quote == "no line break at all" ||
                    quote == "quotes could not be loaded (#0).")
            << quote;
    }
}

// Every entry of the books folder named like a book is listed, also when it is no file that can be
// read: the reason is its description and it has no quote to show. None of them is opened in a way that
// could wait (a named pipe without a writer would hold the rescan for ever).
struct OddEntryCase {
    const char *name;
    const char *entry;
    std::function<void(const SandBoxDir &dir, const std::string &path)> make;
    std::string reason;
};

void PrintTo(const OddEntryCase &c, std::ostream *os) {
    *os << c.entry;
}

class OddBookEntry : public ::testing::TestWithParam<OddEntryCase> {};

TEST_P(OddBookEntry, IsListedWithItsReason) {
    const OddEntryCase &c = GetParam();
    SandBoxDir dir;
    dir.WriteFile("Books/good.txt", "G\n");
    const std::string path = dir / (std::string("Books/") + c.entry);
    c.make(dir, path);
    NyBookManager manager(NyProduct::Solvane);
    manager.SetFolders(dir / "Books");
    manager.RescanBooks();
    const ConfigEntryBook *odd = nullptr;
    for (int i = 0; i < manager.GetCount(); ++i)
        if (manager.GetEntry(i)->GetPath() == path)
            odd = manager.GetEntry(i);
    ASSERT_NE(odd, nullptr) << "not listed";
    EXPECT_EQ(odd->GetBookStore()->GetDescription(), c.reason);
    EXPECT_FALSE(odd->GetBookStore()->IsLoaded());
    for (int i = 0; i < 20; ++i) {
        BookStore *store = nullptr;
        ConfigEntryBook *entry = nullptr;
        const std::string quote = manager.PickRandomQuote(store, entry);
        EXPECT_TRUE(quote == "G" || quote == "quotes could not be loaded (#0).") << quote;
    }
}

void MakeFifo(const SandBoxDir &, const std::string &path) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}
void MakeLinkTo(const std::string &target, const std::string &path) {
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OddBookEntry,
    ::testing::Values(
        OddEntryCase{"Fifo", "pipe.txt", MakeFifo, "This is a named pipe (FIFO), not a book file."},
        OddEntryCase{"FifoCollection", "pipe.xwqs", MakeFifo,
                     "This is a named pipe (FIFO), not a book file."},
        OddEntryCase{"DanglingLink", "gone.txt",
                     [](const SandBoxDir &, const std::string &p) { MakeLinkTo("no-such-book.txt", p); },
                     "This is a symbolic link to a file that does not exist."},
        OddEntryCase{"LinkLoop", "loop.txt",
                     [](const SandBoxDir &, const std::string &p) { MakeLinkTo("loop.txt", p); },
                     "This is a symbolic link that leads round in a loop."},
        OddEntryCase{"Device", "null.txt",
                     [](const SandBoxDir &, const std::string &p) { MakeLinkTo("/dev/null", p); },
                     "This is a device, not a book file."},
        OddEntryCase{"Folder", "folder.txt",
                     [](const SandBoxDir &dir, const std::string &) { dir.MakeDir("Books/folder.txt"); },
                     "This is a folder, not a book file."},
        OddEntryCase{"FolderInSubFolder", "sub/folder.xwqs",
                     [](const SandBoxDir &dir, const std::string &) { dir.MakeDir("Books/sub/folder.xwqs"); },
                     "This is a folder, not a book file."},
        OddEntryCase{"TooLarge", "big.txt",
                     [](const SandBoxDir &dir, const std::string &p) {
                         dir.WriteFile("Books/big.txt", "");
                         ASSERT_EQ(::truncate(p.c_str(), 20 << 20), 0);
                     },
                     "This book file is too large to read (20.0 MB; books of up to 16 MB are read)."}),
    [](const ::testing::TestParamInfo<OddEntryCase> &info) { return std::string(info.param.name); });

// A quote of exactly the shown size is shown whole; a byte more and it is cut, with its "...".
TEST(ShownQuote, IsCutOnlyPastItsSize) {
    const std::string exact(kMaxShownQuoteBytes, 'q');
    EXPECT_EQ(ShownQuote(exact), exact);
    EXPECT_EQ(ShownQuote(exact + "r"), exact + "...");
}

TEST(BookManager, HugeOneLineFileIsOneQuoteShownCut) {
    SandBoxDir dir;
    // The largest book that is read, without a line break, with a two-byte character across the cut.
    std::string line(static_cast<size_t>(kMaxBookFileBytes), 'x');
    line.replace(kMaxShownQuoteBytes - 1, 2, "\xC3\x96");
    dir.WriteFile("Books/huge.txt", line);
    NyBookManager manager(NyProduct::Solvane);
    manager.SetFolders(dir / "Books");
    manager.RescanBooks();
    ASSERT_EQ(manager.GetTotalQuotes(), 1);
    BookStore *store = nullptr;
    ConfigEntryBook *entry = nullptr;
    const std::string shown = manager.PickRandomQuote(store, entry);
    EXPECT_EQ(shown, std::string(kMaxShownQuoteBytes - 1, 'x') + "...");
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetQuote(0).size(), line.size()) << "the book itself keeps the whole text";
}

struct ResolveCase {
    const char *name;
    std::string folderText; // "<base>" and "<abs>" are replaced
    std::string expected;
};

class ResolveBookFolder : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveBookFolder, FindsTheFolderBelowTheBase) {
    SandBoxDir dir;
    dir.MakeDir("SolMedia/Books");
    dir.MakeDir("Elsewhere");
    auto fill = [&](std::string text) {
        for (auto [key, value] :
             {std::pair<std::string, std::string>{"<base>", dir / "SolMedia"}, {"<abs>", dir / "Elsewhere"}})
            if (auto pos = text.find(key); pos != std::string::npos)
                text.replace(pos, key.size(), value);
        return text;
    };
    NyBookManager manager(NyProduct::Solvane);
    manager.SetBaseFolder(dir / "SolMedia");
    manager.SetFolders(fill(GetParam().folderText));
    EXPECT_EQ(manager.ResolveBookFolder(), fill(GetParam().expected));
    EXPECT_EQ(manager.GetFolders(), fill(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, ResolveBookFolder,
                         ::testing::Values(ResolveCase{"Absolute", "<abs>", "<abs>"},
                                           ResolveCase{"Relative", "Books", "<base>/Books"},
                                           ResolveCase{"WindowsForm", "\\Books", "<base>/Books"},
                                           ResolveCase{"TrailingSlash", "Books/", "<base>/Books"},
                                           ResolveCase{"Missing", "Nowhere", "Nowhere"}),
                         [](const ::testing::TestParamInfo<ResolveCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(BookEntry, StandAloneEntryHasAnEmptyStoreAndPictureList) {
    ConfigEntryBook entry;
    EXPECT_EQ(entry.GetImageCount(), 0);
    entry.SetImageFolder("/x|/y");
    EXPECT_EQ(entry.GetImageFolder(), "/x|/y");
    EXPECT_EQ(entry.GetBookStore()->GetQuote(0), "quotes could not be loaded (#0).");
}

} // namespace

namespace {

// The books shipped in media/SolMedia/Books, read as the programs read them at start-up.
TEST(SampleBooks, AllThreeReadWithTheirCountsAndPictures) {
    NyBookManager manager(NyProduct::Solvane);
    manager.SetBaseFolder(NY_MEDIA_DIR "/SolMedia");
    manager.SetFolders("\\Books");
    manager.RescanBooks();
    manager.WaitForBookImages();
    std::vector<std::string> names;
    std::vector<int> counts, pictures;
    for (int i = 0; i < manager.GetCount(); ++i) {
        names.push_back(NyBookManager::DisplayName(*manager.GetEntry(i)));
        counts.push_back(manager.GetBookStoreAt(i)->GetQuoteCount());
        pictures.push_back(manager.GetEntry(i)->GetImageCount());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Everyday Wisdom", "Nature Notes",
                                               "WikiQuotes collection: 'sky-and-sea.xwqs'"}));
    EXPECT_EQ(counts, (std::vector<int>{12, 8, 5}));
    EXPECT_EQ(pictures, (std::vector<int>{0, 4, 0}));
    EXPECT_EQ(manager.GetBookStoreAt(1)->GetQuote(2),
              "A butterfly keeps no calendar.\\n\\n  Spring is wherever it lands.");
    EXPECT_EQ(manager.GetBookStoreAt(2)->GetQuote(3), "A lighthouse never shouts;\nit simply keeps shining.");
}

} // namespace
