// Growth of the text parsers with their input: directive files with long is-a cycles, field files
// of many lines, INI files of many sections. Each must stay linear, or a large or hostile file
// delays the first window by seconds. Google Benchmark fits the complexity (BigO) over the sizes.
//
//   parsers_bench [Google Benchmark flags]
#include <string>

#include <benchmark/benchmark.h>

#include "catalogue/nyworder.h"
#include "foundation/tfieldfile.h"
#include "platform/inifile.h"

namespace {

// An is-a cycle w0 -> w1 -> ... -> w(n-1) -> w0, one picture on it, as a directive file.
std::string CycleDirective(int n) {
    std::string text = "@ISAS=\n";
    for (int i = 0; i < n; ++i)
        text += "w" + std::to_string(i) + "|w" + std::to_string((i + 1) % n) + "\n";
    return text;
}

void BM_DirectiveCycle(benchmark::State &state) {
    const std::string text = CycleDirective(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TFieldFile file;
        file.LoadFromText("cycle.ksdirective", text);
        NyWorderT worder;
        worder.AddIsas(file.GetField("ISAS", ""));
        worder.AddEntry("/m/w0.jpg", "w0");
        worder.PostProcessWords();
        benchmark::DoNotOptimize(worder.GetWords()->size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DirectiveCycle)->RangeMultiplier(2)->Range(1000, 16000)->Complexity()->Unit(benchmark::kMillisecond);

void BM_FieldFileLines(benchmark::State &state) {
    std::string text;
    for (int i = 0; i < state.range(0); ++i)
        text += (i % 50 == 0 ? "@FIELD" + std::to_string(i) + "=" : std::string("  ")) + "line of text " +
                std::to_string(i) + "\n";
    for (auto _ : state) {
        TFieldFile file;
        file.LoadFromText("big.txt", text);
        benchmark::DoNotOptimize(file.fields.size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_FieldFileLines)->RangeMultiplier(2)->Range(10000, 160000)->Complexity()->Unit(benchmark::kMillisecond);

void BM_IniSections(benchmark::State &state) {
    std::string text;
    for (int i = 0; i < state.range(0); ++i)
        text += "[Section" + std::to_string(i) + "]\r\nKey=Value " + std::to_string(i) + "\r\n";
    for (auto _ : state) {
        IniFile ini;
        ini.Parse(text);
        benchmark::DoNotOptimize(ini.HasSection("Section1"));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_IniSections)->RangeMultiplier(2)->Range(5000, 80000)->Complexity()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
