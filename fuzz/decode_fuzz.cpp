// One picture decoder on arbitrary bytes. The first two bytes choose the size the picture is
// wanted at, so the reduced decoding of JPEG and PNG is reached too; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/image/imagedecode.h"
#include "platform/image/imagedecode_formats.h"

namespace {

using SizedDecoder = bool (*)(const uint8_t *, size_t, const NyNeededSizeFn &, NyDecodedImage &, std::string &);
using FullDecoder = bool (*)(const uint8_t *, size_t, NyDecodedImage &, std::string &);

[[maybe_unused]] void Run(SizedDecoder decode, const uint8_t *data, size_t size, const NyNeededSizeFn &needed) {
    NyDecodedImage out;
    std::string error;
    decode(data, size, needed, out, error);
}

[[maybe_unused]] void Run(FullDecoder decode, const uint8_t *data, size_t size, const NyNeededSizeFn &) {
    NyDecodedImage out;
    std::string error;
    decode(data, size, out, error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    const int wantedW = data[0] * 8, wantedH = data[1] * 8;
    const NyNeededSizeFn needed = [=](int, int) { return NyPictureSize{wantedW, wantedH}; };
    Run(&nyimage_detail::NY_FUZZ_DECODER, data + 2, size - 2, needed);
    return 0;
}
