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
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/sound/mp3decode.h"
#include "platform/sound/soundplayer.h"
#include "tests/support/sandbox.h"
#include "tests/support/sinewav.h"
#include "tests/support/stateguard.h"

namespace {

using testsupport::SandBoxDir;
using testsupport::ScopedEnv;
using testsupport::SineWav;
using namespace std::string_view_literals;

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

    // Plays the file to its end on SDL's disk driver and gives the loudest 16-bit sample it wrote; -1
    // when the file did not play.
    int PeakAtTheDevice(const std::string &file) {
        UseDriver("disk");
        const std::string out = box_ / "device.raw";
        ScopedEnv diskFile("SDL_DISKAUDIOFILE", out);
        {
            NySoundPlayer player;
            Watch(player);
            if (!player.Play(file) || !WaitForNotice())
                return -1;
        } // closing the device flushes the file
        const std::string raw = testsupport::ReadWholeFile(out);
        int peak = 0;
        for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
            const auto sample = static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[i]) |
                                                          (static_cast<std::uint8_t>(raw[i + 1]) << 8));
            peak = std::max(peak, std::abs(static_cast<int>(sample)));
        }
        return peak;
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
    // RIFF, but of the AVI form: a film named like a sound.
    {"AviAsMp3", Make::File, "film.mp3", "RIFF\x24\x10\0\0AVI LIST\x10\x01\0\0hdrlavih"sv},
};
INSTANTIATE_TEST_SUITE_P(BadFiles, SoundPlayerBadFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto &info) { return std::string(info.param.name); });

// --- damaged MP3 files: the decoder's own lines never reach the terminal ---

// Bytes of a fixed pseudo-random sequence: the same file on every run.
std::string RandomBytes(size_t n, unsigned seed) {
    std::minstd_rand random(seed);
    std::string bytes(n, '\0');
    for (char &b : bytes)
        b = static_cast<char>(random() & 0xFF);
    return bytes;
}

// A second of a tone encoded by sox; empty when sox cannot write MP3 here.
std::string ToneMp3(const SandBoxDir &box) {
    const std::string file = box / "tone.mp3";
    const std::string cmd = "sox -q -n -r 44100 -c 1 '" + file + "' synth 1 sine 440 2>/dev/null";
    if (std::system(cmd.c_str()) != 0)
        return {};
    return testsupport::ReadWholeFile(file);
}

struct DamagedCase {
    const char *name;
    std::function<std::string(const SandBoxDir &)> bytes; // empty: cannot be made here
};

void PrintTo(const DamagedCase &c, std::ostream *os) {
    *os << c.name;
}

class DamagedMp3 : public SoundPlayerTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedMp3, PlaysOrNotButPrintsNothingAndLaterSoundsStillPlay) {
    UseDriver("dummy");
    const std::string bytes = GetParam().bytes(box_);
    if (bytes.empty())
        GTEST_SKIP() << "sox cannot write .mp3 here";
    const std::string file = box_.WriteFile("quail_1.mp3", bytes);
    const std::string shortB = box_.WriteFile("b.wav", SineWav(0.2));
    NySoundPlayer player;
    Watch(player);

    // Through the whole decoding: what the decoder finds on the audio thread while it plays too.
    testing::internal::CaptureStderr();
    if (player.Play(file)) {
        EXPECT_TRUE(WaitForNotice()) << "a sound that started reports its end";
    }
    player.Close();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(player.IsPlaying());

    notices_.clear();
    ASSERT_TRUE(player.Play(shortB));
    ASSERT_TRUE(WaitForNotice());
    EXPECT_EQ(notices_.at(0).tag, player.CurrentTag());
}

