// The quote books through the real main form and options dialog (offscreen): the books page filled at
// start-up from SolMedia/Books, a book unchecked and accepted stops its quotes and is remembered in
// the settings, so the next start leaves it out too.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/mainformunit.h"
#include "catalogue/nybookmanager.h"
#include "options/optionsform.h"
#include "tests/support/mainformfixture.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::ReadWholeFile;

class BooksStartupTest : public testsupport::MainFormFixture {
  protected:
    BooksStartupTest() {
        box.WriteFile("prog/SolMedia/Books/famous.txt", "HvQuoteFile|Famous\nF0\nF1\nF2\n");
        box.WriteFile("prog/SolMedia/Books/other.txt", "HvQuoteFile|Other\nO0\n");
    }

    std::unique_ptr<TMainForm> Start(TOptionsForm &options) {
        auto form = NewForm();
        form->SetOptionsForm(&options);
        form->StartupAfterFormsCreated();
        return form;
    }

    static std::vector<std::string> Lines(TOptionsForm &options) {
        auto *list = options.findChild<QListWidget *>("CheckListBoxBooks");
        std::vector<std::string> lines;
        for (int i = 0; i < list->count(); ++i)
            lines.push_back(list->item(i)->text().toStdString() +
                            (list->item(i)->checkState() == Qt::Checked ? " [x]" : " [ ]"));
        return lines;
    }

    // The first letters of the quotes drawn from the form's books. The draws go through every quote in
    // turn rather than by chance: a book's quote at an end of the range comes with half the weight and
    // could be missed by any number of random draws.
    static std::string Drawn(TOptionsForm &options) {
        options.BookManager()->SetRandomSource(
            [next = 0](int lo, int hi) mutable { return lo + next++ % (hi - lo + 1); });
        std::string letters;
        for (int i = 0; i < 40; ++i) {
            BookStore *store = nullptr;
            ConfigEntryBook *entry = nullptr;
            const char first = options.BookManager()->PickRandomQuote(store, entry)[0];
            if (letters.find(first) == std::string::npos)
                letters += first;
        }
        std::sort(letters.begin(), letters.end());
        return letters;
    }
};

// A book folder that links to "/" does not send the start through the file system: the books are the
// books folder's own, and the book's picture comes from its walk beside the start.
TEST_F(BooksStartupTest, ABookFolderLinkingToTheRootIsWalkedAsItself) {
    box.WriteFile("prog/SolMedia/Books/Evil/evil.txt", "E0\n");
    box.WriteFile("prog/SolMedia/Books/Evil/pic.png", "");
    ASSERT_EQ(symlink("/", (box / "prog/SolMedia/Books/Evil/zz").c_str()), 0);
    TOptionsForm options(NyProduct::Tindrel);
    auto form = Start(options);
    ASSERT_FALSE(form->IsExitRequested());
    NyBookManager &books = *options.BookManager();
    EXPECT_EQ(Lines(options), (std::vector<std::string>{"Famous [x]", "Other [x]", "evil.txt [x]"}));
    EXPECT_EQ(books.GetLastWalk().folders, 1u) << "Evil alone";
    books.WaitForBookImages();
    ASSERT_EQ(books.GetCount(), 3);
    EXPECT_EQ(books.GetEntry(2)->GetImageCount(), 1);
}

TEST_F(BooksStartupTest, UncheckedAndAcceptedBookStopsItsQuotesAndStaysOff) {
    {
        TOptionsForm options(NyProduct::Tindrel);
        auto form = Start(options);
        ASSERT_FALSE(form->IsExitRequested());
        ASSERT_NE(options.BookManager(), nullptr);
        EXPECT_EQ(Lines(options), (std::vector<std::string>{"Famous [x]", "Other [x]"}));
        EXPECT_EQ(Drawn(options), "FO");

        form->show();
        TOptionsForm &dialog = *form->OptionsForm();
        QTimer::singleShot(0, &dialog, [&] {
            dialog.findChild<QListWidget *>("CheckListBoxBooks")->item(0)->setCheckState(Qt::Unchecked);
            dialog.findChild<QPushButton *>("ButtonAccept")->click();
        });
        QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_EQ(Drawn(options), "O");
        EXPECT_NE(ReadWholeFile(SettingsPath()).find("MemoDisabledBooks.Lines=\"Famous\"\r\n"),
                  std::string::npos);
        form->close();
    }
    TOptionsForm options(NyProduct::Tindrel);
    auto form = Start(options);
    EXPECT_EQ(Lines(options), (std::vector<std::string>{"Famous [ ]", "Other [x]"}));
    EXPECT_EQ(Drawn(options), "O");
}

// A cancelled dialog takes back the unchecked book: its quotes stay, and the list shows it checked
// again, so a later change of another check mark does not disable it after all.
TEST_F(BooksStartupTest, UncheckedAndCancelledBookStaysOnInTheList) {
    TOptionsForm options(NyProduct::Tindrel);
    auto form = Start(options);
    form->show();
    TOptionsForm &dialog = *form->OptionsForm();
    QTimer::singleShot(0, &dialog, [&] {
        dialog.findChild<QListWidget *>("CheckListBoxBooks")->item(0)->setCheckState(Qt::Unchecked);
        dialog.findChild<QPushButton *>("ButtonCancel")->click();
    });
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(Drawn(options), "FO");
    EXPECT_EQ(Lines(options), (std::vector<std::string>{"Famous [x]", "Other [x]"}));
    form->close();
}

} // namespace
