// The "Quote Books" page driven through its handlers, with fakes for the file dialogs, the shell and
// the message box: the list and its checks, the disabled-book memo, the info box, export, edit, web page
// and the books folder.
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include "catalogue/nybookmanager.h"
#include "options/bookspage.h"
#include "options/optionsform.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::SandBoxDir;

struct FakeEnv : NyBooksPageEnv {
    struct SaveCall {
        std::string title, proposed;
    };
    std::vector<SaveCall> saves;
    std::optional<std::string> saveAnswer; // nullopt: the user cancels
    std::vector<std::string> browseStarts;
    std::optional<std::string> browseAnswer;
    std::vector<std::string> openedFiles, openedUrls, errors;
    QWidget *mainWindow = nullptr;
    bool mainVisibleWhileBrowsing = false;

    bool AskExportFile(QWidget *, const std::string &title, const std::string &proposed,
                       std::string &chosen) override {
        saves.push_back({title, proposed});
        if (!saveAnswer)
            return false;
        chosen = *saveAnswer;
        return true;
    }
    bool BrowseForFolder(QWidget *, const std::string &title, std::string &path) override {
        EXPECT_EQ(title, "Browse for Book/Quote Folder..");
        browseStarts.push_back(path);
        mainVisibleWhileBrowsing = mainWindow && mainWindow->isVisible();
        if (!browseAnswer)
            return false;
        path = *browseAnswer;
        return true;
    }
    void OpenFile(const std::string &path) override { openedFiles.push_back(path); }
    void OpenUrl(const std::string &url) override { openedUrls.push_back(url); }
    void ShowError(QWidget *, const std::string &text) override { errors.push_back(text); }
};

struct BooksPageRig {
    SandBoxDir dir;
    NyBookManager manager{NyProduct::Solvane};
    TOptionsForm form{NyProduct::Solvane};
    FakeEnv env;
    TBooksPage *page = nullptr;
    QListWidget *list = nullptr;
    QTextEdit *info = nullptr;

    BooksPageRig() {
        dir.WriteFile("SolMedia/Books/famous.txt",
                      "HvQuoteFile|Famous|About fame|link|https://famous.example/\nF0\nF1\nF2\n");
        dir.WriteFile("SolMedia/Books/other.txt", "HvQuoteFile|Other\nO0\n");
        dir.WriteFile("SolMedia/Books/plain.txt", "P0\nP1\n");
        manager.SetBaseFolder(dir / "SolMedia");
        form.SetBookManager(&manager);
        page = form.BooksPage();
        page->SetEnv(&env);
        list = form.findChild<QListWidget *>("CheckListBoxBooks");
        info = form.findChild<QTextEdit *>("RichEditBookInfo");
        form.SetText(NyOptionName("EditBookDir"), "\\Books");
    }

    void Start() {
        page->ApplyDisabledBooks();
        page->RescanBookDirectoryItemClick();
        page->FillBooksPageOnce();
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (int i = 0; i < list->count(); ++i)
            lines.push_back(list->item(i)->text().toStdString() +
                            (list->item(i)->checkState() == Qt::Checked ? " [x]" : " [ ]"));
        return lines;
    }
    int Row(const std::string &text) const {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().toStdString() == text)
                return i;
        return -1;
    }
    void Select(const std::string &text) { list->setCurrentRow(Row(text)); }
    void Uncheck(const std::string &text) { list->item(Row(text))->setCheckState(Qt::Unchecked); }
    std::string Info() const { return info->toPlainText().toStdString(); }
};

TEST(BooksPage, ListsBooksCheckedWhenEnabled) {
    BooksPageRig rig;
    rig.form.SetLines(nyoption::MemoDisabledBooks, {"Other"});
    rig.Start();
    EXPECT_EQ(rig.manager.GetFolders(), rig.dir / "SolMedia/Books");
    EXPECT_EQ(rig.Lines(), (std::vector<std::string>{"Famous [x]", "Other [ ]", "plain.txt [x]"}));
    EXPECT_EQ(rig.manager.GetTotalQuotes(), 5);
}

