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
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <malloc.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/sound/mp3decode.h"
#include "platform/sound/soundplayer.h"
#include "tests/support/patience.h"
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

    // Plays the file to its end on SDL's disk driver and gives what it wrote there (16-bit samples, two
    // channels at 44.1 kHz, then the silence written until the device closed); nullopt when the file did
    // not play. The driver writes a buffer every millisecond rather than in real time. While the sound
    // plays, the most memory the MP3 streams held for samples is kept in mostHeld_.
    std::optional<std::string> PlayAtTheDevice(const std::string &file) {
        UseDriver("disk");
        const std::string out = box_ / "device.raw";
        ScopedEnv diskFile("SDL_DISKAUDIOFILE", out);
        ScopedEnv diskDelay("SDL_DISKAUDIODELAY", "1");
        mostHeld_ = 0;
        {
            NySoundPlayer player;
            Watch(player);
            if (!player.Play(file))
                return std::nullopt;
            const bool ended = PumpUntil(
                [this] {
                    mostHeld_ = std::max(mostHeld_, Mp3StreamFigures().bytesHeld);
                    return !notices_.empty();
                },
                testsupport::Patience(30000));
            if (!ended)
                return std::nullopt;
        } // closing the device flushes the file
        return testsupport::ReadWholeFile(out);
    }

    // The loudest sample the disk driver wrote; -1 when the file did not play.
    int PeakAtTheDevice(const std::string &file) {
        const std::optional<std::string> raw = PlayAtTheDevice(file);
        if (!raw)
            return -1;
        int peak = 0;
        for (std::size_t i = 0; i + 1 < raw->size(); i += 2)
            peak = std::max(peak, std::abs(SampleAt(*raw, i)));
        return peak;
    }

    static int SampleAt(const std::string &raw, std::size_t at) {
        return static_cast<std::int16_t>(static_cast<std::uint8_t>(raw[at]) |
                                         (static_cast<std::uint8_t>(raw[at + 1]) << 8));
    }

    SandBoxDir box_;
    std::vector<Notice> notices_;
    std::unique_ptr<ScopedEnv> driver_;
    std::size_t mostHeld_ = 0;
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

// What a stream may keep for samples: a block of them, far less than a long file's samples (90 s of
// 8 kHz mono are 1.4 MB).
constexpr std::size_t kStreamMemoryBound = 64 * 1024;

// Reads the stream to its end as the sound library does, a few KB at a time; calls `afterEachRead`.
std::string ReadToTheEnd(
    NyMp3WavStream &stream, const std::function<void()> &afterEachRead = [] {}) {
    std::string wav;
    char chunk[8192];
    for (std::size_t n; (n = stream.Read(chunk, sizeof chunk)) > 0;) {
        wav.append(chunk, n);
        afterEachRead();
    }
    return wav;
}

double SecondsOfData(const std::string &wav, int rate, int channels) {
    return double(wav.size() - kWavHeaderBytes) / (rate * channels * 2);
}

TEST(Mp3Decoder, GivesTheWholeSoundAsAWavOfItsOwnRateAndChannels) {
    SandBoxDir box;
    for (const auto &[rate, channels] : {std::pair{44100, 1}, std::pair{22050, 2}}) {
        const std::string file = ToneMp3File(box, 1.0, rate, channels);
        if (file.empty())
            GTEST_SKIP() << "sox cannot write .mp3 here";
        const std::unique_ptr<NyMp3WavStream> stream = NyMp3WavStream::Open(file);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->Rate(), rate);
        EXPECT_EQ(stream->Channels(), channels);
        const std::string wav = ReadToTheEnd(*stream);
        const WavFormat f = ReadWavHeader(wav);
        EXPECT_EQ(f.rate, static_cast<uint32_t>(rate));
        EXPECT_EQ(f.channels, channels);
        EXPECT_EQ(f.bits, 16);
        // The header says more data than there are, in whole sample frames; the reader stops at the end.
        EXPECT_GE(f.dataBytes, wav.size() - kWavHeaderBytes);
        EXPECT_EQ(f.dataBytes % (channels * 2), 0u);
        EXPECT_EQ((wav.size() - kWavHeaderBytes) % (channels * 2), 0u);
        // A second, give or take the encoder's padding of a frame or two.
        EXPECT_GT(SecondsOfData(wav, rate, channels), 0.95);
        EXPECT_LT(SecondsOfData(wav, rate, channels), 1.1);
    }
}

