// libcurl downloads into the cache folder; see webdownload.h for the why. Runs on the caller's thread.
#include "update/webdownload.h"

#include <algorithm>
#include <cstdio>

#include <curl/curl.h>

#include "foundation/nyfiles.h"
#include "foundation/nyhash.h"
#include "foundation/nyutils_mini.h"
#include "foundation/nyutils_win.h"
#include "platform/lazylibrary.h"
#include "platform/processending.h"
#include "platform/xdgfolders.h"

namespace {

// Opened at the first download, not at start-up (platform/lazylibrary.h).
struct CurlLibrary {
    CURLcode (*globalInit)(long flags) = nullptr;
    CURL *(*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL *curl, CURLoption option, ...) = nullptr;
    void (*easyCleanup)(CURL *curl) = nullptr;
    const char *(*easyStrerror)(CURLcode code) = nullptr;
    CURLM *(*multiInit)() = nullptr;
    CURLMcode (*multiAddHandle)(CURLM *multi, CURL *curl) = nullptr;
    CURLMcode (*multiRemoveHandle)(CURLM *multi, CURL *curl) = nullptr;
    CURLMcode (*multiPerform)(CURLM *multi, int *running) = nullptr;
    CURLMcode (*multiPoll)(CURLM *multi, struct curl_waitfd *fds, unsigned count, int timeoutMs,
                           int *numfds) = nullptr;
    CURLMcode (*multiWakeup)(CURLM *multi) = nullptr;
    CURLMsg *(*multiInfoRead)(CURLM *multi, int *left) = nullptr;
    CURLMcode (*multiCleanup)(CURLM *multi) = nullptr;
    std::string error; // why it cannot be used; empty when it can
};

// Loaded and initialised once, on the first call from any thread.
const CurlLibrary &Curl() {
    static const CurlLibrary curl = [] {
        CurlLibrary c;
        // Debian's OpenSSL build, else its GnuTLS build: the same interface under two names.
        static NyLazyLibrary library({"libcurl.so.4", "libcurl-gnutls.so.4"});
        if (!library.Resolve("curl_global_init", c.globalInit) ||
            !library.Resolve("curl_easy_init", c.easyInit) ||
            !library.Resolve("curl_easy_setopt", c.easySetopt) ||
            !library.Resolve("curl_easy_cleanup", c.easyCleanup) ||
            !library.Resolve("curl_easy_strerror", c.easyStrerror) ||
            !library.Resolve("curl_multi_init", c.multiInit) ||
            !library.Resolve("curl_multi_add_handle", c.multiAddHandle) ||
            !library.Resolve("curl_multi_remove_handle", c.multiRemoveHandle) ||
            !library.Resolve("curl_multi_perform", c.multiPerform) ||
            !library.Resolve("curl_multi_poll", c.multiPoll) ||
            !library.Resolve("curl_multi_wakeup", c.multiWakeup) ||
            !library.Resolve("curl_multi_info_read", c.multiInfoRead) ||
            !library.Resolve("curl_multi_cleanup", c.multiCleanup))
            c.error = library.Error();
        else if (c.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            c.error = "libcurl could not start";
        return c;
    }();
    return curl;
}

// The longest a transfer waits between two looks at the cancel flag and the deadline when nothing
// wakes it (a signal only sets the flag).
constexpr int kPollMs = 50;

struct WriteTarget {
    NyAtomicFile *file = nullptr;
    long long written = 0;
    bool tooLarge = false;
};

// The same words whether the server said the length beforehand (libcurl refuses) or not (we stop).
const char kTooLarge[] = "the answer is larger than 16 MB";
static_assert(NyCurlDownloader::kMaxBytes == 16LL * 1024 * 1024, "kTooLarge names the limit");

size_t WriteToFile(char *data, size_t size, size_t count, void *user) {
    auto *target = static_cast<WriteTarget *>(user);
    const size_t bytes = size * count;
    target->written += static_cast<long long>(bytes);
    if (target->written > NyCurlDownloader::kMaxBytes) {
        target->tooLarge = true;
        return 0; // stops the transfer as a write error
    }
    return target->file->Write(std::string_view(data, bytes)) ? bytes : 0;
}

// No text of the address reaches the file name.
std::string HashName(const std::string &url) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(NyHash(url)));
    return text;
}

} // namespace

bool IsWebAddress(const std::string &url) {
    const std::string lower = LowerAscii(url.substr(0, 8));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

NyCurlDownloader::NyCurlDownloader(std::string cacheFolder, long connectTimeoutMs, long totalTimeoutMs,
                                   long checkTimeoutMs)
    : cacheFolder_(std::move(cacheFolder)), connectTimeoutMs_(connectTimeoutMs),
      totalTimeoutMs_(totalTimeoutMs),
      deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(checkTimeoutMs)) {
    RemoveTrailingSlash(cacheFolder_);
}

void NyCurlDownloader::Cancel() {
    cancelled_ = true;
    std::lock_guard<std::mutex> lock(multiMutex_);
    if (multi_)
        Curl().multiWakeup(static_cast<CURLM *>(multi_));
}