TEST(BooksPage, UncheckingCollectsDisabledBooksAndAskForARefresh) {
    BooksPageRig rig;
    rig.dir.WriteFile("SolMedia/Books/z/famous2.txt", "HvQuoteFile|Famous\nG0\n");
    rig.Start();
    ASSERT_FALSE(rig.manager.GetNeedsRefresh());
    rig.list->item(0)->setCheckState(Qt::Unchecked);
    rig.list->item(3)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(rig.manager.GetDisabledBooks(), std::vector<std::string>{"Famous"});
    EXPECT_EQ(rig.form.Lines(nyoption::MemoDisabledBooks), (std::vector<std::string>{"Famous", "Famous"}));
    EXPECT_TRUE(rig.manager.GetNeedsRefresh());

    // Applying the options stops the book's quotes.
    rig.manager.RefreshBooksIfNeeded();
    EXPECT_EQ(rig.manager.GetTotalQuotes(), 3);
    for (int i = 0; i < 40; ++i) {
        BookStore *store = nullptr;
        ConfigEntryBook *entry = nullptr;
        const std::string quote = rig.manager.PickRandomQuote(store, entry);
        EXPECT_TRUE(quote[0] == 'O' || quote[0] == 'P') << quote;
    }
}

TEST(BooksPage, FillingTheListLeavesTheDisabledBooksAlone) {
    BooksPageRig rig;
    rig.form.SetLines(nyoption::MemoDisabledBooks, {"Other", "Gone"});
    rig.Start();
    rig.page->FillBooksList();
    EXPECT_EQ(rig.form.Lines(nyoption::MemoDisabledBooks), (std::vector<std::string>{"Other", "Gone"}));
    EXPECT_EQ(rig.manager.GetDisabledBooks(), (std::vector<std::string>{"Other", "Gone"}));
    EXPECT_FALSE(rig.manager.GetNeedsRefresh());
}

TEST(BooksPage, InfoBoxDescribesTheSelectedBook) {
    BooksPageRig rig;
    rig.form.SetLines(nyoption::MemoDisabledBooks, {"Other"});
    rig.Start();
    rig.Select("Famous");
    EXPECT_EQ(rig.Info(), "Famous (3 entries) - cached\nhttps://famous.example/\nAbout fame");
    // Disabled and never read: the true count, read on demand.
    rig.Select("Other");
    EXPECT_EQ(rig.Info(), "Other (1 entries) - on disk\n\n");
    rig.Select("plain.txt");
    EXPECT_EQ(rig.Info(), "plain.txt (2 entries) - cached\n\nNo meta info found in this quote file.");
    rig.list->setCurrentRow(-1);
    EXPECT_EQ(rig.Info(), "");
}

// A book file too large to read, and an entry named like a book that is no file, are in the list like
// the others; the info box says why they give no quotes.
TEST(BooksPage, BooksThatAreNotReadAreListedWithTheReason) {
    BooksPageRig rig;
    const std::string pipe = rig.dir / "SolMedia/Books/pipe.txt";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string huge = rig.dir.WriteFile("SolMedia/Books/huge.txt", "");
    ASSERT_EQ(::truncate(huge.c_str(), 20 << 20), 0);
    rig.Start();
    EXPECT_EQ(rig.Lines(), (std::vector<std::string>{"Famous [x]", "huge.txt [x]", "Other [x]",
                                                     "plain.txt [x]", "pipe.txt [x]"}));
    rig.Select("huge.txt");
    EXPECT_EQ(rig.Info(), "huge.txt (0 entries) - on disk\n\n"
                          "This book file is too large to read (20.0 MB; books of up to 16 MB are read).");
    rig.Select("pipe.txt");
    EXPECT_EQ(rig.Info(), "pipe.txt (0 entries) - on disk\n\nThis is a named pipe (FIFO), not a book file.");
    EXPECT_EQ(rig.manager.GetTotalQuotes(), 6);
}

TEST(BooksPage, NoSelectionMakesTheMenuDoNothing) {
    BooksPageRig rig;
    rig.Start();
    rig.list->setCurrentRow(-1);
    rig.env.saveAnswer = rig.dir / "out.txt";
    for (QAction *action : rig.page->PopupMenu()->findChildren<QAction *>())
        if (action->objectName() != "RescanBookDirectoryItem")
            action->trigger();
    EXPECT_TRUE(rig.env.saves.empty());
    EXPECT_TRUE(rig.env.openedFiles.empty());
    EXPECT_TRUE(rig.env.openedUrls.empty());
    EXPECT_TRUE(rig.env.errors.empty());
}

TEST(BooksPage, MenuCaptionsInOrder) {
    BooksPageRig rig;
    std::vector<std::string> captions;
    for (QAction *action : rig.page->PopupMenu()->actions()) {
        captions.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        if (action->menu())
            for (QAction *sub : action->menu()->actions())
                captions.push_back("  " + sub->text().toStdString());
    }
    EXPECT_EQ(captions, (std::vector<std::string>{
                            "&Edit This Book", "Visit Webpage for Book", "-", "E&xport this Book",
                            "  &Multiline entries separated by % (Fortune)",
                            "  &Single line entires with embedded \\n", "-", "&Rescan Book Directory"}));
}

struct ExportCase {
    const char *name;
    bool multiLine;
};

