// Where the recogniser's audio comes from: 16 kHz mono signed 16-bit samples, pulled by the
// recognition context from the GUI thread. The default is the system's capture device through SDL2;
// tests and the evaluation read WAV files instead.
//
// The capture device is opened with SDL's queue (no callback of ours runs on SDL's audio thread):
// SDL fills the queue, Read empties it. A machine without a microphone is normal: Open then fails
// and the context tries again later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kNyRecoSampleRate = 16000;

class NyAudioSource {
  public:
    virtual ~NyAudioSource() = default;
    // Starts delivering; false when the input cannot be opened now.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // True while open and delivering; false once the input was lost (a device unplugged).
    virtual bool IsOpen() const = 0;
    // Copies up to max waiting samples into samples; returns how many (0 when none waits).
    virtual std::size_t Read(std::int16_t *samples, std::size_t max) = 0;
    // Names the device behind the input once open, so that what was learned about one microphone is
    // not used for another; empty when there is no such name (files).
    virtual std::string DeviceName() const { return {}; }
};

// A WAV file (any format SDL reads: PCM, float, ADPCM; any rate and channel count), converted to
// 16 kHz mono on Open. Every sample is waiting at once, so one pump reads the file to its end; after
// that it gives trailingSilence seconds of zeros, as a quiet room would, then nothing.
class NyWavFileSource : public NyAudioSource {
  public:
    explicit NyWavFileSource(std::string path, double trailingSilence = 1.0);
    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return open_; }
    std::size_t Read(std::int16_t *samples, std::size_t max) override;

    // The converted samples (after a successful Open).
    const std::vector<std::int16_t> &Samples() const { return samples_; }

  private:
    std::string path_;
    std::size_t silence_;
    std::vector<std::int16_t> samples_;
    std::size_t at_ = 0;
    bool open_ = false;
};

// Reads a WAV file as 16 kHz mono samples; false when it cannot be read or converted.
bool NyLoadWavAs16kMono(const std::string &path, std::vector<std::int16_t> &samples);

// The default capture device through SDL2. Open initialises SDL's audio subsystem (shared with the
// sound player) and the device; Close gives both back.
class NySdlCaptureSource : public NyAudioSource {
  public:
    NySdlCaptureSource() = default;
    ~NySdlCaptureSource() override;
    NySdlCaptureSource(const NySdlCaptureSource &) = delete;
    NySdlCaptureSource &operator=(const NySdlCaptureSource &) = delete;

    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    std::size_t Read(std::int16_t *samples, std::size_t max) override;
    std::string DeviceName() const override { return name_; }

  private:
    std::uint32_t device_ = 0;
    std::string name_;
    bool subsystem_ = false;
};
