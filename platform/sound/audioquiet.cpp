// Quiet audio start-up; see audioquiet.h for the why.
#include "platform/sound/audioquiet.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <SDL.h>
#include <alsa/asoundlib.h>

namespace {

std::atomic<bool> gSaidOutput{false};
std::atomic<bool> gSaidCapture{false};

// ALSA's errors say why a device did not open; our own line says that it did not.
void DropAlsaError(const char *, int, const char *, int, const char *, ...) {}

bool SameName(const std::string &a, const char *b) {
    return b && a.size() == std::strlen(b) && SDL_strncasecmp(a.c_str(), b, a.size()) == 0;
}

// SDL_AUDIODRIVER may name one driver or a comma-separated list of them.
bool SdlHasAskedDriver() {
    const int count = SDL_GetNumAudioDrivers();
    if (count <= 0)
        return false;
    const char *asked = std::getenv("SDL_AUDIODRIVER");
    if (!asked || !*asked)
        return true;
    std::string list = asked;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string name = list.substr(start, end - start);
        for (int i = 0; i < count; ++i)
            if (SameName(name, SDL_GetAudioDriver(i)))
                return true;
        start = end + 1;
    }
    return false;
}

} // namespace

void NyQuietSoundLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&DropAlsaError); });
}

bool NyStartAudioSubsystem() {
    NyQuietSoundLibrary();
    // SDL would turn SIGINT and SIGTERM into its own quit events, which nobody reads here.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!SdlHasAskedDriver())
        return false;
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

const char *NyNoAudioDeviceLine(NyAudioSide side) {
    return side == NyAudioSide::Output ? "sounds are off: no audio output device"
                                       : "listening waits for a microphone";
}

void NySayNoAudioDevice(NyAudioSide side) {
    std::atomic<bool> &said = side == NyAudioSide::Output ? gSaidOutput : gSaidCapture;
    if (!said.exchange(true))
        std::fprintf(stderr, "%s\n", NyNoAudioDeviceLine(side));
}
