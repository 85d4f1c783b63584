// One sound at a time over SDL_mixer; see soundplayer.h for the why.
#include "platform/sound/soundplayer.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include <QMetaObject>

#include <SDL.h>
#include <SDL_mixer.h>

#include "platform/lazylibrary.h"
#include "platform/sound/audioquiet.h"
#include "platform/sound/mp3decode.h"

namespace {

// Shared with the music-finished hook. gReceiver changes only while the hook is not installed;
// gPlayingTag only while no music plays (before Mix_PlayMusic, after halting).
std::atomic<NySoundPlayer *> gReceiver{nullptr};
std::atomic<NySoundTag> gPlayingTag{0};
std::atomic<NySoundTag> gLastTag{0}; // tags stay unique across players

// Opened at the first sound, not at start-up (platform/lazylibrary.h).
struct MixerLibrary {
    decltype(&Mix_Init) init = nullptr;
    decltype(&Mix_Quit) quit = nullptr;
    decltype(&Mix_OpenAudio) openAudio = nullptr;
    decltype(&Mix_CloseAudio) closeAudio = nullptr;
    decltype(&Mix_HookMusicFinished) hookMusicFinished = nullptr;
    decltype(&Mix_LoadMUSType_RW) loadMusTypeRw = nullptr;
    decltype(&Mix_FreeMusic) freeMusic = nullptr;
    decltype(&Mix_PlayMusic) playMusic = nullptr;
    decltype(&Mix_HaltMusic) haltMusic = nullptr;
    std::string error; // why it cannot be used; empty when it can
};

const MixerLibrary &Mixer() {
    static const MixerLibrary mixer = [] {
        MixerLibrary m;
        static NyLazyLibrary library({"libSDL2_mixer-2.0.so.0"});
        if (!library.Resolve("Mix_Init", m.init) || !library.Resolve("Mix_Quit", m.quit) ||
            !library.Resolve("Mix_OpenAudio", m.openAudio) ||
            !library.Resolve("Mix_CloseAudio", m.closeAudio) ||
            !library.Resolve("Mix_HookMusicFinished", m.hookMusicFinished) ||
            !library.Resolve("Mix_LoadMUSType_RW", m.loadMusTypeRw) ||
            !library.Resolve("Mix_FreeMusic", m.freeMusic) ||
            !library.Resolve("Mix_PlayMusic", m.playMusic) || !library.Resolve("Mix_HaltMusic", m.haltMusic))
            m.error = library.Error();
        return m;
    }();
    return mixer;
}

// An MP3 as the sound library reads it: a WAV file whose samples our quiet decoder makes as they are
// read. SDL_mixer.h says a loader reads all it needs before it returns, but SDL_mixer 2.6 (seen by
// experiment) reads a music file while the music plays, on its audio thread under the audio lock, and
// closes it when the music is freed, after halting it, or when loading fails. While loading it seeks past
// the data chunk to look for more chunks, finds the end there, and seeks back to the data to play.
NyMp3WavStream &StreamOf(SDL_RWops *file) {
    return *static_cast<NyMp3WavStream *>(file->hidden.unknown.data1);
}

SDL_RWops *OpenMp3AsWav(const std::string &file) {
    std::unique_ptr<NyMp3WavStream> stream = NyMp3WavStream::Open(file);
    SDL_RWops *rw = stream ? SDL_AllocRW() : nullptr;
    if (!rw)
        return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->size = [](SDL_RWops *) -> Sint64 { return -1; }; // known only at the end
    rw->seek = [](SDL_RWops *file, Sint64 offset, int whence) -> Sint64 {
        NyMp3WavStream &stream = StreamOf(file);
        const Sint64 from = whence == RW_SEEK_SET   ? 0
                            : whence == RW_SEEK_CUR ? static_cast<Sint64>(stream.Position())
                                                    : -1; // no end to count from
        if (from < 0 || from + offset < 0)
            return -1;
        stream.Seek(static_cast<uint64_t>(from + offset));
        return from + offset;
    };
    rw->read = [](SDL_RWops *file, void *into, size_t size, size_t count) -> size_t {
        return size == 0 ? 0 : StreamOf(file).Read(into, size * count) / size;
    };
    rw->write = [](SDL_RWops *, const void *, size_t, size_t) -> size_t { return 0; };
    rw->close = [](SDL_RWops *file) -> int {
        delete &StreamOf(file);
        SDL_FreeRW(file);
        return 0;
    };
    rw->hidden.unknown.data1 = stream.release();
    return rw;
}

} // namespace

