// A quiet MP3 decoder read as a WAV file; see mp3decode.h for the why.
#include "platform/sound/mp3decode.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The library's own names, without the suffix a large-file build would add: on 64-bit Linux they take
// 64-bit offsets already.
#define MPG123_NO_LARGENAME
#include <mpg123.h>

#include "platform/lazylibrary.h"

namespace {

struct Mpg123Library {
    decltype(&mpg123_new) create = nullptr;
    decltype(&mpg123_delete) destroy = nullptr;
    decltype(&mpg123_param) param = nullptr;
    decltype(&mpg123_format_none) formatNone = nullptr;
    decltype(&mpg123_format) format = nullptr;
    decltype(&mpg123_rates) rates = nullptr;
    decltype(&mpg123_open_fd) openFd = nullptr;
    decltype(&mpg123_read) read = nullptr;
    decltype(&mpg123_getformat) getFormat = nullptr;
    decltype(&mpg123_close) close = nullptr;
    bool usable = false;
};

const Mpg123Library &Mpg123() {
    static const Mpg123Library mpg123 = [] {
        Mpg123Library m;
        static NyLazyLibrary library({"libmpg123.so.0"});
        decltype(&mpg123_init) init = nullptr;
        m.usable = library.Resolve("mpg123_init", init) && library.Resolve("mpg123_new", m.create) &&
                   library.Resolve("mpg123_delete", m.destroy) && library.Resolve("mpg123_param", m.param) &&
                   library.Resolve("mpg123_format_none", m.formatNone) &&
                   library.Resolve("mpg123_format", m.format) && library.Resolve("mpg123_rates", m.rates) &&
                   library.Resolve("mpg123_open_fd", m.openFd) && library.Resolve("mpg123_read", m.read) &&
                   library.Resolve("mpg123_getformat", m.getFormat) &&
                   library.Resolve("mpg123_close", m.close);
        // Needed before the first handle by libraries older than 1.27; a no-op since.
        m.usable = m.usable && init() == MPG123_OK;
        return m;
    }();
    return mpg123;
}

// About 90 ms of 44.1 kHz stereo: what the sound library asks for at a time, decoded in one go.
constexpr std::size_t kBlockBytes = 16384;

std::atomic<std::size_t> gBytesHeld{0};
std::atomic<std::uint64_t> gBytesDecoded{0};

void PutLittleEndian(std::string &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string WavHeader(long rate, int channels, uint32_t dataBytes) {
    const uint32_t blockAlign = static_cast<uint32_t>(channels) * 2;
    std::string header = "RIFF";
    PutLittleEndian(header, 36 + dataBytes, 4);
    header += "WAVEfmt ";
    PutLittleEndian(header, 16, 4);
    PutLittleEndian(header, 1, 2); // PCM
    PutLittleEndian(header, static_cast<uint32_t>(channels), 2);
    PutLittleEndian(header, static_cast<uint32_t>(rate), 4);
    PutLittleEndian(header, static_cast<uint32_t>(rate) * blockAlign, 4);
    PutLittleEndian(header, blockAlign, 2);
    PutLittleEndian(header, 16, 2);
    header += "data";
    PutLittleEndian(header, dataBytes, 4);
    return header;
}

} // namespace

// The file, the decoder's handle and the one block of samples decoded last.
struct NyMp3WavStream::Decoder {
    explicit Decoder(const Mpg123Library &library) : mpg123(library) {}
    ~Decoder() {
        gBytesHeld -= samples.size();
        if (handle) {
            mpg123.close(handle);
            mpg123.destroy(handle);
        }
        if (fd >= 0)
            ::close(fd);
    }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    bool Open(const std::string &file) {
        // Not blocked by a named pipe, and no device: only a regular file is read.
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        handle = mpg123.create(nullptr, nullptr);
        if (!handle)
            return false;
        // Tags are skipped, not read: the decoder would keep a text tag whole while the sound plays, and a
        // tag can be megabytes.
        mpg123.param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);
        // 16-bit samples at the file's own rate and channels; the sound library converts them.
        mpg123.formatNone(handle);
        const long *rates = nullptr;
        size_t count = 0;
        mpg123.rates(&rates, &count);
        for (size_t i = 0; i < count; ++i)
            mpg123.format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg123.openFd(handle, fd) != MPG123_OK)
            return false;
        samples.resize(kBlockBytes);
        gBytesHeld += samples.size();
        return DecodeNextBlock();
    }

    // Replaces the block held by the one after it; false at the end of the audio.
    bool DecodeNextBlock() {
        samplesAt += held;
        held = 0;
        while (!ended) {
            size_t done = 0;
            const int result = mpg123.read(handle, samples.data(), samples.size(), &done);
            if (result == MPG123_NEW_FORMAT) {
                long newRate = 0;
                int newChannels = 0, encoding = 0;
                mpg123.getFormat(handle, &newRate, &newChannels, &encoding);
                if (rate != 0 && (newRate != rate || newChannels != channels)) {
                    ended = true;
                    break;
                }
                rate = newRate;
                channels = newChannels;
            } else if (result != MPG123_OK) {
                ended = true;
            }
            // A partial sample frame cannot be played; the decoder gives one only where a file is cut.
            if (rate > 0)
                held = done - done % BlockAlign();
            gBytesDecoded += held;
            if (held > 0)
                return true;
        }
        return false;
    }

    // Back to the first sample, for a read before the block held. The file is opened anew rather than
    // sought: after a seek the decoder's first frames come out a little different.
    void Restart() {
        samplesAt = 0;
        held = 0;
        mpg123.close(handle);
        ended = ::lseek(fd, 0, SEEK_SET) != 0 || mpg123.openFd(handle, fd) != MPG123_OK;
    }

    size_t BlockAlign() const { return static_cast<size_t>(channels) * 2; }

    const Mpg123Library &mpg123;
    int fd = -1;
    mpg123_handle *handle = nullptr;
    long rate = 0;
    int channels = 0;
    std::vector<unsigned char> samples; // its first `held` bytes are data bytes [samplesAt, samplesAt + held)
    size_t held = 0;
    uint64_t samplesAt = 0;
    bool ended = false;
    std::string header;
    uint64_t dataBytes = 0; // what the header says
    uint64_t position = 0;
};

