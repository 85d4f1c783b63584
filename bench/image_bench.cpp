// JPEG decoding cost of a 12-megapixel photo (4000 x 3000, quality 90) at full size and reduced
// to 1/2, 1/4 and 1/8 inside libjpeg, with and without an EXIF turn. The photos are made in memory
// (once each) with fine noise, so that they compress like real ones.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "platform/image/imagedecode.h"
#include "tests/platform/image/imagesamples.h"

namespace {

// A 4000 x 3000 photo: gradients, a coarse check and noise of +-noise/2 per channel. Strong noise
// stands for a detailed photo (about 4.7 MB at quality 90), mild noise for a smooth one.
std::string MakePhoto(int orientation, int noise) {
    return imagesamples::MakeJpeg(
        4000, 3000,
        [noise](int x, int y) {
            uint32_t n = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
            n = (n ^ (n >> 13)) * 0x5bd1e995u;
            const int jitter = int((n >> 8) % uint32_t(noise + 1)) - noise / 2;
            auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            return imagesamples::Rgba{clamp(x * 255 / 4000 + jitter), clamp(y * 255 / 3000 + jitter),
                                      clamp(((x / 40 + y / 30) % 2) * 120 + 60 + jitter), 255};
        },
        90, orientation);
}

const std::string &Photo(int orientation, int noise) {
    static std::map<std::pair<int, int>, std::string> photos;
    auto it = photos.find({orientation, noise});
    if (it == photos.end())
        it = photos.emplace(std::make_pair(orientation, noise), MakePhoto(orientation, noise)).first;
    return it->second;
}

void BM_DecodeJpeg(benchmark::State &state) {
    const int denom = static_cast<int>(state.range(0));
    const std::string &jpeg = Photo(static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    const NyNeededSizeFn needed = [denom](int w, int h) { return NyPictureSize{w / denom, h / denom}; };
    int width = 0;
    for (auto _ : state) {
        NyDecodedImage image;
        if (!DecodeImage(reinterpret_cast<const uint8_t *>(jpeg.data()), jpeg.size(), needed, image))
            state.SkipWithError("decode failed");
        width = image.pixels.width;
        benchmark::DoNotOptimize(image.pixels.pixels.get());
    }
    state.counters["width"] = width;
    state.counters["file_MB"] = double(jpeg.size()) / 1e6;
}

BENCHMARK(BM_DecodeJpeg)
    ->ArgNames({"denom", "exif", "noise"})
    ->ArgsProduct({{1, 2, 4, 8}, {0}, {32, 8}})
    ->Args({1, 6, 32})
    ->Args({8, 6, 32})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
