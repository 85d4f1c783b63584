// libcurl downloads into the cache folder; see webdownload.h for the why. Runs on the caller's thread.
#include "update/webdownload.h"

#include <atomic>
#include <cstdio>

#include <curl/curl.h>
#include <unistd.h>

#include "foundation/nyutils_mini.h"
#include "foundation/nyutils_win.h"
#include "platform/lazylibrary.h"
#include "platform/xdgfolders.h"

namespace {

// Opened at the first download, not at start-up (platform/lazylibrary.h).
struct CurlLibrary {
    CURLcode (*globalInit)(long flags) = nullptr;
    CURL *(*easyInit)() = nullptr;
    CURLcode (*easySetopt)(CURL *curl, CURLoption option, ...) = nullptr;
    CURLcode (*easyPerform)(CURL *curl) = nullptr;
    void (*easyCleanup)(CURL *curl) = nullptr;
    const char *(*easyStrerror)(CURLcode code) = nullptr;
    std::string error; // why it cannot be used; empty when it can
};

// Loaded and initialised once, on the first call from any thread.
const CurlLibrary &Curl() {
    static const CurlLibrary curl = [] {
        CurlLibrary c;
        // Debian's OpenSSL build, else its GnuTLS build: the same interface under two names.
        static NyLazyLibrary library({"libcurl.so.4", "libcurl-gnutls.so.4"});
        if (!library.Resolve("curl_global_init", c.globalInit) || !library.Resolve("curl_easy_init", c.easyInit) ||
            !library.Resolve("curl_easy_setopt", c.easySetopt) ||
            !library.Resolve("curl_easy_perform", c.easyPerform) ||
            !library.Resolve("curl_easy_cleanup", c.easyCleanup) ||
            !library.Resolve("curl_easy_strerror", c.easyStrerror))
            c.error = library.Error();
        else if (c.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            c.error = "libcurl could not start";
        return c;
    }();
    return curl;
}

struct WriteTarget {
    FILE *file = nullptr;
    long long written = 0;
};

size_t WriteToFile(char *data, size_t size, size_t count, void *user) {
    auto *target = static_cast<WriteTarget *>(user);
    const size_t bytes = size * count;
    target->written += static_cast<long long>(bytes);
    if (target->written > NyCurlDownloader::kMaxBytes)
        return 0; // stops the transfer as a write error
    return std::fwrite(data, 1, bytes, target->file);
}

// FNV-1a: short, stable across runs and builds, and no text of the address reaches the file name.
std::string HashName(const std::string &url) {
    uint64_t hash = 1469598103934665603ULL;
    for (const unsigned char c : url) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

int AbortWhenCancelled(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool> *>(user)->load() ? 1 : 0;
}

} // namespace

bool IsWebAddress(const std::string &url) {
    const std::string lower = LowerAscii(url.substr(0, 8));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

NyCurlDownloader::NyCurlDownloader(std::string cacheFolder, long connectTimeoutMs, long totalTimeoutMs)
    : cacheFolder_(std::move(cacheFolder)), connectTimeoutMs_(connectTimeoutMs),
      totalTimeoutMs_(totalTimeoutMs) {
    RemoveTrailingSlash(cacheFolder_);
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
    if (cancelled_) {
        lastError_ = "cancelled";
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

    static std::atomic<unsigned> serial{0};
    const std::string target = cacheFolder_ + "/webcheck-" + HashName(url) + ".dat";
    const std::string temp =
        target + "." + std::to_string(getpid()) + "." + std::to_string(++serial) + ".part";
    WriteTarget out;
    out.file = std::fopen(temp.c_str(), "wb");
    if (!out.file) {
        lastError_ = "cannot write " + temp;
        return false;
    }

    CURL *curl = lib.easyInit();
    if (!curl) {
        std::fclose(out.file);
        DeleteFileAtPath(temp);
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
    lib.easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectTimeoutMs_);
    lib.easySetopt(curl, CURLOPT_TIMEOUT_MS, totalTimeoutMs_);
    lib.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib.easySetopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxBytes));
    lib.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    lib.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, AbortWhenCancelled);
    lib.easySetopt(curl, CURLOPT_XFERINFODATA, &cancelled_);
    lib.easySetopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    lib.easySetopt(curl, CURLOPT_WRITEDATA, &out);
    const CURLcode rc = lib.easyPerform(curl);
    lib.easyCleanup(curl);

    const bool closed = std::fclose(out.file) == 0;
    if (rc != CURLE_OK || !closed) {
        DeleteFileAtPath(temp);
        lastError_ = rc != CURLE_OK ? std::string(errorText[0] ? errorText : lib.easyStrerror(rc))
                                    : "cannot write " + temp;
        return false;
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        DeleteFileAtPath(temp);
        lastError_ = "cannot rename " + temp;
        return false;
    }
    localFile = target;
    return true;
}