NyMp3WavStream::NyMp3WavStream(std::unique_ptr<Decoder> decoder) : d_(std::move(decoder)) {}

NyMp3WavStream::~NyMp3WavStream() = default;

std::unique_ptr<NyMp3WavStream> NyMp3WavStream::Open(const std::string &file) {
    const Mpg123Library &mpg123 = Mpg123();
    if (!mpg123.usable)
        return nullptr;
    auto decoder = std::make_unique<Decoder>(mpg123);
    if (!decoder->Open(file))
        return nullptr;
    const uint64_t align = decoder->BlockAlign();
    decoder->dataBytes = (UINT32_MAX - 36) / align * align;
    decoder->header = WavHeader(decoder->rate, decoder->channels, static_cast<uint32_t>(decoder->dataBytes));
    return std::unique_ptr<NyMp3WavStream>(new NyMp3WavStream(std::move(decoder)));
}

std::size_t NyMp3WavStream::Read(void *into, std::size_t bytes) {
    Decoder &d = *d_;
    auto *out = static_cast<unsigned char *>(into);
    std::size_t copied = 0;
    while (copied < bytes) {
        if (d.position < kWavHeaderBytes) {
            const std::size_t n = std::min<std::size_t>(kWavHeaderBytes - d.position, bytes - copied);
            std::memcpy(out + copied, d.header.data() + d.position, n);
            copied += n;
            d.position += n;
            continue;
        }
        const uint64_t at = d.position - kWavHeaderBytes;
        if (at >= d.dataBytes)
            break;
        if (at < d.samplesAt)
            d.Restart();
        const uint64_t heldEnd = d.samplesAt + d.held;
        if (at >= heldEnd) {
            if (!d.DecodeNextBlock())
                break;
            continue;
        }
        const std::size_t n =
            static_cast<std::size_t>(std::min<uint64_t>({heldEnd - at, bytes - copied, d.dataBytes - at}));
        std::memcpy(out + copied, d.samples.data() + (at - d.samplesAt), n);
        copied += n;
        d.position += n;
    }
    return copied;
}

void NyMp3WavStream::Seek(std::uint64_t position) {
    d_->position = position;
}

std::uint64_t NyMp3WavStream::Position() const {
    return d_->position;
}

long NyMp3WavStream::Rate() const {
    return d_->rate;
}

int NyMp3WavStream::Channels() const {
    return d_->channels;
}

NyMp3StreamFigures Mp3StreamFigures() {
    return {gBytesHeld.load(), gBytesDecoded.load()};
}