std::string NyCurlDownloader::CacheFolderFor(const std::string &programName) {
    const std::string cache = xdg::CacheHome();
    return cache.empty() ? std::string() : cache + "/" + programName;
}

bool NyCurlDownloader::DownloadToCacheFile(const std::string &url, std::string &localFile) {
    localFile.clear();
    lastError_.clear();
    if (!IsWebAddress(url)) {
        lastError_ = "not an http or https address: " + url;
        return false;
    }
    if (cancelled_ || IsProcessEnding()) {
        lastError_ = "cancelled";
        return false;
    }
    const long timeLeftMs = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now())
            .count());
    if (timeLeftMs <= 0) {
        lastError_ = "the check's time is up";
        return false;
    }
    // Without a home there is no cache folder: never a folder below "/" or the current folder.
    if (cacheFolder_.empty() || cacheFolder_[0] != '/' || !CreateDirectoryPath(cacheFolder_)) {
        lastError_ = "cannot create the cache folder " + cacheFolder_;
        return false;
    }
    const CurlLibrary &lib = Curl();
    if (!lib.error.empty()) {
        lastError_ = lib.error;
        return false;
    }

    const std::string target = cacheFolder_ + "/webcheck-" + HashName(url) + ".dat";
    // A failed download leaves nothing: the temporary file goes with `file` unless committed.
    NyAtomicFile file(target);
    if (!file.Open()) {
        lastError_ = "cannot write " + file.TempPath();
        return false;
    }
    WriteTarget out;
    out.file = &file;

    CURL *curl = lib.easyInit();
    if (!curl) {
        lastError_ = "libcurl could not start";
        return false;
    }
    char errorText[CURL_ERROR_SIZE] = "";
    lib.easySetopt(curl, CURLOPT_URL, url.c_str());
    lib.easySetopt(curl, CURLOPT_ERRORBUFFER, errorText);
    lib.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib.easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    lib.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib.easySetopt(curl, CURLOPT_MAXREDIRS, 10L);
    lib.easySetopt(curl, CURLOPT_FAILONERROR, 1L);
    lib.easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lib.easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    lib.easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(connectTimeoutMs_, timeLeftMs));
    lib.easySetopt(curl, CURLOPT_TIMEOUT_MS, std::min(totalTimeoutMs_, timeLeftMs));
    lib.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A name lookup still running when the transfer is ended is left to finish on its own.
    lib.easySetopt(curl, CURLOPT_QUICK_EXIT, 1L);
    lib.easySetopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBytes));
    lib.easySetopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    lib.easySetopt(curl, CURLOPT_WRITEDATA, &out);
    const bool transferred = Transfer(curl, errorText);
    lib.easyCleanup(curl);

    if (!transferred) {
        if (out.tooLarge)
            lastError_ = kTooLarge;
        return false;
    }
    if (!file.Finish()) {
        lastError_ = "cannot write " + file.TempPath();
        return false;
    }
    if (!file.Commit()) {
        lastError_ = "cannot rename " + file.TempPath();
        return false;
    }
    localFile = target;
    return true;
}

bool NyCurlDownloader::Transfer(void *easy, const char *errorText) {
    const CurlLibrary &lib = Curl();
    CURL *curl = static_cast<CURL *>(easy);
    CURLM *multi = lib.multiInit();
    if (!multi || lib.multiAddHandle(multi, curl) != CURLM_OK) {
        if (multi)
            lib.multiCleanup(multi);
        lastError_ = "libcurl could not start";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(multiMutex_);
        multi_ = multi;
    }
    std::string stopped; // why the wait ended before libcurl did
    bool failed = false;
    for (;;) {
        int running = 0;
        if (lib.multiPerform(multi, &running) != CURLM_OK) {
            failed = true;
            break;
        }
        if (running == 0)
            break;
        if (cancelled_ || IsProcessEnding()) {
            stopped = "cancelled";
            break;
        }
        // libcurl's time-out, set to the time left, ends the transfer first; this guards the rest.
        if (std::chrono::steady_clock::now() >= deadline_) {
            stopped = "the check's time is up";
            break;
        }
        if (lib.multiPoll(multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK) {
            failed = true;
            break;
        }
    }
    CURLcode result = CURLE_FAILED_INIT; // stays when the transfer did not come to its end
    if (!failed && stopped.empty()) {
        int left = 0;
        while (CURLMsg *message = lib.multiInfoRead(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl)
                result = message->data.result;
        }
    }
    {
        std::lock_guard<std::mutex> lock(multiMutex_);
        multi_ = nullptr;
    }
    lib.multiRemoveHandle(multi, curl);
    lib.multiCleanup(multi);
    if (!stopped.empty()) {
        lastError_ = stopped;
        return false;
    }
    if (result == CURLE_FILESIZE_EXCEEDED) {
        lastError_ = kTooLarge;
        return false;
    }
    if (result != CURLE_OK) {
        lastError_ = errorText[0] ? std::string(errorText) : std::string(lib.easyStrerror(result));
        return false;
    }
    return true;
}
