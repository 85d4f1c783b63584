// What the speech tests listen to: the picture words of the checked-in recordings, and audio inputs
// that name a capture device, so that a test can play a new microphone or the same one again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/speech/recognition.h"

// The words of <data>/known (files <word>_<voice>.wav), sorted.
inline std::vector<std::string> RecordedWords(const std::filesystem::path &data) {
    std::vector<std::string> words;
    for (const auto &entry : std::filesystem::directory_iterator(data / "known")) {
        const std::string stem = entry.path().stem().string();
        const std::string word = stem.substr(0, stem.rfind('_'));
        if (std::find(words.begin(), words.end(), word) == words.end())
            words.push_back(word);
    }
    std::sort(words.begin(), words.end());
    return words;
}

// An input that opens at once and brings nothing, named as a capture device.
class NamedSilence : public NyAudioSource {
  public:
    explicit NamedSilence(std::string name) : name_(std::move(name)) {}
    bool Open() override { return open_ = true; }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    std::size_t Read(std::int16_t *, std::size_t) override { return 0; }
    std::string DeviceName() const override { return name_; }

  private:
    std::string name_;
    bool open_ = false;
};

// A recording, named as a capture device.
class NamedWav : public NyWavFileSource {
  public:
    NamedWav(const std::string &path, std::string name) : NyWavFileSource(path), name_(std::move(name)) {}
    std::string DeviceName() const override { return name_; }

  private:
    std::string name_;
};
