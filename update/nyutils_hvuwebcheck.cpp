// Tags, version comparison, redirections and the what's-new text; see nyutils_hvuwebcheck.h for the why.
#include "update/nyutils_hvuwebcheck.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <new>

#include "foundation/nyutils_mini.h"
#include "foundation/nyutils_win.h"

namespace {

// " (originally <first address> before redirect" when the address changed on the way. Two of the three
// texts that use it have no closing parenthesis; the user reads them that way already.
std::string OriginallyNote(const std::string &finalUrl, const std::string &url, bool closeParen) {
    if (finalUrl == url)
        return "";
    return " (originally " + url + " before redirect" + (closeParen ? ")" : "");
}

bool IsLineStart(const std::string &text, size_t pos) {
    return pos == 0 || text[pos - 1] == '\n' || text[pos - 1] == '\r';
}

// The first section header of the version: '@', the letter given, the exact version, then the end of
// the line or a blank. A header of 1.36 is no header of 1.3.
size_t FindSectionHeader(const std::string &text, const std::string &header) {
    for (size_t pos = text.find(header); pos != std::string::npos; pos = text.find(header, pos + 1)) {
        if (!IsLineStart(text, pos))
            continue;
        const size_t end = pos + header.size();
        if (end == text.size() || IsWhitespace(text[end]))
            return pos;
    }
    return std::string::npos;
}

size_t FindVersionHeader(const std::string &text, const std::string &version) {
    if (version.empty())
        return std::string::npos;
    const size_t pos = FindSectionHeader(text, "@" + version);
    return pos != std::string::npos ? pos : FindSectionHeader(text, "@v" + version);
}

} // namespace

bool FindTagInLine(const std::string &line, const std::string &tag, std::string &value) {
    const std::string open = "<" + tag + ">";
    const std::string close = "</" + tag + ">";
    const size_t po = line.find(open);
    if (po == std::string::npos)
        return false;
    const size_t pc = line.find(close);
    if (pc == std::string::npos || pc < po + open.size())
        return false;
    value = line.substr(po + open.size(), pc - po - open.size());
    return true;
}

bool GetTagValue(const std::string &fileName, std::string *value, const std::string &tag) {
    value->clear();
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    // Whole lines, so that a tag is found however long its line is, and the last line counts even
    // without a line break after it.
    std::string line;
    while (std::getline(in, line)) {
        if (FindTagInLine(line, tag, *value))
            return true;
    }
    return false;
}

int DownloadVersionFile(NyUrlDownloader &downloader, const std::string &url, std::string *finalUrl,
                        std::string *error, std::string *localFile) {
    *finalUrl = url;
    int redirects = 0;
    for (;;) {
        localFile->clear();
        std::string fetched;
        if (downloader.DownloadToCacheFile(*finalUrl, fetched))
            *localFile = fetched;
        std::string override;
        if (!localFile->empty())
            GetTagValue(*localFile, &override, "Override_VersionFileRemote");
        if (localFile->empty() || override.empty() || override == *finalUrl)
            break;
        *finalUrl = override;
        if (++redirects > kMaxVersionFileOverrides) {
            *error =
                "Too many redirect Overrides found in " + *finalUrl + OriginallyNote(*finalUrl, url, false);
            return -1;
        }
    }
    if (!localFile->empty() && FileExistsOrUnc(*localFile))
        return 1;
    *error =
        "Could not download internet version file at " + *finalUrl + OriginallyNote(*finalUrl, url, true);
    const std::string reason = downloader.LastError();
    if (!reason.empty())
        *error += "\r\n" + reason;
    return -1;
}

int DownloadTextFile(NyUrlDownloader &downloader, const std::string &url, std::string *finalUrl,
                     std::string *error, std::string *text, int maxBytes, bool deleteAfter) {
    std::string localFile;
    if (DownloadVersionFile(downloader, url, finalUrl, error, &localFile) == -1)
        return -1;
    std::ifstream in(localFile, std::ios::binary | std::ios::ate);
    if (!in) {
        *error = "ERROR: could not open downloaded file (for " + url + ") contents from " + localFile;
        return -1;
    }
    const std::streamoff length = in.tellg();
    const size_t size = length < 0 ? 0 : static_cast<size_t>(std::min<std::streamoff>(length, maxBytes));
    in.seekg(0);
    std::string bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc &) {
        in.close();
        *error = "ERROR: failed to allocate enough memory to load file contents (for " + url + ") from " +
                 localFile;
        if (deleteAfter)
            DeleteFileAtPath(localFile);
        return -1;
    }
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<size_t>(in.gcount()));
    in.close();
    *text = std::move(bytes);
    if (deleteAfter)
        DeleteFileAtPath(localFile);
    return 1;
}

