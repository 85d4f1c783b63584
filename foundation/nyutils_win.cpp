// Files and folders.
//
// "Is a file" means a readable regular file checked with stat/access, never by opening it: on Linux
// fopen succeeds on folders and opening a FIFO can block. Nothing here throws; failed copies and
// deletions leave things as they were and are not reported.
#include "foundation/nyutils_win.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

#include "foundation/nyfiles.h"
#include "foundation/nyutils_mini.h"

namespace {

bool IsReadableRegularFile(const char *path) {
    struct stat st {};
    return path && *path && stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, R_OK) == 0;
}

} // namespace

bool FileExistsOrUnc(const char *path) {
    if (!path)
        return false;
    // A network path is kept as typed and never examined (looking could stall on a dead server).
    if (path[0] == '\\' && path[1] == '\\')
        return true;
    return IsReadableRegularFile(path);
}

bool FolderExists(const char *path) {
    struct stat st {};
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void NormalizeFolderPath(std::string &text) {
    for (char &c : text)
        if (c == '\\')
            c = '/';
    if (text.size() > 1 && text.back() == '/')
        text.pop_back();
}

void EnsureTrailingSlash(std::string &text) {
    if (!text.empty() && text.back() != '/' && text.back() != '\\')
        text += '/';
}

std::string ParentDirectory(const std::string &path) {
    // A separator in the last position is the path's own trailing slash, not a level boundary.
    if (path.size() >= 3)
        for (size_t i = path.size() - 2; i >= 1; --i)
            if (path[i] == '/' || path[i] == '\\')
                return path.substr(0, i);
    // The parent of a top-level folder ("/a", "/a/", "/") is the root.
    if (!path.empty() && path[0] == '/')
        return "/";
    return path;
}

void CopyFileTo(const std::string &src, const std::string &dst) {
    if (!IsReadableRegularFile(src.c_str()) || dst.empty())
        return;
    std::ifstream in(src, std::ios::binary);
    if (!in)
        return;
    // A failed copy never leaves a half-written target behind. The copy takes the source's permissions.
    struct stat st {};
    NyAtomicFile out(dst);
    if (!out.Open(stat(src.c_str(), &st) == 0 ? st.st_mode & 07777 : 0600))
        return;
    bool ok = true;
    char buf[65536];
    while (ok && in) {
        in.read(buf, sizeof buf);
        ok = out.Write(std::string_view(buf, static_cast<size_t>(in.gcount())));
    }
    if (ok && in.eof())
        out.Commit();
}

void DeleteFileAtPath(const std::string &path) {
    DeleteFileAtPath(path.c_str());
}

void DeleteFileAtPath(const char *path) {
    if (path && *path)
        unlink(path);
}

bool CreateDirectoryPath(const std::string &path) {
    // A network path starts at its server level, which can neither be found nor created.
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        errno = ENOENT;
        return false;
    }
    // Levels are split at '/' only and kept exactly: a Linux folder name may hold '"', '\' or blanks.
    std::string built = (!path.empty() && path[0] == '/') ? "/" : "";
    size_t pos = 0;
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        const std::string level = path.substr(pos, end - pos);
        pos = end + 1;
        if (level.empty())
            continue;
        built += level;
        built += '/';
        if (FolderExists(built))
            continue;
        // Another process may make the level meanwhile; the look after a failure must not change the
        // reason the caller reads from errno.
        if (mkdir(built.c_str(), 0777) != 0) {
            const int reason = errno;
            if (!FolderExists(built)) {
                errno = reason == EEXIST ? ENOTDIR : reason;
                return false;
            }
        }
    }
    return true;
}

bool LoadTextFileToString(std::string &out, const std::string &path) {
    out.clear();
    if (!IsReadableRegularFile(path.c_str()))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string text = DecodeTextFileBytes(std::move(bytes));
    out.reserve(text.size() + 1);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        const bool hasBreak = end != std::string::npos;
        if (!hasBreak)
            end = text.size();
        size_t lineEnd = end;
        if (hasBreak && lineEnd > pos && text[lineEnd - 1] == '\r')
            --lineEnd;
        out.append(text, pos, lineEnd - pos);
        out += '\n';
        pos = end + 1;
    }
    return true;
}
