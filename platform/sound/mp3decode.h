// MP3 files decoded by a quiet decoder of our own, while they play. The sound library hands an MP3 to
// libmpg123 with its default settings, under which the decoder writes what it makes of a damaged file (a
// tag of a wrong length, a lost frame header, each resync) to standard error, from the audio thread while
// the file plays; no setting of the sound library reaches it. So the player reads an MP3 through a
// libmpg123 handle of its own, told to be quiet, and gives it to the sound library as a WAV file whose
// samples are decoded only as the sound library reads them. The whole sound plays, streamed like any
// other music, and what a stream holds stays the same whatever the file's length: the decoder and one
// block of samples (bench/README.md).
//
// Opening reads the file's first frames: their format goes into the WAV header, and a file without audio
// is refused at once, before anything plays. The rest is decoded on whichever thread reads, the sound
// library's audio thread; one thread at a time. libmpg123 is opened at the first MP3
// (platform/lazylibrary.h). Nothing is ever written to standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// A 16-bit PCM WAV file: its header, then the samples.
inline constexpr std::size_t kWavHeaderBytes = 44;

class NyMp3WavStream {
  public:
    // The file as a WAV, at its first byte. Null when the file is no regular file, holds no audio the
    // decoder can read, or libmpg123 cannot be loaded. A damaged file gives what can be decoded of it.
    static std::unique_ptr<NyMp3WavStream> Open(const std::string &file);
    ~NyMp3WavStream();
    NyMp3WavStream(const NyMp3WavStream &) = delete;
    NyMp3WavStream &operator=(const NyMp3WavStream &) = delete;

    // Up to `bytes` of the WAV from Position() on, which moves past them; 0 at the end of the audio.
    // The length is known only once the decoder reaches the end, so the header says the longest data a
    // WAV can hold (over six hours at 44.1 kHz stereo) and the audio ends at the first empty read. The
    // audio also ends where the stream changes its rate or channels: one WAV holds one format.
    std::size_t Read(void *into, std::size_t bytes);

    // Moves to `position`. The next read in the data decodes from there: onwards from the samples held,
    // or, for a place before them, from the file's start again.
    void Seek(std::uint64_t position);
    std::uint64_t Position() const;

    long Rate() const;
    int Channels() const;

  private:
    struct Decoder;
    explicit NyMp3WavStream(std::unique_ptr<Decoder> decoder);
    std::unique_ptr<Decoder> d_;
};

// What the streams of this process cost, for tests and benchmarks; any thread.
struct NyMp3StreamFigures {
    std::size_t bytesHeld = 0;      // kept for decoded samples by the streams open now
    std::uint64_t bytesDecoded = 0; // samples decoded by all streams so far
};
NyMp3StreamFigures Mp3StreamFigures();
