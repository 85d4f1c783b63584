// Cell merge cost for the layouts the options allow: one or three monitors split 20 by 20, built the
// way the shell builds them (whole cell + grid per monitor, then one merge). The pair-walk reference
// runs on 6 by 6 and 10 by 10 splits; at 20 by 20 it takes minutes, so that run is only registered
// when CELLS_BENCH_SLOW is set in the environment.
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "scene/multimonmanager.h"

namespace {

NyVMonitorManager SplitLayout(int monitors, int columns, int rows) {
    NyVMonitorManager mgr;
    for (int i = 0; i < monitors; ++i)
        mgr.SplitMonitorIntoGrid(false, i * 1920, 0, 1920, 1080, columns, rows, i, "");
    return mgr;
}

void BM_MergeFast(benchmark::State &state) {
    const int monitors = static_cast<int>(state.range(0));
    const int split = static_cast<int>(state.range(1));
    int cells = 0;
    for (auto _ : state) {
        NyVMonitorManager mgr = SplitLayout(monitors, split, split);
        mgr.MergeAdjacentCells();
        cells = mgr.GetCount();
        benchmark::DoNotOptimize(cells);
    }
    state.counters["cells"] = cells;
}

void BM_MergeReference(benchmark::State &state) {
    const int monitors = static_cast<int>(state.range(0));
    const int split = static_cast<int>(state.range(1));
    int cells = 0;
    for (auto _ : state) {
        NyVMonitorManager mgr = SplitLayout(monitors, split, split);
        nyscene_detail::MergeAdjacentCellsReference(mgr);
        cells = mgr.GetCount();
        benchmark::DoNotOptimize(cells);
    }
    state.counters["cells"] = cells;
}

} // namespace

BENCHMARK(BM_MergeFast)
    ->Args({1, 6})
    ->Args({1, 10})
    ->Args({1, 20})
    ->Args({3, 20})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeReference)->Args({1, 6})->Args({1, 10})->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
    if (std::getenv("CELLS_BENCH_SLOW") != nullptr)
        benchmark::RegisterBenchmark("BM_MergeReference", BM_MergeReference)
            ->Args({1, 20})
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
