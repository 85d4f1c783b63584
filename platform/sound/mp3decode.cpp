// A quiet MP3 decoder; see mp3decode.h for the why.
#include "platform/sound/mp3decode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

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

// One decoding: the file and the decoder's handle, given back however the decoding ends.
class Decoding {
  public:
    explicit Decoding(const Mpg123Library &mpg123) : mpg123_(mpg123) {}
    ~Decoding() {
        if (handle_) {
            mpg123_.close(handle_);
            mpg123_.destroy(handle_);
        }
        if (fd_ >= 0)
            ::close(fd_);
    }
    Decoding(const Decoding &) = delete;
    Decoding &operator=(const Decoding &) = delete;

    bool Open(const std::string &file) {
        // Not blocked by a named pipe, and no device: only a regular file is read.
        fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        handle_ = mpg123_.create(nullptr, nullptr);
        if (!handle_)
            return false;
        mpg123_.param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        // 16-bit samples at the file's own rate and channels; the sound library converts them.
        mpg123_.formatNone(handle_);
        const long *rates = nullptr;
        size_t count = 0;
        mpg123_.rates(&rates, &count);
        for (size_t i = 0; i < count; ++i)
            mpg123_.format(handle_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        return mpg123_.openFd(handle_, fd_) == MPG123_OK;
    }

    // Appends the samples up to the end, the first error, a change of format or the length limit.
    void Decode(std::string &out) {
        unsigned char buffer[16384];
        const size_t start = out.size();
        size_t limit = 0;
        for (;;) {
            size_t done = 0;
            const int result = mpg123_.read(handle_, buffer, sizeof buffer, &done);
            if (result == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0, encoding = 0;
                mpg123_.getFormat(handle_, &rate, &channels, &encoding);
                // A stream whose format changes is cut there: one WAV holds one format.
                if (rate_ != 0 && (rate != rate_ || channels != channels_))
                    return;
                rate_ = rate;
                channels_ = channels;
                limit = static_cast<size_t>(kMaxMp3Seconds) * static_cast<size_t>(rate_) * channels_ * 2;
            }
            if (done > 0 && rate_ > 0) {
                out.append(reinterpret_cast<const char *>(buffer),
                           std::min(done, limit - (out.size() - start)));
                if (out.size() - start >= limit)
                    return;
            }
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
                return;
        }
    }

    long Rate() const { return rate_; }
    int Channels() const { return channels_; }

  private:
    const Mpg123Library &mpg123_;
    int fd_ = -1;
    mpg123_handle *handle_ = nullptr;
    long rate_ = 0;
    int channels_ = 0;
};

void PutLittleEndian(std::string &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string WavHeader(long rate, int channels, size_t dataBytes) {
    const uint32_t blockAlign = static_cast<uint32_t>(channels) * 2;
    std::string header = "RIFF";
    PutLittleEndian(header, static_cast<uint32_t>(36 + dataBytes), 4);
    header += "WAVEfmt ";
    PutLittleEndian(header, 16, 4);
    PutLittleEndian(header, 1, 2); // PCM
    PutLittleEndian(header, static_cast<uint32_t>(channels), 2);
    PutLittleEndian(header, static_cast<uint32_t>(rate), 4);
    PutLittleEndian(header, static_cast<uint32_t>(rate) * blockAlign, 4);
    PutLittleEndian(header, blockAlign, 2);
    PutLittleEndian(header, 16, 2);
    header += "data";
    PutLittleEndian(header, static_cast<uint32_t>(dataBytes), 4);
    return header;
}

} // namespace

bool DecodeMp3ToWav(const std::string &file, std::string &wav) {
    const Mpg123Library &mpg123 = Mpg123();
    if (!mpg123.usable)
        return false;
    Decoding decoding(mpg123);
    if (!decoding.Open(file))
        return false;
    // Decoded behind room for the header, which is written once the length is known.
    const size_t headerBytes = WavHeader(0, 0, 0).size();
    std::string out(headerBytes, '\0');
    decoding.Decode(out);
    size_t data = out.size() - headerBytes;
    // Whole sample frames only.
    if (decoding.Channels() > 0)
        data -= data % (static_cast<size_t>(decoding.Channels()) * 2);
    if (data == 0)
        return false;
    out.resize(headerBytes + data);
    out.replace(0, headerBytes, WavHeader(decoding.Rate(), decoding.Channels(), data));
    wav = std::move(out);
    return true;
}
