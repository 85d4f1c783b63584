// Sound player tests on SDL's dummy and disk audio drivers (never a sound card). Each test picks its
// driver before the player opens the device. Waits for end reports are bounded, not timed checks.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include "platform/sound/soundplayer.h"
#include "tests/support/sandbox.h"
#include "tests/support/sinewav.h"
#include "tests/support/stateguard.h"

namespace {

using testsupport::SandBoxDir;
using testsupport::ScopedEnv;
using testsupport::SineWav;

// Processes GUI-thread events until done() or a generous bound runs out.
bool PumpUntil(const std::function<bool()> &done, int boundMs = 10000) {
    QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    return true;
}

// Delivers every event posted so far: a marker posted now runs after all of them.
void DeliverPostedEvents() {
    bool reached = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(PumpUntil([&] { return reached; }));
}

struct Notice {
    NySoundTag tag;
    bool onGuiThread;
};

class SoundPlayerTest : public ::testing::Test {
  protected:
    void UseDriver(const std::string &driver) {
        driver_ = std::make_unique<ScopedEnv>("SDL_AUDIODRIVER", driver);
    }

    // Records every end report the player makes.
    void Watch(NySoundPlayer &player) {
        player.OnNotify = [this](NySoundTag tag) {
            notices_.push_back({tag, QThread::currentThread() == QCoreApplication::instance()->thread()});
        };
    }

    bool WaitForNotice() {
        return PumpUntil([this] { return !notices_.empty(); });
    }

    SandBoxDir box_;
    std::vector<Notice> notices_;
    std::unique_ptr<ScopedEnv> driver_;
};

// --- playing to the end, per format ---

struct FormatCase {
    const char *name;
    const char *extension;
};

void PrintTo(const FormatCase &c, std::ostream *os) {
    *os << c.name;
}

class SoundPlayerFormat : public SoundPlayerTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(SoundPlayerFormat, PlaysToTheEndAndReportsItOnTheGuiThread) {
    UseDriver("dummy");
    const std::string ext = GetParam().extension;
    std::string file = box_ / ("short." + ext);
    if (ext == "wav") {
        box_.WriteFile("short.wav", SineWav(0.2));
    } else {
        // Encoded by sox; needs its ogg and mp3 format modules (libsox-fmt-base, libsox-fmt-mp3).
        const std::string cmd = "sox -q -n -r 44100 -c 1 '" + file + "' synth 0.2 sine 440 2>/dev/null";
        if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(file))
            GTEST_SKIP() << "sox cannot write ." << ext << " here";
    }

    NySoundPlayer player;
    Watch(player);
    ASSERT_TRUE(player.Play(file));
    EXPECT_TRUE(player.IsPlaying());
    const NySoundTag tag = player.CurrentTag();
    EXPECT_NE(tag, 0u);

    ASSERT_TRUE(WaitForNotice());
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].tag, tag);
    EXPECT_TRUE(notices_[0].onGuiThread);
    EXPECT_FALSE(player.IsPlaying());
}

const FormatCase kFormats[] = {{"Wav", "wav"}, {"Ogg", "ogg"}, {"Mp3", "mp3"}};
INSTANTIATE_TEST_SUITE_P(Formats, SoundPlayerFormat, ::testing::ValuesIn(kFormats),
                         [](const auto &info) { return std::string(info.param.name); });

// --- closing and replacing report nothing for the sound that follows ---

TEST_F(SoundPlayerTest, ClosedOrReplacedSoundsReportNothing) {
    UseDriver("dummy");
    const std::string longA = box_.WriteFile("a.wav", SineWav(5));
    const std::string longB = box_.WriteFile("b.wav", SineWav(5));
    const std::string shortC = box_.WriteFile("c.wav", SineWav(0.2));
    NySoundPlayer player;
    Watch(player);

    ASSERT_TRUE(player.Play(longA));
    const NySoundTag tagA = player.CurrentTag();
    ASSERT_TRUE(player.Play(longB)); // halts A, whose end report is now queued
    const NySoundTag tagB = player.CurrentTag();
    EXPECT_NE(tagA, tagB);
    DeliverPostedEvents();
    EXPECT_TRUE(player.IsPlaying()) << "A's halt made B look finished";
    EXPECT_TRUE(notices_.empty());

    player.Close();
    EXPECT_FALSE(player.IsPlaying());
    ASSERT_TRUE(player.Play(shortC));
    const NySoundTag tagC = player.CurrentTag();
    ASSERT_TRUE(WaitForNotice());
    // B's halt report came first; only C's own end was reported.
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].tag, tagC);
}

// --- failed starts ---

enum class Make { Nothing, File, Folder };

struct BadFileCase {
    const char *name;
    Make make;
    const char *file; // relative to the sandbox
    std::string_view content;
};

void PrintTo(const BadFileCase &c, std::ostream *os) {
    *os << c.name;
}

class SoundPlayerBadFile : public SoundPlayerTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(SoundPlayerBadFile, FailsToStartQuietlyLeavesNothingPlayingAndLaterSoundsStillPlay) {
    UseDriver("dummy");
    const BadFileCase &c = GetParam();
    std::string bad = box_ / c.file;
    if (c.make == Make::File)
        box_.WriteFile(c.file, std::string(c.content));
    else if (c.make == Make::Folder)
        box_.MakeDir(c.file);
    const std::string longA = box_.WriteFile("a.wav", SineWav(5));
    const std::string shortB = box_.WriteFile("b.wav", SineWav(0.2));
    NySoundPlayer player;
    Watch(player);

