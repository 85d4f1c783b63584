// Downloads for the update check over libcurl, into the user's cache folder
// ($XDG_CACHE_HOME/<program>/), each address under a name made from a hash of it (never from the
// address's own text), written under a temporary name and renamed when complete.
//
// Only http and https are fetched, for the first request and for every redirection the server answers
// with; certificates are checked; a server that accepts and then stalls is given up after the time-outs.
// A download blocks its caller: the programs call it off the GUI thread.
#pragma once

#include <atomic>
#include <string>

#include "update/nyutils_hvuwebcheck.h"

// True for an address that starts with "http://" or "https://" (letter case aside).
bool IsWebAddress(const std::string &url);

class NyCurlDownloader : public NyUrlDownloader {
  public:
    static constexpr long kConnectTimeoutMs = 10000;
    static constexpr long kTotalTimeoutMs = 30000;
    // Larger answers are not version files or what's-new texts: the download fails.
    static constexpr long long kMaxBytes = 16LL * 1024 * 1024;

    explicit NyCurlDownloader(std::string cacheFolder, long connectTimeoutMs = kConnectTimeoutMs,
                              long totalTimeoutMs = kTotalTimeoutMs);

    // $XDG_CACHE_HOME/<programName> (default ~/.cache/<programName>); empty without a home folder.
    static std::string CacheFolderFor(const std::string &programName);

    bool DownloadToCacheFile(const std::string &url, std::string &localFile) override;
    void Cancel() override { cancelled_ = true; }

    // The text of the last failure (for the log of a test; the user sees the check's own texts).
    const std::string &LastError() const { return lastError_; }

  private:
    std::string cacheFolder_;
    long connectTimeoutMs_;
    long totalTimeoutMs_;
    std::string lastError_;
    std::atomic<bool> cancelled_{false};
};
