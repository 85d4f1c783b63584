// End to end on an X server (run under Xvfb): a quote book's meta quote runs its program through the
// main form's own runner and meta-quote processor, and the program's output is what the screen shows.
#include <filesystem>
#include <string>

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "app/main_compose_host.h"
#include "app/mainformunit.h"
#include "app/windowsystem_x11.h"
#include "catalogue/nybookmanager.h"
#include "options/optionsform.h"
#include "scene/quoteframeunit.h"
#include "tests/app/app_fakes.h"
#include "tests/support/mainformfixture.h"
#include "tests/support/sandbox.h"

namespace {


// The form's composition host with the options set so that every screen shows one quote of the books.
class QuoteEveryScreenHost : public NyMainComposeHost {
  public:
    using NyMainComposeHost::NyMainComposeHost;
    int ItemIndex(std::string_view name) const override {
        return name == "RadioGroupShowQuote" ? 0 : NyMainComposeHost::ItemIndex(name);
    }
    int Value(std::string_view name) const override {
        return name == "acNumberEditMaxQuoteCells" ? 0 : NyMainComposeHost::Value(name);
    }
};

using MetaQuoteOnScreen = testsupport::MainFormFixture;

TEST_F(MetaQuoteOnScreen, AnAppCapQuoteShowsTheProgramsOutput) {
    TOptionsForm options(NyProduct::Tindrel);
    {
        TMainForm form(kTindrel, NyStartInfo{ProgramFile(), {"/window"}}, windows, messages);
        form.SetOptionsForm(&options);
        form.StartupAfterFormsCreated();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

        // A quote book of one quote, read by the book manager from its file.
        box.WriteFile("prog/SolMedia/Books/Fun/fun.txt", "$$$appcap echo hello;;;%lastappcap%\n");
        NyBookManager books(NyProduct::Tindrel);
        books.SetBaseFolder(box / "prog/SolMedia");
        books.SetFolders("Books");
        books.RescanBooks();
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
            20000);
        EXPECT_TRUE(shown);

        EXPECT_EQ(form.Scripts().MetaQuotes().LastAppCap(), "hello");
        form.SetScreenComposer(nullptr);
        form.close();
    }
}

} // namespace