NySoundFormat SoundFileFormat(const std::string &file) {
    unsigned char head[12] = {};
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char *>(head), sizeof head) && in.gcount() < 4)
        return NySoundFormat::None;
    const auto starts = [&head](const char *magic, size_t at = 0) {
        return std::string_view(reinterpret_cast<const char *>(head) + at, std::strlen(magic)) == magic;
    };
    if (starts("RIFF") && starts("WAVE", 8))
        return NySoundFormat::Wav;
    if (starts("OggS"))
        return NySoundFormat::Ogg;
    if (starts("ID3"))
        return NySoundFormat::Mp3;
    // An MPEG audio frame without a tag before it: the sync bits, then no reserved version, layer,
    // bit rate or sampling rate.
    const bool frame = head[0] == 0xFF && (head[1] & 0xE0) == 0xE0 && ((head[1] >> 3) & 3) != 1 &&
                       ((head[1] >> 1) & 3) != 0 && (head[2] >> 4) != 15 && ((head[2] >> 2) & 3) != 3;
    return frame ? NySoundFormat::Mp3 : NySoundFormat::None;
}

NySoundPlayer::NySoundPlayer(QObject *parent) : QObject(parent) {}

NySoundPlayer::~NySoundPlayer() {
    Close();
    CloseDevice();
}

bool NySoundPlayer::OpenDevice() {
    if (device_ != Device::NotTried)
        return device_ == Device::Open;
    // One attempt per player: without a device, every later word would otherwise pay for a new try.
    device_ = Device::Missing;
    const MixerLibrary &mix = Mixer();
    if (!mix.error.empty()) {
        static std::atomic<bool> said{false};
        if (!said.exchange(true))
            std::fprintf(stderr, "sounds are off: %s\n", mix.error.c_str());
        return false;
    }
    if (!NyStartAudioSubsystem()) {
        NySayNoAudioDevice(NyAudioSide::Output);
        return false;
    }
    // A decoder that fails to load here only makes files of its format fail to open. The mixer decodes
    // WAV and Ogg only: MP3s reach it decoded already.
    mix.init(MIX_INIT_OGG);
    if (mix.openAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        mix.quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        NySayNoAudioDevice(NyAudioSide::Output);
        return false;
    }
    gReceiver = this;
    mix.hookMusicFinished(&NySoundPlayer::MusicFinished);
    device_ = Device::Open;
    return true;
}

void NySoundPlayer::CloseDevice() {
    if (device_ == Device::Open) {
        const MixerLibrary &mix = Mixer();
        // Installing the null hook waits for a running hook to return; after it nothing posts to us.
        mix.hookMusicFinished(nullptr);
        gReceiver = nullptr;
        mix.closeAudio();
        mix.quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    device_ = Device::NotTried;
}

bool NySoundPlayer::Play(const std::string &file) {
    Close();
    if (!OpenDevice())
        return false;
    const MixerLibrary &mix = Mixer();
    switch (SoundFileFormat(file)) {
    case NySoundFormat::None:
        return false;
    case NySoundFormat::Wav:
        music_ = mix.loadMusTypeRw(SDL_RWFromFile(file.c_str(), "rb"), MUS_WAV, 1);
        break;
    case NySoundFormat::Ogg:
        music_ = mix.loadMusTypeRw(SDL_RWFromFile(file.c_str(), "rb"), MUS_OGG, 1);
        break;
    case NySoundFormat::Mp3:
        music_ = mix.loadMusTypeRw(OpenMp3AsWav(file), MUS_WAV, 1);
        break;
    }
    if (!music_)
        return false;
    tag_ = ++gLastTag;
    gPlayingTag = tag_;
    if (mix.playMusic(music_, 1) != 0) {
        Close();
        return false;
    }
    playing_ = true;
    return true;
}

void NySoundPlayer::Close() {
    if (music_) {
        const MixerLibrary &mix = Mixer();
        // Halting reports the end through the hook at once; that report carries the old tag and is dropped.
        mix.haltMusic();
        mix.freeMusic(music_);
        music_ = nullptr;
    }
    gPlayingTag = 0;
    tag_ = 0;
    playing_ = false;
}

// Runs on SDL's audio thread, or on the GUI thread inside Mix_HaltMusic, with the audio device locked:
// it must not call the mixer nor touch the player's state, only post the tag to the GUI thread.
void NySoundPlayer::MusicFinished() {
    NySoundPlayer *receiver = gReceiver.load();
    if (!receiver)
        return;
    const NySoundTag tag = gPlayingTag.load();
    QMetaObject::invokeMethod(
        receiver, [receiver, tag] { receiver->HandleEndReport(tag); }, Qt::QueuedConnection);
}

void NySoundPlayer::HandleEndReport(NySoundTag tag) {
    if (!playing_ || tag != tag_)
        return; // the sound it belongs to was closed or replaced
    playing_ = false;
    if (OnNotify)
        OnNotify(tag);
}