// The whole of a long file, while the stream keeps one block of samples at a time.
TEST(Mp3Decoder, ALongFileIsReadToItsEndHoldingOneBlock) {
    SandBoxDir box;
    const std::string file = ToneMp3File(box, 90, 8000, 1);
    if (file.empty())
        GTEST_SKIP() << "sox cannot write .mp3 here";
    const std::unique_ptr<NyMp3WavStream> stream = NyMp3WavStream::Open(file);
    ASSERT_TRUE(stream);
    std::size_t mostHeld = Mp3StreamFigures().bytesHeld;
    const std::string wav =
        ReadToTheEnd(*stream, [&mostHeld] { mostHeld = std::max(mostHeld, Mp3StreamFigures().bytesHeld); });
    EXPECT_GT(SecondsOfData(wav, 8000, 1), 89.9);
    EXPECT_LT(SecondsOfData(wav, 8000, 1), 90.2);
    EXPECT_GT(mostHeld, 0u);
    EXPECT_LE(mostHeld, kStreamMemoryBound);
}

// Loading, the sound library looks for more chunks after the data chunk, then comes back to the data:
// a look past the data finds its end without decoding the file up to there.
TEST(Mp3Decoder, ALookPastTheDataDecodesNothing) {
    SandBoxDir box;
    const std::string file = ToneMp3File(box, 90, 8000, 1);
    if (file.empty())
        GTEST_SKIP() << "sox cannot write .mp3 here";
    const std::uint64_t decodedBefore = Mp3StreamFigures().bytesDecoded;
    const std::unique_ptr<NyMp3WavStream> stream = NyMp3WavStream::Open(file);
    ASSERT_TRUE(stream);
    std::string header(kWavHeaderBytes, '\0');
    ASSERT_EQ(stream->Read(header.data(), header.size()), kWavHeaderBytes);
    stream->Seek(kWavHeaderBytes + ReadWavHeader(header).dataBytes);
    char chunkHeader[8];
    EXPECT_EQ(stream->Read(chunkHeader, sizeof chunkHeader), 0u);
    EXPECT_LE(Mp3StreamFigures().bytesDecoded - decodedBefore, kStreamMemoryBound);

    // And the samples are there from the start.
    stream->Seek(kWavHeaderBytes);
    EXPECT_GT(SecondsOfData(header + ReadToTheEnd(*stream), 8000, 1), 89.9);
}

// One WAV holds one format: where the stream changes its rate, the audio ends.
TEST(Mp3Decoder, AChangeOfFormatEndsTheAudio) {
    SandBoxDir box;
    const std::string first = ToneMp3File(box, 1, 44100, 1);
    const std::string second = ToneMp3File(box, 2, 22050, 1);
    if (first.empty() || second.empty())
        GTEST_SKIP() << "sox cannot write .mp3 here";
    const std::string file =
        box.WriteFile("joined.mp3", testsupport::ReadWholeFile(first) + testsupport::ReadWholeFile(second));
    const std::unique_ptr<NyMp3WavStream> stream = NyMp3WavStream::Open(file);
    ASSERT_TRUE(stream);
    const std::string wav = ReadToTheEnd(*stream);
    EXPECT_EQ(stream->Rate(), 44100);
    // The first tone, less what the decoder trims where the files meet.
    EXPECT_GT(SecondsOfData(wav, 44100, 1), 0.9);
    EXPECT_LT(SecondsOfData(wav, 44100, 1), 1.1);
}

// The heap in use, small blocks and mapped ones alike.
std::size_t HeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// An ID3v2.3 tag of one text frame of `bytes` letters.
std::string BigTextTag(std::size_t bytes) {
    const std::string text = std::string("\0note\0", 6) + std::string(bytes, 'a');
    const auto bigEndian = [](std::size_t value, int shift) {
        std::string out;
        for (int i = 3; i >= 0; --i)
            out += static_cast<char>((value >> (i * shift)) & ((1u << shift) - 1));
        return out;
    };
    const std::string frame = "TXXX" + bigEndian(text.size(), 8) + std::string(2, '\0') + text;
    return std::string("ID3\x03\0\0", 6) + bigEndian(frame.size(), 7) + frame; // sizes of 7 bits a byte
}

// A tag of megabytes before the audio is skipped, not kept while the sound plays.
TEST(Mp3Decoder, ABigTagIsSkippedNotKept) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the checked build's allocator does not count the heap for mallinfo2";
#endif
    SandBoxDir box;
    const std::string tone = ToneMp3File(box, 1, 44100, 1);
    if (tone.empty())
        GTEST_SKIP() << "sox cannot write .mp3 here";
    const std::string file =
        box.WriteFile("tagged.mp3", BigTextTag(std::size_t{4} << 20) + testsupport::ReadWholeFile(tone));
    const std::size_t heapBefore = HeapBytes();
    const std::unique_ptr<NyMp3WavStream> stream = NyMp3WavStream::Open(file);
    ASSERT_TRUE(stream);
    EXPECT_LT(HeapBytes() - heapBefore, std::size_t{1} << 20);
    EXPECT_GT(SecondsOfData(ReadToTheEnd(*stream), 44100, 1), 0.95);
}

// --- a stream moved anywhere reads what a straight read finds there ---

struct MoveCase {
    const char *name;
    std::size_t readFirst; // bytes read from the start before the move
    std::int64_t moveTo;   // from the start of the data; negative: into the header
};

