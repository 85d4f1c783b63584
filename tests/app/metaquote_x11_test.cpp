// End to end on an X server (run under Xvfb): a quote book's meta quote runs its program through the
// main form's own runner and meta-quote processor, and the program's output is what the screen shows.
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/main_compose_host.h"
#include "app/mainformunit.h"
#include "app/windowsystem_x11.h"
#include "catalogue/nybookmanager.h"
#include "options/optionsform.h"
#include "scene/quoteframeunit.h"
#include "tests/app/app_fakes.h"
#include "tests/support/mainformfixture.h"
#include "tests/support/patience.h"
#include "tests/support/sandbox.h"

namespace {


// The form's composition host with the options set so that every screen shows one quote of the books.
class QuoteEveryScreenHost : public NyMainComposeHost, private NyOptionReader {
  public:
    using NyMainComposeHost::NyMainComposeHost;
    const NyOptionReader &Options() const override { return *this; }

  private:
    const NyOptionReader &FormOptions() const { return NyMainComposeHost::Options(); }
    bool Checked(NyOptionName name) const override { return FormOptions().Checked(name); }
    int ItemIndex(NyOptionName name) const override {
        return name == nyoption::RadioGroupShowQuote ? 0 : FormOptions().ItemIndex(name);
    }
    int Value(NyOptionName name) const override {
        return name == nyoption::acNumberEditMaxQuoteCells ? 0 : FormOptions().Value(name);
    }
    std::vector<std::string> Lines(NyOptionName name) const override { return FormOptions().Lines(name); }
    NyFontRecord LabelFont(NyOptionName name) const override { return FormOptions().LabelFont(name); }
};

// The form's own meta-quote processor, with every text it hands back noted.
class NotingProcessor : public NyMetaQuoteProcessor {
  public:
    explicit NotingProcessor(NyMetaQuoteProcessor &inner) : inner_(inner) {}
    void ProcessMetaQuote(std::string &text, BookStore *&book, ConfigEntryBook *&entry,
                          NyVMonitor *cell) override {
        inner_.ProcessMetaQuote(text, book, entry, cell);
        results.push_back(text);
    }
    std::vector<std::string> results;

  private:
    NyMetaQuoteProcessor &inner_;
};

class MetaQuoteOnScreen : public testsupport::MainFormFixture {
  protected:
    // A quote book of one quote in the sandbox's media, read by the book manager from its file.
    void ReadOneQuoteBook(NyBookManager &books, const std::string &quote) {
        box.WriteFile("prog/SolMedia/Books/Fun/fun.txt", quote + "\n");
        books.SetBaseFolder(box / "prog/SolMedia");
        books.SetFolders("Books");
        books.RescanBooks();
    }
};

TEST_F(MetaQuoteOnScreen, AFormClosedDuringAnAppCapShowsNothingMore) {
    TOptionsForm options(NyProduct::Tindrel);
    TMainForm form(kTindrel, NyStartInfo{ProgramFile(), {"/window"}}, windows, messages);
    form.SetOptionsForm(&options);
    form.StartupAfterFormsCreated();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    NyBookManager books(NyProduct::Tindrel);
    ReadOneQuoteBook(books, "$$$appcap sh -c \"echo started; sleep 30\";;;%lastappcap%");
    ASSERT_EQ(books.GetTotalQuotes(), 1);
    QuoteEveryScreenHost host(form, books);
    NotingProcessor noting(form.Scripts().MetaQuotes());
    host.SetMetaQuoteProcessor(&noting);
    host.SetImageRefresher(&form.Scripts().DynamicImages());
    TMainCompose compose(form.SceneState(), host, form.Show());
    compose.SetRandomSource([](int lo, int) { return lo; });
    form.SetScreenComposer(&compose);

    // The form is closed once the quote's program has written its line, while it still runs.
    bool closed = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!closed && form.Scripts().MetaQuotes().LastAppCap() == "started") {
            closed = true;
            form.close();
        }
    });
    closer.start(10);
    const bool over = QTest::qWaitFor(
        [&] {
            if (!closed && !form.Scene().scenebuilding && !form.Life().rebuildpending)
                form.ShowNextScreen();
            return closed && !form.Scene().scenebuilding && !form.Scripts().Runner().roIsRunning();
        },
        testsupport::Patience(20000));
    ASSERT_TRUE(over);
    ASSERT_FALSE(noting.results.empty());
    EXPECT_EQ(noting.results.back(), "") << "a closing form lays out no text of the meta quote";
    form.SetScreenComposer(nullptr);
}

TEST_F(MetaQuoteOnScreen, AnAppCapQuoteShowsTheProgramsOutput) {
    TOptionsForm options(NyProduct::Tindrel);
    {
        TMainForm form(kTindrel, NyStartInfo{ProgramFile(), {"/window"}}, windows, messages);
        form.SetOptionsForm(&options);
        form.StartupAfterFormsCreated();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

        NyBookManager books(NyProduct::Tindrel);
        ReadOneQuoteBook(books, "$$$appcap echo hello;;;%lastappcap%");
        ASSERT_EQ(books.GetTotalQuotes(), 1);
        QuoteEveryScreenHost host(form, books);
        host.SetMetaQuoteProcessor(&form.Scripts().MetaQuotes());
        host.SetImageRefresher(&form.Scripts().DynamicImages());
        TMainCompose compose(form.SceneState(), host, form.Show());
        compose.SetRandomSource([](int lo, int) { return lo; });
        form.SetScreenComposer(&compose);

        auto shownQuote = [&]() -> TQuoteFrame * {
            for (TQuoteFrame *panel : form.findChildren<TQuoteFrame *>())
                if (panel->isVisible() && panel->ShownText() == "hello")
                    return panel;
            return nullptr;
        };
        // The first screen after the start may be the one-off instructions; the next is composed.
        const bool shown = QTest::qWaitFor(
            [&] {
                if (!shownQuote() && !form.Scene().scenebuilding && !form.Life().rebuildpending)
                    form.ShowNextScreen();
                return shownQuote() != nullptr;
            },
            testsupport::Patience(20000));
        EXPECT_TRUE(shown);

        EXPECT_EQ(form.Scripts().MetaQuotes().LastAppCap(), "hello");
        form.SetScreenComposer(nullptr);
        form.close();
    }
}

} // namespace
