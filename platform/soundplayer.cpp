// One sound at a time over SDL_mixer; see soundplayer.h for the why.
#include "platform/soundplayer.h"

#include <atomic>

#include <QMetaObject>

#include <SDL.h>
#include <SDL_mixer.h>

#include "platform/audioquiet.h"

namespace {

// Shared with the music-finished hook. gReceiver changes only while the hook is not installed;
// gPlayingTag only while no music plays (before Mix_PlayMusic, after halting).
std::atomic<NySoundPlayer *> gReceiver{nullptr};
std::atomic<NySoundTag> gPlayingTag{0};
std::atomic<NySoundTag> gLastTag{0}; // tags stay unique across players

} // namespace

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
    if (!NyStartAudioSubsystem()) {
        NySayNoAudioDevice(NyAudioSide::Output);
        return false;
    }
    // A decoder that fails to load here only makes files of its format fail to open.
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 2048) != 0) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        NySayNoAudioDevice(NyAudioSide::Output);
        return false;
    }
    gReceiver = this;
    Mix_HookMusicFinished(&NySoundPlayer::MusicFinished);
    device_ = Device::Open;
    return true;
}

void NySoundPlayer::CloseDevice() {
    if (device_ == Device::Open) {
        // Installing the null hook waits for a running hook to return; after it nothing posts to us.
        Mix_HookMusicFinished(nullptr);
        gReceiver = nullptr;
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    device_ = Device::NotTried;
}

bool NySoundPlayer::Play(const std::string &file) {
    Close();
    if (!OpenDevice())
        return false;
    music_ = Mix_LoadMUS(file.c_str());
    if (!music_)
        return false;
    tag_ = ++gLastTag;
    gPlayingTag = tag_;
    if (Mix_PlayMusic(music_, 1) != 0) {
        Close();
        return false;
    }
    playing_ = true;
    return true;
}

void NySoundPlayer::Close() {
    if (music_) {
        // Halting reports the end through the hook at once; that report carries the old tag and is dropped.
        Mix_HaltMusic();
        Mix_FreeMusic(music_);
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