class BooksPageExport : public ::testing::TestWithParam<ExportCase> {};

TEST_P(BooksPageExport, WritesABookWithTheSameCount) {
    BooksPageRig rig;
    rig.form.SetLines(nyoption::MemoDisabledBooks, {"Famous"});
    rig.Start();
    rig.Select("Famous");
    const std::string out = rig.dir / "exported.txt";
    rig.env.saveAnswer = out;
    if (GetParam().multiLine)
        rig.page->MenuItemExportMultilinePercentsClick();
    else
        rig.page->MenuItemExportSingleLinesClick();
    ASSERT_EQ(rig.env.saves.size(), 1u);
    EXPECT_EQ(rig.env.saves[0].title, "Exported Famous As..");
    EXPECT_EQ(rig.env.saves[0].proposed, "exported_famous.txt");
    EXPECT_TRUE(rig.env.errors.empty());
    EXPECT_EQ(testsupport::ReadWholeFile(out),
              GetParam().multiLine ? "F0\r\n%\r\nF1\r\n%\r\nF2\r\n%\r\n" : "F0\r\nF1\r\nF2\r\n");
    BookStore back;
    ASSERT_TRUE(back.LoadBookFile(out, BookRead::Full));
    EXPECT_EQ(back.GetQuoteCount(), 3);
    EXPECT_FALSE(rig.manager.GetEntry(rig.Row("Famous"))->GetBookStore()->IsLoaded());
}

