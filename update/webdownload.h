// Downloads for the update check over libcurl, into the user's cache folder
// ($XDG_CACHE_HOME/<program>/), each address under a name made from a hash of it (never from the
// address's own text), written under a temporary name and renamed when complete.
//
// Only http and https are fetched, for the first request and for every redirection the server answers
// with; certificates are checked; a server that accepts and then stalls is given up after the time-outs.
// One downloader serves one check: besides each download's own limits, all of its downloads together
// end by the check's deadline, counted from its construction, so that a chain of slow answers cannot
// stretch a check without end.
//
// A download blocks its caller: the programs call it off the GUI thread. Cancel() (from any thread), a
// signal that ends the program (platform/processending.h) and the deadline end a waiting download at
// once, not at libcurl's next progress call: the transfer runs through a multi handle whose wait is
// woken for it.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "update/nyutils_hvuwebcheck.h"

// True for an address that starts with "http://" or "https://" (letter case aside).
bool IsWebAddress(const std::string &url);

class NyCurlDownloader : public NyUrlDownloader {
  public:
    static constexpr long kConnectTimeoutMs = 10000;
    static constexpr long kTotalTimeoutMs = 30000;
    // The whole check: two slow downloads in a row, then it is over whatever is still to fetch.
    static constexpr long kCheckTimeoutMs = 60000;
    // Larger answers are not version files or what's-new texts: the download fails, also when the
    // server does not say the length beforehand.
    static constexpr long long kMaxBytes = 16LL * 1024 * 1024;

    explicit NyCurlDownloader(std::string cacheFolder, long connectTimeoutMs = kConnectTimeoutMs,
                              long totalTimeoutMs = kTotalTimeoutMs, long checkTimeoutMs = kCheckTimeoutMs);

    // $XDG_CACHE_HOME/<programName> (default ~/.cache/<programName>); empty without a home folder.
    static std::string CacheFolderFor(const std::string &programName);

    bool DownloadToCacheFile(const std::string &url, std::string &localFile) override;
    void Cancel() override;

    // libcurl's text of the last failure, or ours ("cancelled", "the answer is larger than 16 MB" ...).
    std::string LastError() const override { return lastError_; }

  private:
    // Runs the prepared easy handle to its end. False with lastError_ set when the transfer failed
    // or was ended; errorText is libcurl's error buffer of the handle.
    bool Transfer(void *curl, const char *errorText);

    std::string cacheFolder_;
    long connectTimeoutMs_;
    long totalTimeoutMs_;
    std::chrono::steady_clock::time_point deadline_;
    std::string lastError_;
    std::atomic<bool> cancelled_{false};
    std::mutex multiMutex_;
    void *multi_ = nullptr; // the running transfer's multi handle, woken by Cancel()
};
