#include "platform/speech/recognition_audio.h"

#include <algorithm>
#include <cstring>

#include <SDL.h>

#include "platform/sound/audioquiet.h"

bool NyLoadWavAs16kMono(const std::string &path, std::vector<std::int16_t> &samples) {
    samples.clear();
    SDL_AudioSpec spec;
    Uint8 *data = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(path.c_str(), &spec, &data, &length))
        return false;
    SDL_AudioCVT cvt;
    const int built =
        SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, 1, kNyRecoSampleRate);
    if (built < 0) {
        SDL_FreeWAV(data);
        return false;
    }
    std::vector<Uint8> buffer(static_cast<std::size_t>(length) * std::max(cvt.len_mult, 1));
    std::memcpy(buffer.data(), data, length);
    SDL_FreeWAV(data);
    cvt.buf = buffer.data();
    cvt.len = static_cast<int>(length);
    if (built > 0 && SDL_ConvertAudio(&cvt) != 0)
        return false;
    const std::size_t bytes = built > 0 ? static_cast<std::size_t>(cvt.len_cvt) : length;
    samples.resize(bytes / sizeof(std::int16_t));
    std::memcpy(samples.data(), buffer.data(), samples.size() * sizeof(std::int16_t));
    return true;
}

NyWavFileSource::NyWavFileSource(std::string path, double trailingSilence)
    : path_(std::move(path)),
      silence_(static_cast<std::size_t>(std::max(trailingSilence, 0.0) * kNyRecoSampleRate)) {}

bool NyWavFileSource::Open() {
    open_ = NyLoadWavAs16kMono(path_, samples_);
    at_ = 0;
    return open_;
}

void NyWavFileSource::Close() {
    open_ = false;
}

std::size_t NyWavFileSource::Read(std::int16_t *samples, std::size_t max) {
    if (!open_)
        return 0;
    const std::size_t total = samples_.size() + silence_;
    const std::size_t n = std::min(max, total - at_);
    for (std::size_t i = 0; i < n; ++i, ++at_)
        samples[i] = at_ < samples_.size() ? samples_[at_] : 0;
    return n;
}

NySdlCaptureSource::~NySdlCaptureSource() {
    Close();
}

bool NySdlCaptureSource::Open() {
    if (device_ != 0)
        return true;
    if (!subsystem_) {
        // SDL would otherwise turn SIGINT and SIGTERM into quit events that nobody reads here.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (!NyStartAudioSubsystem()) {
            NySayNoAudioDevice(NyAudioSide::Capture);
            return false;
        }
        subsystem_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = kNyRecoSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = nullptr; // queued: Read takes what SDL has captured
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (device_ == 0) {
        // Give the subsystem back, so a machine without a microphone holds nothing open.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
        NySayNoAudioDevice(NyAudioSide::Capture);
        return false;
    }
    // The default device's name; SDL gives none on some drivers, and then the first capture device's.
    name_.clear();
    char *name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&name, &spec, 1) == 0 && name) {
        name_ = name;
        SDL_free(name);
    } else if (SDL_GetNumAudioDevices(1) > 0) {
        const char *first = SDL_GetAudioDeviceName(0, 1);
        name_ = first ? first : "";
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void NySdlCaptureSource::Close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }
}

bool NySdlCaptureSource::IsOpen() const {
    return device_ != 0 && SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED;
}

std::size_t NySdlCaptureSource::Read(std::int16_t *samples, std::size_t max) {
    if (device_ == 0)
        return 0;
    const Uint32 got = SDL_DequeueAudio(device_, samples, static_cast<Uint32>(max * sizeof(std::int16_t)));
    return got / sizeof(std::int16_t);
}