const DamagedCase kDamaged[] = {
    {"Id3TagThenRandomBytes",
     [](const SandBoxDir &) { return std::string("ID3\x03\0\0\0\0\0\0", 10) + RandomBytes(8192, 1); }},
    {"Id3TagLongerThanTheFile",
     [](const SandBoxDir &) { return std::string("ID3\x04\0\0\x7f\x7f\x7f\x7f", 10) + RandomBytes(300, 2); }},
    {"FrameHeaderThenRandomBytes",
     [](const SandBoxDir &) { return std::string("\xFF\xFB\x90\x64", 4) + RandomBytes(8192, 3); }},
    {"ToneWithRandomBytesInside",
     [](const SandBoxDir &box) {
         std::string mp3 = ToneMp3(box);
         if (mp3.size() > 6000)
             mp3.replace(mp3.size() / 3, 2000, RandomBytes(2000, 4));
         return mp3;
     }},
    {"ToneCutShort",
     [](const SandBoxDir &box) {
         const std::string mp3 = ToneMp3(box);
         return mp3.substr(0, mp3.size() / 2 + 7);
     }},
};
INSTANTIATE_TEST_SUITE_P(Files, DamagedMp3, ::testing::ValuesIn(kDamaged),
                         [](const auto &info) { return std::string(info.param.name); });

// --- the first bytes decide the format, never the name ---

struct FirstBytesCase {
    const char *name;
    std::string_view bytes;
    NySoundFormat format;
};

void PrintTo(const FirstBytesCase &c, std::ostream *os) {
    *os << c.name;
}

class FirstBytes : public ::testing::TestWithParam<FirstBytesCase> {};

TEST_P(FirstBytes, NameTheFormat) {
    SandBoxDir box;
    const std::string file = box.WriteFile("sound.mp3", std::string(GetParam().bytes));
    EXPECT_EQ(SoundFileFormat(file), GetParam().format);
}

const FirstBytesCase kFirstBytes[] = {
    {"Wav", "RIFF\x24\0\0\0WAVEfmt "sv, NySoundFormat::Wav},
    {"RiffOfAnAvi", "RIFF\x24\0\0\0AVI LIST"sv, NySoundFormat::None},
    {"RiffOfAMidiFile", "RIFF\x24\0\0\0RMIDdata"sv, NySoundFormat::None},
    {"RiffCutShort", "RIFF", NySoundFormat::None},
    {"Ogg", "OggS\0\x02\0\0\0\0\0\0"sv, NySoundFormat::Ogg},
    {"Id3Tag", "ID3\x03\0\0\0\0\0\0"sv, NySoundFormat::Mp3},
    {"MpegFrameHeader", "\xFF\xFB\x90\x64\0\0\0\0"sv, NySoundFormat::Mp3},
    {"FrameOfAReservedVersion", "\xFF\xEB\x90\x64\0\0\0\0"sv, NySoundFormat::None},
    {"FrameOfAReservedLayer", "\xFF\xF9\x90\x64\0\0\0\0"sv, NySoundFormat::None},
    {"FrameOfABadBitRate", "\xFF\xFB\xF0\x64\0\0\0\0"sv, NySoundFormat::None},
    {"Text", "this is not a sound at all", NySoundFormat::None},
    {"Empty", "", NySoundFormat::None},
};
INSTANTIATE_TEST_SUITE_P(Cases, FirstBytes, ::testing::ValuesIn(kFirstBytes),
                         [](const auto &info) { return std::string(info.param.name); });

// A WAV file named *.mp3 is played as the WAV file it is: the MP3 decoder never sees it.
TEST_F(SoundPlayerTest, AWavNamedMp3PlaysQuietly) {
    UseDriver("dummy");
    const std::string file = box_.WriteFile("word_1.mp3", SineWav(0.2));
    NySoundPlayer player;
    Watch(player);
    testing::internal::CaptureStderr();
    const bool played = player.Play(file);
    const bool ended = played && WaitForNotice();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(played);
    EXPECT_TRUE(ended);
}

// --- the player's own MP3 decoder ---

// The 16-bit PCM WAV header's fields.
struct WavFormat {
    uint32_t rate = 0;
    uint16_t channels = 0, bits = 0;
    uint32_t dataBytes = 0;
};