int CompareVersionNumbers(std::string_view localVersion, std::string_view remoteVersion) {
    // The rest of each version is a view that moves on: no part is copied twice.
    std::string_view local = localVersion;
    std::string_view remote = remoteVersion;
    std::string lp, rp;
    for (;;) {
        // An exhausted version gives an empty part.
        SplitOffToken(local, lp, '.');
        SplitOffToken(remote, rp, '.');
        if (lp.empty() && rp.empty())
            return kUpdateUpToDate;
        const long ln = StringToLong(lp);
        const long rn = StringToLong(rp);
        if (ln == -1 || rn == -1)
            return kUpdateFailed;
        if (rn < ln)
            return kUpdateLocalNewer;
        if (rn > ln)
            return kUpdateRemoteNewer;
    }
}

int CompareVersionInfo(const std::string &localVersion, const std::string &remoteVersion,
                       std::string *message) {
    if (remoteVersion.empty()) {
        *message = "Remote version information not found.";
        return -1;
    }
    if (localVersion.empty()) {
        *message = "Local version information not found.";
        return -1;
    }
    const int rc = localVersion.size() > kMaxVersionLength || remoteVersion.size() > kMaxVersionLength
                       ? kUpdateFailed
                       : CompareVersionNumbers(localVersion, remoteVersion);
    switch (rc) {
    case kUpdateFailed:
        *message = "Version information in wrong format.";
        break;
    case kUpdateLocalNewer:
        *message = "You have a newer version (v" + localVersion + ") than what's on the web (v" +
                   remoteVersion + ").";
        break;
    case kUpdateRemoteNewer:
        *message = "A new version is available (v" + remoteVersion + ").";
        break;
    default:
        break;
    }
    return rc;
}

int FetchWhatsNew(NyUrlDownloader &downloader, const std::string &versionFileUrl,
                  const std::string &whatsNewFile, std::string *error, std::string *text) {
    const std::string folder = ParentDirectory(versionFileUrl);
    int result = -1;
    std::string finalUrl;
    if (!whatsNewFile.empty()) {
        std::string address = whatsNewFile;
        if (address.find("://") == std::string::npos)
            address = folder + "/" + address;
        result = DownloadTextFile(downloader, address, &finalUrl, error, text, kWhatsNewMaxBytes, true);
    }
    if (result != 1)
        result = DownloadTextFile(downloader, folder + "/whatsnew.txt", &finalUrl, error, text,
                                  kWhatsNewMaxBytes, true);
    return result;
}

int ExtractWhatsNewSection(const std::string *text, const std::string &localVersion,
                           const std::string &remoteVersion, std::string *section) {
    const size_t pl = FindVersionHeader(*text, localVersion);
    const size_t pr = FindVersionHeader(*text, remoteVersion);
    if (pl == std::string::npos || pr == std::string::npos) {
        *section = *text;
    } else if (pr > pl) {
        // Oldest first: everything from the header after the installed version's section on.
        const size_t lf = text->find("\n@", pl);
        const size_t cr = text->find("\r@", pl);
        const size_t next = std::min(lf, cr);
        if (next == std::string::npos)
            *section = *text;
        else
            *section = text->substr(text->find('@', next));
    } else {
        // Newest first: the preamble and every section above the installed version's.
        *section = text->substr(0, pl);
    }
    return section->empty() ? -1 : 1;
}

int GetWhatsNewSection(NyUrlDownloader &downloader, const std::string &versionFileUrl,
                       const std::string &whatsNewFile, std::string *error, std::string *fullText,
                       std::string *section, const std::string &localVersion,
                       const std::string &remoteVersion) {
    if (FetchWhatsNew(downloader, versionFileUrl, whatsNewFile, error, fullText) != 1)
        return -1;
    return ExtractWhatsNewSection(fullText, localVersion, remoteVersion, section);
}

std::string ConvertToCrLf(const std::string &text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

int WebUpdateCheck(NyUrlDownloader &downloader, const std::string &url, const std::string &localVersion,
                   std::string *webPage, std::string *error, std::string *remoteVersion,
                   std::string *fullWhatsNew, std::string *whatsNewSection) {
    std::string finalUrl, file;
    if (DownloadVersionFile(downloader, url, &finalUrl, error, &file) == -1)
        return -1;
    std::string whatsNewFile;
    GetTagValue(file, remoteVersion, "Program_Version");
    GetTagValue(file, &whatsNewFile, "WhatsNewFile");
    if (remoteVersion->empty()) {
        *error = "Remote version information not found in " + finalUrl + OriginallyNote(finalUrl, url, false);
        return -1;
    }
    std::string overridePage;
    if (GetTagValue(file, &overridePage, "Override_WebPage") && !overridePage.empty())
        *webPage = overridePage;
    const int rc = CompareVersionInfo(localVersion, *remoteVersion, error);
    if (rc == 1) {
        std::string scratch;
        GetWhatsNewSection(downloader, finalUrl, whatsNewFile, &scratch, fullWhatsNew, whatsNewSection,
                           localVersion, *remoteVersion);
    }
    return rc;
}
