// The time Play waits for an MP3 to be decoded (platform/sound/mp3decode.h) on the GUI thread: a word
// of two seconds, and a file longer than the part that is decoded (kMaxMp3Seconds), both 44.1 kHz
// stereo at 128 kbit/s. The files are encoded by sox into a temporary folder first.
//
//   sound_bench [Google Benchmark flags]      (needs sox with its MP3 format, libsox-fmt-mp3)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "platform/sound/mp3decode.h"

namespace {

std::string Folder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "sound-bench.XXXXXX").string();
        return std::string(mkdtemp(pattern.data()) ? pattern : "");
    }();
    return folder;
}

// A two-tone sound of `seconds`, made once.
std::string Mp3Of(double seconds) {
    const std::string file = Folder() + "/tone-" + std::to_string(int(seconds)) + ".mp3";
    if (!std::filesystem::exists(file)) {
        const std::string cmd = "sox -q -n -r 44100 -c 2 -C 128 '" + file + "' synth " +
                                std::to_string(seconds) + " sine 440 sine 660 2>/dev/null";
        if (std::system(cmd.c_str()) != 0)
            return {};
    }
    return file;
}

void BM_DecodeMp3(benchmark::State &state) {
    const std::string file = Mp3Of(static_cast<double>(state.range(0)));
    if (file.empty()) {
        state.SkipWithError("sox cannot write .mp3 here");
        return;
    }
    std::string wav;
    for (auto _ : state) {
        if (!DecodeMp3ToWav(file, wav))
            state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(wav.data());
    }
    state.counters["MB"] = static_cast<double>(wav.size()) / (1024 * 1024);
}
BENCHMARK(BM_DecodeMp3)->Arg(2)->Arg(kMaxMp3Seconds + 30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!Folder().empty())
        std::filesystem::remove_all(Folder());
    return 0;
}