WavFormat ReadWavHeader(const std::string &wav) {
    const auto number = [&wav](size_t at, int bytes) {
        uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i)
            value = (value << 8) | static_cast<uint8_t>(wav.at(at + i));
        return value;
    };
    WavFormat f;
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 8, "WAVEfmt ") != 0 ||
        wav.compare(36, 4, "data") != 0 || number(20, 2) != 1)
        return f;
    f.channels = static_cast<uint16_t>(number(22, 2));
    f.rate = number(24, 4);
    f.bits = static_cast<uint16_t>(number(34, 2));
    f.dataBytes = number(40, 4);
    return f;
}

// A tone of `seconds` encoded by sox, or "" when sox cannot write MP3 here.
std::string ToneMp3File(const SandBoxDir &box, double seconds, int rate, int channels) {
    const std::string file = box / ("tone-" + std::to_string(seconds) + ".mp3");
    const std::string cmd = "sox -q -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                            " '" + file + "' synth " + std::to_string(seconds) + " sine 440 2>/dev/null";
    return std::system(cmd.c_str()) == 0 ? file : std::string();
}

TEST(Mp3Decoder, GivesTheWholeSoundAsAWavOfItsOwnRateAndChannels) {
    SandBoxDir box;
    for (const auto &[rate, channels] : {std::pair{44100, 1}, std::pair{22050, 2}}) {
        const std::string file = ToneMp3File(box, 1.0, rate, channels);
        if (file.empty())
            GTEST_SKIP() << "sox cannot write .mp3 here";
        std::string wav;
        ASSERT_TRUE(DecodeMp3ToWav(file, wav));
        const WavFormat f = ReadWavHeader(wav);
        EXPECT_EQ(f.rate, static_cast<uint32_t>(rate));
        EXPECT_EQ(f.channels, channels);
        EXPECT_EQ(f.bits, 16);
        EXPECT_EQ(f.dataBytes, wav.size() - 44);
        // A second, give or take the encoder's padding of a frame or two.
        const double seconds = double(f.dataBytes) / (rate * channels * 2);
        EXPECT_GT(seconds, 0.95);
        EXPECT_LT(seconds, 1.1);
    }
}

// The memory and the time a file takes are bounded: a longer file gives its first kMaxMp3Seconds.
TEST(Mp3Decoder, ALongFileGivesItsFirstMinuteOnly) {
    SandBoxDir box;
    const std::string file = ToneMp3File(box, kMaxMp3Seconds + 5, 8000, 1);
    if (file.empty())
        GTEST_SKIP() << "sox cannot write .mp3 here";
    std::string wav;
    ASSERT_TRUE(DecodeMp3ToWav(file, wav));
    const WavFormat f = ReadWavHeader(wav);
    ASSERT_EQ(f.rate, 8000u);
    EXPECT_EQ(f.dataBytes, uint32_t(kMaxMp3Seconds) * 8000 * 2);
    EXPECT_EQ(wav.size(), 44u + f.dataBytes);
}

TEST(Mp3Decoder, NothingToDecodeIsFalseAndQuiet) {
    SandBoxDir box;
    const std::string text = box.WriteFile("text.mp3", "ID3 and then words, not a sound at all\n");
    const std::string folder = box.MakeDir("folder.mp3");
    const std::string pipe = box / "pipe.mp3";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string &file : {text, folder, pipe, box / "missing.mp3"}) {
        std::string wav = "untouched";
        testing::internal::CaptureStderr();
        EXPECT_FALSE(DecodeMp3ToWav(file, wav)) << file;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << file;
        EXPECT_EQ(wav, "untouched");
    }
}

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
    EXPECT_GT(PeakAtTheDevice(box_.WriteFile("a.wav", SineWav(0.2))), 8000)
        << "the sine (peak 16000) did not reach the device";
}

// The same for an MP3, through the player's own decoder.
TEST_F(SoundPlayerTest, Mp3SamplesReachTheDevice) {
    const std::string file = ToneMp3File(box_, 0.3, 44100, 1);
    if (file.empty())
        GTEST_SKIP() << "sox cannot write .mp3 here";
    EXPECT_GT(PeakAtTheDevice(file), 8000) << "sox's tone (peak near full scale) did not reach the device";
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
