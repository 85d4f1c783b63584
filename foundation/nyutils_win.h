// Files and folders.
//
// Paths use '/' as separator. Failures are reported by the result only; nothing here throws.
#pragma once

#include <string>

// True for a regular, readable file (never a folder or a FIFO), and, without looking, for a text that
// begins with two backslashes (a network path kept as typed).
bool FileExistsOrUnc(const char *path);
inline bool FileExistsOrUnc(const std::string &path) {
    return FileExistsOrUnc(path.c_str());
}
bool FolderExists(const char *path);
inline bool FolderExists(const std::string &path) {
    return FolderExists(path.c_str());
}

// '\' becomes '/', then one trailing '/' is removed; "/" itself stays "/".
void NormalizeFolderPath(std::string &text);
void EnsureTrailingSlash(std::string &text);
// The text before the last '/' or '\' that is not the final character; "/a" and "/" give "/", and a
// path without such a separator ("abc") is returned unchanged.
std::string ParentDirectory(const std::string &path);

void CopyFileTo(const std::string &src, const std::string &dst);
void DeleteFileAtPath(const std::string &path);
void DeleteFileAtPath(const char *path);
// Makes the folder and every missing folder above it. False with errno as the first level that could
// not be made left it (a file in the way of a level gives ENOTDIR).
bool CreateDirectoryPath(const std::string &path);

// Each line followed by LF.
bool LoadTextFileToString(std::string &out, const std::string &path);