void PrintTo(const MoveCase &c, std::ostream *os) {
    *os << c.name;
}

class Mp3StreamMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Mp3StreamMove, ReadsWhatAStraightReadFindsThere) {
    SandBoxDir box;
    const std::string file = ToneMp3File(box, 5, 8000, 1);
    if (file.empty())
        GTEST_SKIP() << "sox cannot write .mp3 here";
    const std::unique_ptr<NyMp3WavStream> straight = NyMp3WavStream::Open(file);
    ASSERT_TRUE(straight);
    const std::string whole = ReadToTheEnd(*straight);
    ASSERT_GT(whole.size(), 60000u);

    const MoveCase &c = GetParam();
    const std::unique_ptr<NyMp3WavStream> stream = NyMp3WavStream::Open(file);
    ASSERT_TRUE(stream);
    std::string first(c.readFirst, '\0');
    ASSERT_EQ(stream->Read(first.data(), first.size()), first.size());
    const std::size_t to = static_cast<std::size_t>(std::int64_t(kWavHeaderBytes) + c.moveTo);
    stream->Seek(to);
    EXPECT_EQ(stream->Position(), to);
    std::string after(20000, '\0');
    after.resize(stream->Read(after.data(), after.size()));
    EXPECT_TRUE(after == whole.substr(to, after.size())) << "different bytes at " << to;
    EXPECT_EQ(after.size(), std::min<std::size_t>(20000, whole.size() - to));
}

const MoveCase kMoves[] = {
    {"BackToTheStart", 50000, 0},
    {"BackWithinTheBlockHeld", 20000, 19000},
    {"BackBeforeTheBlockHeld", 50000, 100},
    {"IntoTheHeader", 50000, -10},
    {"ForwardPastTheBlockHeld", 100, 60000},
    {"ToTheLastSamples", 100, 70000},
};
INSTANTIATE_TEST_SUITE_P(Moves, Mp3StreamMove, ::testing::ValuesIn(kMoves),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Mp3Decoder, NothingToDecodeIsRefusedQuietly) {
    SandBoxDir box;
    const std::string text = box.WriteFile("text.mp3", "ID3 and then words, not a sound at all\n");
    const std::string folder = box.MakeDir("folder.mp3");
    const std::string pipe = box / "pipe.mp3";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::size_t heldBefore = Mp3StreamFigures().bytesHeld;
    for (const std::string &file : {text, folder, pipe, box / "missing.mp3"}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(NyMp3WavStream::Open(file)) << file;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << file;
    }
    EXPECT_EQ(Mp3StreamFigures().bytesHeld, heldBefore);
}

// --- a long MP3 plays whole, decoded as it plays ---

// Play only opens the file and decodes its first samples; the rest is decoded while it plays (the dummy
// driver plays in real time), and closing gives the stream's memory back.
TEST_F(SoundPlayerTest, PlayDecodesOnlyTheStartOfALongMp3) {
    UseDriver("dummy");
    const std::string file = ToneMp3File(box_, 90, 8000, 1);
    if (file.empty())
        GTEST_SKIP() << "sox cannot write .mp3 here";
    const NyMp3StreamFigures before = Mp3StreamFigures();
    NySoundPlayer player;
    ASSERT_TRUE(player.Play(file));
    const NyMp3StreamFigures playing = Mp3StreamFigures();
    // Far less than the file: a third of it would take the dummy driver 30 s to play.
    EXPECT_LT(playing.bytesDecoded - before.bytesDecoded, 30u * 8000 * 2);
    EXPECT_GT(playing.bytesHeld, before.bytesHeld);
    EXPECT_LE(playing.bytesHeld - before.bytesHeld, kStreamMemoryBound);
    player.Close();
    EXPECT_EQ(Mp3StreamFigures().bytesHeld, before.bytesHeld);
}

// Every second of a 90 s file reaches the device, while the stream holds one block of samples.
TEST_F(SoundPlayerTest, ALongMp3PlaysToItsEndOnTheDevice) {
    const std::string file = ToneMp3File(box_, 90, 8000, 1);
    if (file.empty())
        GTEST_SKIP() << "sox cannot write .mp3 here";
    const std::size_t heldBefore = Mp3StreamFigures().bytesHeld;
    const std::optional<std::string> raw = PlayAtTheDevice(file);
    ASSERT_TRUE(raw) << "did not play to its end";
    std::size_t lastLoud = 0;
    for (std::size_t i = 0; i + 1 < raw->size(); i += 2)
        if (std::abs(SampleAt(*raw, i)) > 8000)
            lastLoud = i;
    const double lastLoudSecond = double(lastLoud) / (44100 * 2 * 2);
    EXPECT_GT(lastLoudSecond, 89.5) << "the device got sound only up to " << lastLoudSecond << " s";
    EXPECT_LE(mostHeld_ - heldBefore, kStreamMemoryBound);
    EXPECT_EQ(Mp3StreamFigures().bytesHeld, heldBefore);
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
