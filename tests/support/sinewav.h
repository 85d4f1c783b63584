// A short sine tone as a WAV file's bytes, for tests that play or decode sound.
#pragma once

#include <string>

namespace testsupport {

// 440 Hz, 16-bit mono PCM.
std::string SineWav(double seconds, unsigned rate = 22050, double amplitude = 16000.0);

} // namespace testsupport
