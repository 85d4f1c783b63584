// The cost of composing one screen when every attempt fails: 25 attempts on about a thousand cells (one
// 1920 x 1080 monitor split 11 by 5, every merge of its grid cells), with real panels on Qt's offscreen
// platform. "FillThenFail" asks for more pictures than any layout holds, so each attempt fills the
// whole screen with picture panels (each starting its decoding) before it gives up; with texts, each
// attempt also fits one to three text panels of the word. "FailAtOnce" asks for pictures no cell is big
// enough for (and no closest cell instead), so each attempt ends at its first picture. The picture
// files do not exist: decoding fails at once, so the closing sequence's loading pass is cheap. Events
// are not pumped.
#include <map>
#include <string>
#include <string_view>

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include "catalogue/nybookmanager.h"
#include "foundation/nyrandom.h"
#include "scene/main_compose.h"
#include "scene/main_show.h"
#include "scene/multimonmanager.h"

namespace {

class BenchForm : public NyShowHost, public NyComposeHost, public NyOptionReader {
  public:
    BenchForm() {
        parent.setGeometry(0, 0, 1920, 1080);
        monitors.SplitMonitorIntoGrid(false, 0, 0, 1920, 1080, 11, 5, 0, "");
        monitors.MergeAdjacentCells();
        for (int i = 0; i < 200; ++i)
            imagelist.CreateEntry("/nonexistent/pictures/p" + std::to_string(i) + ".jpg");
        options = {
            {nyoption::CheckBoxDoCellFixups, 1},
            {nyoption::RadioGroupShowQuote, 2},
            {nyoption::acNumberEditMaxQuoteCells, 3},
            {nyoption::acNumberEditImageItemsMin, 100000},
            {nyoption::acNumberEditImageItemsMax, 100000},
            {nyoption::acCheckBoxImageCellFill, 1},
            {nyoption::acNumberEditQuoteMinXCells, 100},
            {nyoption::acNumberEditQuoteMinYCells, 100},
            {nyoption::acNumberEditQuoteMaxXCells, 9999},
            {nyoption::acNumberEditQuoteMaxYCells, 9999},
            {nyoption::acNumberEditQuoteMinHorizVertRatioPercent, 0},
            {nyoption::acNumberEditQuoteMaxHorizVertRatioPercent, 9999},
            {nyoption::acNumberEditImageMinXCells, 1},
            {nyoption::acNumberEditImageMinYCells, 1},
            {nyoption::acNumberEditImageMaxXCells, 9999},
            {nyoption::acNumberEditImageMaxYCells, 9999},
            {nyoption::acNumberEditImageMinHorizVertRatioPercent, 0},
            {nyoption::acNumberEditImageMaxHorizVertRatioPercent, 9999},
            {nyoption::ComboBoxImageRescaleFilter, 1},
            {nyoption::ComboBoxCropSizing, 7},
        };
    }

    bool IsExitRequested() const override { return false; }
    void StopScreenAdvance() override {}
    QWidget *PanelParent() override { return &parent; }
    NyVMonitorManager &Monitors() override { return monitors; }
    void DesktopToFormCoords(int &, int &) const override {}
    void ProcessMessages() override {}
    const NyOptionReader &Options() const override { return *this; }
    void ShowMessage(const std::string &) override {}
    NyFontSource *FontSource() override { return nullptr; }
    bool IsRebuildPending() const override { return false; }
    bool IsPreviewMode() const override { return false; }
    double WindowScaleX() const override { return 1.0; }
    double WindowScaleY() const override { return 1.0; }
    std::string CurrentWord() const override { return "elephant"; }
    std::string AwayMessage() const override { return ""; }
    NyConfigManager<ConfigEntry> &ImageList() override { return imagelist; }
    std::string PickRandomQuote(BookStore *&book, ConfigEntryBook *&entry) override {
        return books.PickRandomQuote(book, entry);
    }
    NyMetaQuoteProcessor &MetaQuotes() override { return meta; }
    NyDynamicImageRefresher &ImageRefresher() override { return refresher; }
    // Options not set read as 0.
    bool Checked(NyOptionName name) const override { return Value(name) != 0; }
    int Value(NyOptionName name) const override {
        auto it = options.find(name);
        return it == options.end() ? 0 : it->second;
    }
    int ItemIndex(NyOptionName name) const override { return Value(name); }
    std::vector<std::string> Lines(NyOptionName) const override { return {}; }
    NyFontRecord LabelFont(NyOptionName) const override { return {}; }

    QWidget parent;
    NyVMonitorManager monitors;
    NyConfigManager<ConfigEntry> imagelist;
    NyBookManager books;
    NyPlainMetaQuoteProcessor meta;
    NyDynamicImageRefresher refresher;
    std::map<NyOptionName, int> options;
};

void RunComposition(benchmark::State &state, BenchForm &form) {
    RandomSeed(1);
    NySceneState scene;
    TMainShow show(scene, form);
    TMainCompose compose(scene, form, show);
    size_t panels = 0;
    for (auto _ : state) {
        compose.PutOnShow_QuoteAndPictures();
        panels = show.Frames().size();
        benchmark::DoNotOptimize(panels);
    }
    state.counters["cells"] = form.monitors.GetCount();
    state.counters["attempts"] = compose.AttemptsMade();
    state.counters["panels_last_attempt"] = static_cast<double>(panels);
}

void BM_FillThenFail(benchmark::State &state) {
    BenchForm form;
    if (state.range(0) > 0)
        form.options[nyoption::RadioGroupShowQuote] = 0;
    RunComposition(state, form);
}

void BM_FailAtOnce(benchmark::State &state) {
    BenchForm form;
    form.options[nyoption::acNumberEditImageMinXCells] = 5000;
    form.options[nyoption::CheckBoxDoCellFixups] = 0;
    RunComposition(state, form);
}

} // namespace

BENCHMARK(BM_FillThenFail)->ArgName("texts")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FailAtOnce)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
