// Plays one sound file at a time (wav, mp3, ogg) through SDL2_mixer's music stream, for the spoken
// word sounds; an MP3 is decoded while it plays, by a decoder of our own that keeps quiet
// (mp3decode.h). The audio device is opened on the first Play and held until the player is destroyed;
// when it cannot be opened, sound stays off for the player's life, Play returns false and the
// process says once on standard error that sounds are off (audioquiet.h keeps ALSA's own lines away).
//
// Threads: create, use and destroy the player on the GUI thread. SDL_mixer reports the end of the
// music on its audio thread (natural end) or inside the halting call (Close, or the Close that starts
// every Play). Those reports only read an atomic tag and post it to the player, so OnNotify always runs
// on the GUI thread, from its event loop. Each Play gets a new tag; a report whose tag is not the
// current sound's (the sound was closed, or another one was started since) is dropped, so a closed
// sound never makes the next one look finished.
//
// The mixer's music stream is process-wide: keep one player alive at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QObject>

struct _Mix_Music;

// What a file holds by its first bytes, whatever its name says: a WAV file (RIFF of the WAVE form, not
// any RIFF: an AVI is one too), an Ogg stream, or MP3 audio (an ID3 tag, or a frame header). The player
// plays each by its format, never by its name: the sound library would hand any file named *.mp3 to
// its MP3 decoder, which writes what it makes of it to standard error. A file of none of them is not
// played, and nothing is said. MP3 audio is decoded by the player's own quiet decoder (mp3decode.h).
enum class NySoundFormat { None, Wav, Ogg, Mp3 };
NySoundFormat SoundFileFormat(const std::string &file);

using NySoundTag = std::uint64_t; // 0 is "no sound"

class NySoundPlayer : public QObject {
  public:
    explicit NySoundPlayer(QObject *parent = nullptr);
    ~NySoundPlayer() override;
    NySoundPlayer(const NySoundPlayer &) = delete;
    NySoundPlayer &operator=(const NySoundPlayer &) = delete;

    // Closes the current sound (reporting nothing), then opens the file and starts it. False when there
    // is no audio device or the file cannot be opened or decoded; the player is then not playing.
    bool Play(const std::string &file);

    // Stops and releases the current sound; its end is not reported. Does nothing when none is open.
    void Close();

    // A sound was started and its end has not been reported yet.
    bool IsPlaying() const { return playing_; }

    // The tag of the open sound (started by the last Play, not closed since); 0 when none is open.
    NySoundTag CurrentTag() const { return tag_; }

    // Called on the GUI thread once when the current sound has played to its end.
    std::function<void(NySoundTag)> OnNotify;

  private:
    bool OpenDevice();
    void CloseDevice();
    void HandleEndReport(NySoundTag tag);
    static void MusicFinished();

    enum class Device { NotTried, Open, Missing };
    Device device_ = Device::NotTried;
    _Mix_Music *music_ = nullptr;
    NySoundTag tag_ = 0;
    bool playing_ = false;
};