    // Nothing of the sound library's decoders reaches the terminal.
    testing::internal::CaptureStderr();
    const bool played = player.Play(bad);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(played);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(player.CurrentTag(), 0u);

    // The same after a sound that was playing: that sound stops and its halt reports nothing.
    ASSERT_TRUE(player.Play(longA));
    testing::internal::CaptureStderr();
    const bool playedAfter = player.Play(bad);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(playedAfter);
    EXPECT_FALSE(player.IsPlaying());
    DeliverPostedEvents();
    EXPECT_TRUE(notices_.empty());

    ASSERT_TRUE(player.Play(shortB));
    const NySoundTag tagB = player.CurrentTag();
    ASSERT_TRUE(WaitForNotice());
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].tag, tagB);
}

constexpr std::string_view kText = "this is not a sound at all, just words in a file\n";
const BadFileCase kBadFiles[] = {
    {"Missing", Make::Nothing, "missing.wav", {}},
    {"Folder", Make::Folder, "folder.wav", {}},
    {"Empty", Make::File, "empty.wav", {}},
    {"TextAsWav", Make::File, "text.wav", kText},
    {"TextAsOgg", Make::File, "text.ogg", kText},
    {"TextAsMp3", Make::File, "text.mp3", kText},
    {"WavCutInItsHeader", Make::File, "cut.wav", std::string_view("RIFF\x24\0\0\0WAVEfmt ", 16)},
};
INSTANTIATE_TEST_SUITE_P(BadFiles, SoundPlayerBadFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto &info) { return std::string(info.param.name); });

// --- no audio device ---

TEST_F(SoundPlayerTest, WithoutAnAudioDeviceSoundIsOff) {
    UseDriver("nonexistent_driver");
    const std::string file = box_.WriteFile("a.wav", SineWav(0.2));
    NySoundPlayer player;
    Watch(player);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_FALSE(player.Play(file));
        EXPECT_FALSE(player.IsPlaying());
        EXPECT_EQ(player.CurrentTag(), 0u);
    }
    player.Close();
    DeliverPostedEvents();
    EXPECT_TRUE(notices_.empty());
}

// Without a device the player says so once, in our words, and the sound library says nothing. ALSA is
// pointed at a configuration whose default device names one that does not exist: it fails the same on
// every machine, with or without a sound card, and would print its own lines if let.
const char kAlsaWithoutDevice[] = "pcm.!default { type plug slave.pcm \"no_such_device\" }\n";

void PlayTwiceWithoutADevice(const std::string &file) {
    NySoundPlayer player;
    const bool played = player.Play(file) || player.Play(file);
    std::exit(played ? 1 : 0);
}

TEST_F(SoundPlayerTest, WithoutAnAudioDeviceSaysSoOnceAndTheSoundLibraryNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedEnv alsa("ALSA_CONFIG_PATH", box_.WriteFile("alsa.conf", kAlsaWithoutDevice));
    UseDriver("alsa");
    const std::string file = box_.WriteFile("a.wav", SineWav(0.2));
    // The whole of standard error: the one line.
    EXPECT_EXIT(PlayTwiceWithoutADevice(file), ::testing::ExitedWithCode(0),
                "^sounds are off: no audio output device\n$");
}

// --- the samples reach the device ---

TEST_F(SoundPlayerTest, SamplesReachTheDevice) {
    UseDriver("disk");
    const std::string out = box_ / "device.raw";
    ScopedEnv diskFile("SDL_DISKAUDIOFILE", out);
    const std::string file = box_.WriteFile("a.wav", SineWav(0.2));
    {
        NySoundPlayer player;
        Watch(player);
        ASSERT_TRUE(player.Play(file));
        ASSERT_TRUE(WaitForNotice());
    } // closing the device flushes the file

    const std::string raw = testsupport::ReadWholeFile(out);
    ASSERT_FALSE(raw.empty());
    int peak = 0;
    for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
        const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[i]) |
                                                      (static_cast<std::uint8_t>(raw[i + 1]) << 8));
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    EXPECT_GT(peak, 8000) << "the sine (peak 16000) did not reach the device";
}

// --- the process keeps its own signal handling ---

TEST_F(SoundPlayerTest, OpeningTheDeviceLeavesTerminationSignalsAlone) {
    UseDriver("dummy");
    const std::string file = box_.WriteFile("a.wav", SineWav(0.2));
    for (int sig : {SIGINT, SIGTERM}) {
        struct sigaction before {};
        ASSERT_EQ(sigaction(sig, nullptr, &before), 0);
        NySoundPlayer player;
        ASSERT_TRUE(player.Play(file));
        struct sigaction after {};
        ASSERT_EQ(sigaction(sig, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, before.sa_handler) << "signal " << sig;
    }
}

// --- destroyed while a sound plays ---

TEST_F(SoundPlayerTest, DestroyedWhilePlayingThenANewPlayerWorks) {
    UseDriver("dummy");
    const std::string longA = box_.WriteFile("a.wav", SineWav(5));
    const std::string shortB = box_.WriteFile("b.wav", SineWav(0.2));
    {
        NySoundPlayer player;
        Watch(player);
        ASSERT_TRUE(player.Play(longA));
    }
    DeliverPostedEvents(); // the halt report addressed to the destroyed player goes nowhere
    EXPECT_TRUE(notices_.empty());

    NySoundPlayer next;
    Watch(next);
    ASSERT_TRUE(next.Play(shortB));
    ASSERT_TRUE(WaitForNotice());
    EXPECT_EQ(notices_.at(0).tag, next.CurrentTag());
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::InstallStateGuard();
    return RUN_ALL_TESTS();
}
