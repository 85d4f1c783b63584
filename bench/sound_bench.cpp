// What an MP3 word sound costs: the time NySoundPlayer::Play takes on the GUI thread, and the heap the
// process holds more while the sound plays than before it started. For a word of two seconds and a file
// of 90 s, both two tones at 44.1 kHz stereo, 128 kbit/s, encoded by sox into a temporary folder first
// (with a WAV that opens the device), and for the word's sound behind an ID3 text tag of 5 MB.
// The sounds play on SDL's dummy audio driver, which takes the samples in real time and needs no sound
// card. Uses only the player's interface, so that it builds against older versions of the player too.
//
//   sound_bench [Google Benchmark flags]      (needs sox with its MP3 format, libsox-fmt-mp3)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include "platform/sound/soundplayer.h"

namespace {

std::string Folder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "sound-bench.XXXXXX").string();
        return std::string(mkdtemp(pattern.data()) ? pattern : "");
    }();
    return folder;
}

// A sound made once by sox: two tones of `seconds` as `extension` (128 kbit/s for an MP3).
std::string SoundOf(int seconds, const std::string &extension) {
    const std::string file = Folder() + "/tone-" + std::to_string(seconds) + "." + extension;
    if (!std::filesystem::exists(file)) {
        const std::string cmd = "sox -q -n -r 44100 -c 2 " +
                                std::string(extension == "mp3" ? "-C 128 " : "") + "'" + file + "' synth " +
                                std::to_string(seconds) + " sine 440 sine 660 2>/dev/null";
        if (std::system(cmd.c_str()) != 0)
            return {};
    }
    return file;
}

// The heap in use, small blocks and mapped ones alike, in all arenas.
double HeapMegabytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024 * 1024);
}

// An ID3v2.3 tag of one text frame of `bytes` letters, before a copy of `mp3`; made once.
std::string BehindABigTag(const std::string &mp3, std::size_t bytes) {
    const std::string file = mp3 + "-tagged.mp3";
    if (mp3.empty() || std::filesystem::exists(file))
        return mp3.empty() ? std::string() : file;
    const std::string text = std::string("\0note\0", 6) + std::string(bytes, 'a');
    const auto bigEndian = [](std::size_t value, int bitsPerByte) {
        std::string out;
        for (int i = 3; i >= 0; --i)
            out += static_cast<char>((value >> (i * bitsPerByte)) & ((1u << bitsPerByte) - 1));
        return out;
    };
    const std::string frame = "TXXX" + bigEndian(text.size(), 8) + std::string(2, '\0') + text;
    std::ofstream out(file, std::ios::binary);
    out << std::string("ID3\x03\0\0", 6) << bigEndian(frame.size(), 7) << frame
        << std::ifstream(mp3, std::ios::binary).rdbuf();
    return out ? file : std::string();
}

// Times Play of `file`, then says the heap held while it plays.
void PlayAndMeasure(benchmark::State &state, const std::string &file) {
    const std::string wav = SoundOf(1, "wav");
    if (file.empty() || wav.empty()) {
        state.SkipWithError("sox cannot write .mp3 here");
        return;
    }
    {
        NySoundPlayer player;
        // The device opens at the first sound; that is not the MP3's cost.
        if (!player.Play(wav)) {
            state.SkipWithError("not played");
            return;
        }
        for (auto _ : state) {
            state.PauseTiming();
            player.Close();
            state.ResumeTiming();
            if (!player.Play(file))
                state.SkipWithError("not played");
        }
    }
    // The memory while the sound plays, after a second of it: a new player, whose device was opened by
    // a WAV, holds nothing of the sounds before.
    NySoundPlayer player;
    player.Play(wav);
    player.Close();
    const double before = HeapMegabytes();
    player.Play(file);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    state.counters["MB_held"] = HeapMegabytes() - before;
}

void BM_PlayMp3(benchmark::State &state) {
    PlayAndMeasure(state, SoundOf(static_cast<int>(state.range(0)), "mp3"));
}
BENCHMARK(BM_PlayMp3)->Arg(2)->Arg(90)->Unit(benchmark::kMillisecond);

// The word's sound of 2 s behind a text tag of 5 MB.
void BM_PlayMp3BehindABigTag(benchmark::State &state) {
    PlayAndMeasure(state, BehindABigTag(SoundOf(2, "mp3"), std::size_t{5} << 20));
}
BENCHMARK(BM_PlayMp3BehindABigTag)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    // The player posts its end reports through Qt's event queue.
    QCoreApplication app(argc, argv);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!Folder().empty())
        std::filesystem::remove_all(Folder());
    return 0;
}
