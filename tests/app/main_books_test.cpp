// The quote books through the real main form and options dialog (offscreen): the books page filled at
// start-up from SolMedia/Books, a book unchecked and accepted stops its quotes and is remembered in
// the settings, so the next start leaves it out too.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/mainformunit.h"
#include "app/windowsystem_x11.h"
#include "catalogue/nybookmanager.h"
#include "options/optionsform.h"
#include "platform/registrystore.h"
#include "tests/app/app_fakes.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::SandBoxDir;
using testsupport::ScopedEnv;

const NyBranding kTindrel{"Tindrel", NyProduct::Tindrel, "Tindrel", "Solvane Screensaver"};

class BooksStartupTest : public ::testing::Test {
  protected:
    BooksStartupTest()
        : home_("HOME", box / "home"), config_("XDG_CONFIG_HOME", box / "home/.config"),
          data_("XDG_DATA_HOME", box / "home/.local/share"), dirs_("XDG_CONFIG_DIRS", box / "etc"),
          cwd_(std::filesystem::current_path()) {
        registrystore::SetStoreFileForTests(box / "registry.ini");
        box.MakeDir("prog/KsMedia");
        box.WriteFile("prog/Tindrel", "program");
        box.WriteFile("prog/SolMedia/Books/famous.txt", "HvQuoteFile|Famous\nF0\nF1\nF2\n");
        box.WriteFile("prog/SolMedia/Books/other.txt", "HvQuoteFile|Other\nO0\n");
    }
    ~BooksStartupTest() override {
        registrystore::ClearStoreFileForTests();
        std::filesystem::current_path(cwd_);
    }

    std::unique_ptr<TMainForm> Start(TOptionsForm &options) {
        auto form =
            std::make_unique<TMainForm>(kTindrel, NyStartInfo{box / "prog/Tindrel", {}}, windows, messages);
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

    // The first letters of the quotes drawn from the form's books.
    static std::string Drawn(TOptionsForm &options) {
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

    SandBoxDir box;
    ScopedEnv home_, config_, data_, dirs_;
    std::filesystem::path cwd_;
    NyX11WindowSystem windows;
    apptest::FakeMessages messages;
};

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
        EXPECT_NE(ReadWholeFile(box / "home/Documents/Halvarn/Tindrel/Tindrel.ini")
                      .find("MemoDisabledBooks.Lines=\"Famous\"\r\n"),
                  std::string::npos);
        form->close();
    }
    TOptionsForm options(NyProduct::Tindrel);
    auto form = Start(options);
    EXPECT_EQ(Lines(options), (std::vector<std::string>{"Famous [ ]", "Other [x]"}));
    EXPECT_EQ(Drawn(options), "O");
}

} // namespace