INSTANTIATE_TEST_SUITE_P(Forms, BooksPageExport,
                         ::testing::Values(ExportCase{"MultiLine", true}, ExportCase{"SingleLine", false}),
                         [](const ::testing::TestParamInfo<ExportCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(BooksPage, FailedExportSaysSo) {
    BooksPageRig rig;
    rig.Start();
    rig.Select("Famous");
    const std::string out = rig.dir / "missing-folder/x.txt";
    rig.env.saveAnswer = out;
    rig.page->MenuItemExportSingleLinesClick();
    EXPECT_EQ(rig.env.errors, std::vector<std::string>{"Could not write " + out + "."});
}

TEST(BooksPage, CancelledExportWritesNothing) {
    BooksPageRig rig;
    rig.Start();
    rig.Select("Famous");
    rig.page->MenuItemExportMultilinePercentsClick();
    EXPECT_EQ(rig.env.saves.size(), 1u);
    EXPECT_TRUE(rig.env.errors.empty());
}

TEST(BooksPage, EditOpensTheBookFile) {
    BooksPageRig rig;
    rig.Start();
    rig.Select("Other");
    rig.page->EditThisBookItemClick();
    EXPECT_EQ(rig.env.openedFiles, std::vector<std::string>{rig.dir / "SolMedia/Books/other.txt"});
}

struct WebCase {
    const char *name;
    std::string address;
    bool opened;
    bool refused;
};

class BooksPageWeb : public ::testing::TestWithParam<WebCase> {};

TEST_P(BooksPageWeb, OpensOnlyWebAddresses) {
    BooksPageRig rig;
    rig.dir.WriteFile("SolMedia/Books/famous.txt", "HvQuoteFile|Famous|d|l|" + GetParam().address + "\nF0\n");
    rig.Start();
    rig.Select("Famous");
    rig.page->VisitWebpageforBookItemClick();
    EXPECT_EQ(rig.env.openedUrls.size(), GetParam().opened ? 1u : 0u);
    ASSERT_EQ(rig.env.errors.size(), GetParam().refused ? 1u : 0u);
    if (GetParam().refused) {
        EXPECT_NE(rig.env.errors[0].find(GetParam().address), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BooksPageWeb,
                         ::testing::Values(WebCase{"Empty", "", false, false},
                                           WebCase{"Https", "https://x.example/page", true, false},
                                           WebCase{"HttpUpperCase", "HTTP://X.EXAMPLE/", true, false},
                                           WebCase{"LocalProgram", "/bin/sh", false, true},
                                           WebCase{"FileUrl", "file:///bin/sh", false, true},
                                           WebCase{"WindowsProgram", "C:\\x.exe", false, true},
                                           WebCase{"OtherScheme", "javascript:alert(1)", false, true},
                                           WebCase{"NoHost", "http://", false, true}),
                         [](const ::testing::TestParamInfo<WebCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(BooksPage, BrowseCancelledStillRescansTheFolderAsTyped) {
    BooksPageRig rig;
    rig.Start();
    rig.dir.WriteFile("SolMedia/Books/new.txt", "HvQuoteFile|New\nN\n");
    rig.page->ButtonBrowseBookDirClick();
    EXPECT_EQ(rig.env.browseStarts, std::vector<std::string>{rig.dir / "SolMedia/Books"});
    EXPECT_EQ(rig.form.Text(NyOptionName("EditBookDir")), "\\Books");
    EXPECT_NE(rig.Row("New"), -1);
}

TEST(BooksPage, BrowseChosenFolderIsScanned) {
    BooksPageRig rig;
    rig.Start();
    rig.dir.WriteFile("Elsewhere/mine.txt", "HvQuoteFile|Mine\nM\n");
    rig.env.browseAnswer = rig.dir / "Elsewhere";
    rig.page->ButtonBrowseBookDirClick();
    EXPECT_EQ(rig.form.Text(NyOptionName("EditBookDir")), rig.dir / "Elsewhere");
    EXPECT_EQ(rig.Lines(), std::vector<std::string>{"Mine [x]"});
}

struct BrowseWindowCase {
    const char *name;
    bool mainVisible;
};

class BooksPageBrowseWindows : public ::testing::TestWithParam<BrowseWindowCase> {};

TEST_P(BooksPageBrowseWindows, MainFormHiddenOnlyWhileBrowsingAndOnlyIfItWasShown) {
    BooksPageRig rig;
    rig.Start();
    QWidget mainForm;
    if (GetParam().mainVisible)
        mainForm.show();
    rig.page->SetMainWindow(&mainForm);
    rig.env.mainWindow = &mainForm;
    rig.page->ButtonBrowseBookDirClick();
    EXPECT_FALSE(rig.env.mainVisibleWhileBrowsing);
    EXPECT_EQ(mainForm.isVisible(), GetParam().mainVisible);
}

INSTANTIATE_TEST_SUITE_P(Table, BooksPageBrowseWindows,
                         ::testing::Values(BrowseWindowCase{"Shown", true},
                                           // A configuration-only start keeps its main form hidden.
                                           BrowseWindowCase{"ConfigOnly", false}),
                         [](const ::testing::TestParamInfo<BrowseWindowCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(BooksPage, FilledOnceAtStartUp) {
    BooksPageRig rig;
    rig.page->ApplyDisabledBooks();
    rig.page->RescanBookFolder();
    rig.page->FillBooksPageOnce();
    EXPECT_EQ(rig.list->count(), 3);
    rig.dir.WriteFile("SolMedia/Books/new.txt", "N\n");
    rig.page->RescanBookFolder();
    rig.page->FillBooksPageOnce();
    EXPECT_EQ(rig.list->count(), 3);
}

// The Menu key as the window system reports it: a keyboard context-menu event to the window, which Qt
// hands to the control that has the keyboard in the window it counts as active.
void PressMenuKey(QWidget &window) {
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1), window.mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(window.windowHandle(), &key);
}

struct MenuKeyCase {
    const char *name;
    bool noActiveWindow; // as after a pop-up closed under the key lock: the keys still reach the list
};

void PrintTo(const MenuKeyCase &c, std::ostream *os) {
    *os << c.name;
}

class BooksMenuKey : public ::testing::TestWithParam<MenuKeyCase> {};

// The Menu key on the list opens the books menu, and again after "Rescan Book Directory" was chosen in it.
TEST_P(BooksMenuKey, OpensTheMenuAfterARescan) {
    BooksPageRig rig;
    rig.Start();
    rig.form.ShowModelessDialog();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.form));
    rig.form.findChild<QTabWidget *>("OptionTreePageControl")
        ->setCurrentWidget(rig.form.findChild<QWidget *>("TabSheetBooks"));
    rig.list->setFocus();
    rig.Select("Famous");
    QMenu *menu = rig.page->PopupMenu();
    PressMenuKey(rig.form);
    ASSERT_TRUE(menu->isVisible()) << "the menu opens";

    rig.dir.WriteFile("SolMedia/Books/new.txt", "HvQuoteFile|New\nN0\n");
    menu->setActiveAction(menu->findChild<QAction *>("RescanBookDirectoryItem"));
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_FALSE(menu->isVisible());
    ASSERT_EQ(rig.Row("New"), 1) << "rescanned";

    if (GetParam().noActiveWindow) {
        QApplication::setActiveWindow(nullptr);
        ASSERT_EQ(QApplication::focusWidget(), nullptr);
    }
    ASSERT_EQ(rig.form.focusWidget(), rig.list);
    PressMenuKey(rig.form);
    EXPECT_TRUE(menu->isVisible()) << "the menu opens again";
    menu->hide();
    rig.form.close();
}

INSTANTIATE_TEST_SUITE_P(Table, BooksMenuKey,
                         ::testing::Values(MenuKeyCase{"DialogActive", false},
                                           MenuKeyCase{"NoActiveWindow", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
