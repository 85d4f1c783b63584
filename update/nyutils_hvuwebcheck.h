// The built-in web version check without its user interface: reading tags out of the local update
// description and the remote version file, fetching the version file with the redirections written
// into it, comparing versions and cutting the what's-new text down to what is newer than the installed
// version.
//
// Everything here is plain text work plus blocking downloads through NyUrlDownloader; it never touches
// the display, so the caller decides on which thread it runs (the programs run it off the GUI thread).
#pragma once

#include <string>
#include <string_view>

// Fetches an address into the user's cache. Implementations accept only http and https, for the first
// request and for every redirection the server answers with.
class NyUrlDownloader {
  public:
    virtual ~NyUrlDownloader() = default;
    // True with the path of the local copy; false (localFile empty) on any failure.
    virtual bool DownloadToCacheFile(const std::string &url, std::string &localFile) = 0;
    // Why the last download failed, in a few words for the user ("SSL certificate problem: ...");
    // empty when it did not fail or nobody knows.
    virtual std::string LastError() const { return {}; }
    // From any thread: the running download and every later one fail at once (the program is ending).
    virtual void Cancel() {}
};

// Result codes of the comparison and of the whole check.
inline constexpr int kUpdateUpToDate = 0;
inline constexpr int kUpdateRemoteNewer = 1;
inline constexpr int kUpdateLocalNewer = 2;
inline constexpr int kUpdateFailed = -1;

// At most this many "Override_VersionFileRemote" redirections are followed in a row.
inline constexpr int kMaxVersionFileOverrides = 10;
// The what's-new text is read up to this many bytes.
inline constexpr int kWhatsNewMaxBytes = 999999;

// The value between "<tag>" and "</tag>" on one line: the line holds the opening tag and the first
// closing tag, searched from the line's start, lies after it. The value is not trimmed.
bool FindTagInLine(const std::string &line, const std::string &tag, std::string &value);

// The first line of the file that holds the tag pair gives the value. Every line counts, the last one
// too when the file does not end with a line break. False (value empty) when no line holds the pair or
// the file cannot be read.
bool GetTagValue(const std::string &fileName, std::string *value, const std::string &tag);

// 1 with the local copy of the version file; -1 with an error text. "Override_VersionFileRemote" in a
// fetched file names the address to fetch instead, at most kMaxVersionFileOverrides times in a row.
// When the file could not be downloaded, the downloader's reason follows the error on a line of its own.
int DownloadVersionFile(NyUrlDownloader &downloader, const std::string &url, std::string *finalUrl,
                        std::string *error, std::string *localFile);

// Fetches a text file (redirections apply as for the version file) and reads up to maxBytes of it.
int DownloadTextFile(NyUrlDownloader &downloader, const std::string &url, std::string *finalUrl,
                     std::string *error, std::string *text, int maxBytes, bool deleteAfter);

// A longer version is in wrong format: no program numbers its versions so, and the messages quote the
// versions whole.
inline constexpr size_t kMaxVersionLength = 64;

// kUpdateUpToDate, kUpdateRemoteNewer, kUpdateLocalNewer, or kUpdateFailed when a version is missing,
// longer than kMaxVersionLength or malformed; the message tells the user which.
int CompareVersionInfo(const std::string &localVersion, const std::string &remoteVersion,
                       std::string *message);

// The part-by-part comparison of two versions of any length, without their messages: the result codes
// of CompareVersionInfo, kUpdateFailed when a part reads as -1. Its time grows with the versions' length.
int CompareVersionNumbers(std::string_view localVersion, std::string_view remoteVersion);

// The what's-new text named by whatsNewFile (a full address, or a name beside the version file), or
// "whatsnew.txt" beside the version file when there is none or it cannot be fetched.
int FetchWhatsNew(NyUrlDownloader &downloader, const std::string &versionFileUrl,
                  const std::string &whatsNewFile, std::string *error, std::string *text);

// The part of the what's-new text that is newer than the local version, for files written newest first
// and oldest first. A section starts on a line "@1.37" or "@v1.37" (then the end of the line or a
// blank); without headers for both versions the whole text is the section. 1, or -1 when it is empty.
int ExtractWhatsNewSection(const std::string *text, const std::string &localVersion,
                           const std::string &remoteVersion, std::string *section);

int GetWhatsNewSection(NyUrlDownloader &downloader, const std::string &versionFileUrl,
                       const std::string &whatsNewFile, std::string *error, std::string *fullText,
                       std::string *section, const std::string &localVersion,
                       const std::string &remoteVersion);

// Every LF becomes CR LF, also one that already follows a CR.
std::string ConvertToCrLf(const std::string &text);

// The whole web check against the version file at url. webPage is replaced by the file's
// "Override_WebPage" when it names one; the what's-new section is fetched only for a newer version.
int WebUpdateCheck(NyUrlDownloader &downloader, const std::string &url, const std::string &localVersion,
                   std::string *webPage, std::string *error, std::string *remoteVersion,
                   std::string *fullWhatsNew, std::string *whatsNewSection);
