#include "tests/support/sinewav.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace testsupport {

namespace {

void PutLE(std::string &out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

} // namespace

std::string SineWav(double seconds, unsigned rate, double amplitude) {
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    std::string wav = "RIFF";
    PutLE(wav, 36 + frames * 2, 4);
    wav += "WAVEfmt ";
    PutLE(wav, 16, 4);
    PutLE(wav, 1, 2); // PCM
    PutLE(wav, 1, 2); // mono
    PutLE(wav, rate, 4);
    PutLE(wav, rate * 2, 4);
    PutLE(wav, 2, 2);
    PutLE(wav, 16, 2);
    wav += "data";
    PutLE(wav, frames * 2, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2.0 * std::numbers::pi * 440.0 * i / rate);
        PutLE(wav, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)), 2);
    }
    return wav;
}

} // namespace testsupport
