// Folder variables in user-typed paths and the choice of the configuration folder.
//
// The Windows shell folders map to their XDG counterparts. The configuration folder is by default
// under the documents folder; ConfigDir.ini beside the program can make the program portable or
// name another folder. Runs once at start-up (and whenever a caller expands a path); no state.
#include "platform/nyfolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/nychars.h"
#include "foundation/nyutils_mini.h"
#include "foundation/nyutils_win.h"
#include "platform/programfile.h"
#include "platform/xdgfolders.h"

namespace {

const char kProbeName[] = "testing_configdir_writability.dat";

std::string ExistingFolderOrEmpty(const std::string &path) {
    return FolderExists(path) ? path : std::string();
}

std::string AppDirValue() {
    std::string dir = GetExeDirectory();
    if (dir.size() > 1)
        dir.pop_back();
    return dir;
}

// The mount point stands in for the drive; it ends in '/' like a drive root such as "C:\" did.
std::string AppDriveValue() {
    const std::string dir = programfile::ExecutableDir();
    if (dir.empty())
        return {};
    std::string mount = programfile::MountPointOf(dir);
    EnsureTrailingSlash(mount);
    return mount;
}

std::string DefaultDocumentsConfigDir(const std::string &defaultSubfolder) {
    std::string dir = "%MYDOCUMENTS%";
    ExpandPathMacros(dir);
    EnsureTrailingSlash(dir);
    return dir + defaultSubfolder + "/";
}

} // namespace

std::string GetExeDirectory(const char *subPath) {
    std::string dir = programfile::ExecutableDir();
    if (subPath && *subPath) {
        EnsureTrailingSlash(dir);
        dir += subPath;
    }
    EnsureTrailingSlash(dir);
    return dir;
}

void ExpandPathMacros(std::string &text, size_t maxBytes) {
    ReplaceEnvVarMacro(text, "%SystemRoot%", maxBytes);
    ReplaceEnvVarMacro(text, "%WinDir%", maxBytes);
    ReplaceSpecialFolderMacro(text, "%SystemDirectory%", CSIDL_SYSTEM, -1, maxBytes);
    ReplaceSpecialFolderMacro(text, "%MyDocuments%", CSIDL_PERSONAL, -1, maxBytes);
    ReplaceSpecialFolderMacro(text, "%MyPictures%", CSIDL_MYPICTURES, -1, maxBytes);
    ReplaceSpecialFolderMacro(text, "%ProgramFiles%", CSIDL_PROGRAM_FILES, -1, maxBytes);
    ReplaceSpecialFolderMacro(text, "%ProgramFilesX86%", CSIDL_PROGRAM_FILESX86, -1, maxBytes);
    ReplaceSpecialFolderMacro(text, "%StartMenu%", CSIDL_STARTMENU, -1, maxBytes);
    ReplaceSpecialFolderMacro(text, "%Favorites%", CSIDL_FAVORITES, -1, maxBytes);
    ReplaceSpecialFolderMacro(text, "%MYDOCUMENTS%", CSIDL_PERSONAL, -1, maxBytes);
    ReplaceSpecialFolderMacro(text, "%MYPICTURES%", CSIDL_MYPICTURES, -1, maxBytes);
    ReplaceSpecialFolderMacro(text, "%APPDATA%", CSIDL_APPDATA, CSIDL_PERSONAL, maxBytes);
    ReplaceSpecialFolderMacro(text, "%PROFILE%", CSIDL_PROFILE, CSIDL_PERSONAL, maxBytes);
    ReplaceSpecialFolderMacro(text, "%COMMONAPPDATA%", CSIDL_COMMON_APPDATA, CSIDL_PERSONAL, maxBytes);
    ReplaceSpecialFolderMacro(text, "%Drives%", CSIDL_DRIVES, -1, maxBytes);
    ExpandAppDirMacros(text, maxBytes);
}

void ReplaceEnvVarMacro(std::string &text, const std::string &variable, size_t maxBytes) {
    if (variable.size() < 2 || text.find(variable) == std::string::npos) {
        CutUtf8Text(text, maxBytes);
        return;
    }
    const char *value = std::getenv(variable.substr(1, variable.size() - 2).c_str());
    ReplaceAllOccurrences(text, variable, value ? value : "", false, maxBytes);
}

void ReplaceSpecialFolderMacro(std::string &text, const std::string &variable, int folderId, int fallbackId,
                               size_t maxBytes) {
    if (variable.empty() || text.find(variable) == std::string::npos) {
        CutUtf8Text(text, maxBytes);
        return;
    }
    std::string path = GetSpecialFolderPath(folderId);
    if (path.empty() && fallbackId >= 0)
        path = GetSpecialFolderPath(fallbackId);
    ReplaceAllOccurrences(text, variable, path, false, maxBytes);
}

// The documents and pictures folders are named even before they exist: the configuration folder
// is created below the documents folder, and a home without ~/Documents is common on Linux. Every
// other folder has a path only when it exists, so the fallbacks of the variables apply.
std::string GetSpecialFolderPath(int folderId, const std::string &suffix) {
    std::string path;
    switch (folderId) {
    case CSIDL_PERSONAL:
        path = xdg::DocumentsDir();
        break;
    case CSIDL_MYPICTURES:
        path = xdg::PicturesDir();
        break;
    case CSIDL_APPDATA:
        path = ExistingFolderOrEmpty(xdg::ConfigHome());
        break;
    case CSIDL_PROFILE:
        path = ExistingFolderOrEmpty(xdg::Home());
        break;
    case CSIDL_COMMON_APPDATA:
        path = ExistingFolderOrEmpty(xdg::DataHome());
        break;
    case CSIDL_STARTMENU: {
        const std::string data = xdg::DataHome();
        path = data.empty() ? std::string() : ExistingFolderOrEmpty(data + "/applications");
        break;
    }
    case CSIDL_PROGRAM_FILES:
    case CSIDL_PROGRAM_FILESX86:
        path = ExistingFolderOrEmpty("/opt");
        break;
    case CSIDL_SYSTEM:
        path = ExistingFolderOrEmpty("/usr/bin");
        break;
    default: // CSIDL_FAVORITES, CSIDL_DRIVES: no file-system folder here.
        break;
    }
    return path + suffix;
}

void ExpandAppDirMacros(std::string &text, size_t maxBytes) {
    static const std::string kAppDir = "%APPDIR%";
    static const std::string kAppDrive = "%APPDRIVE%";
    // One pass from left to right: other '%' texts ("100%", "%FOO%") are stepped over, and inserted
    // folder names are never searched again. A variable without a value stays as written. Built in a
    // second text: replacing in place would move the rest of the text at every variable.
    std::string appDir, appDrive;
    bool haveDir = false, haveDrive = false;
    std::string out;
    size_t from = 0;
    size_t pos = 0;
    while ((pos = text.find('%', pos)) != std::string::npos && out.size() <= maxBytes) {
        const std::string *var = nullptr;
        std::string *value = nullptr;
        if (text.compare(pos, kAppDir.size(), kAppDir) == 0) {
            if (!haveDir) {
                appDir = AppDirValue();
                haveDir = true;
            }
            var = &kAppDir;
            value = &appDir;
        } else if (text.compare(pos, kAppDrive.size(), kAppDrive) == 0) {
            if (!haveDrive) {
                appDrive = AppDriveValue();
                haveDrive = true;
            }
            var = &kAppDrive;
            value = &appDrive;
        }
        if (!var || value->empty()) {
            ++pos;
            continue;
        }
        out.append(text, from, pos - from);
        out += *value;
        pos += var->size();
        from = pos;
    }
    if (from == 0) { // nothing replaced
        CutUtf8Text(text, maxBytes);
        return;
    }
    if (out.size() <= maxBytes)
        out.append(text, from, maxBytes == std::string::npos ? std::string::npos : maxBytes - out.size() + 1);
    text = std::move(out);
    CutUtf8Text(text, maxBytes);
}

bool ReadIniKeyValue(const std::string &filePath, const std::string &key, std::string &value) {
    value.clear();
    std::string text;
    if (!LoadTextFileToString(text, filePath))
        return false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line(TrimmedRightView(std::string_view(text).substr(pos, end - pos), IsControlOrSpace));
        pos = end + 1;
        if (line.size() < 3 || line.compare(0, 2, "//") == 0)
            continue;
        std::string lineKey;
        SplitOffToken(line, lineKey, '=');
        TrimWhitespace(lineKey);
        TrimWhitespace(line);
        if (lineKey == key) {
            value = line;
            return true;
        }
    }
    return false;
}

bool IsVistaOrLater() {
    return true;
}

bool IsFolderWritable(const std::string &folder) {
    std::string dir = folder;
    EnsureTrailingSlash(dir);
    // The probe is created exclusively and only our own probe is deleted: a file the user happens to
    // keep under the probe's name is never opened, truncated or removed.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string probe = dir + kProbeName;
        if (attempt > 0)
            probe += "." + std::to_string(attempt);
        const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            DeleteFileAtPath(probe);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void ResolveConfigDir(std::string programDir, std::string &configDir, bool createIfMissing,
                      const std::string &productName, const std::string &defaultSubfolder, bool &portable,
                      std::string *problem) {
    if (problem)
        problem->clear();
    if (programDir.empty())
        programDir = GetExeDirectory();
    EnsureTrailingSlash(programDir);
    const std::string iniPath = programDir + "ConfigDir.ini";

    std::string value;
    portable = ReadIniKeyValue(iniPath, "PORTABLE", value) && value != "false" && value != "FALSE";

    const std::string defaultDir =
        (!portable && IsVistaOrLater()) ? DefaultDocumentsConfigDir(defaultSubfolder) : programDir;
    configDir = defaultDir;

    if (ReadIniKeyValue(iniPath, "CONFIGDIR", value)) {
        // A path with blanks is often written in quotes, as on a command line: the quotes are not
        // part of the folder's name.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // A typed path: "./Settings" and ".\Settings" both name the sub-folder beside the program.
        for (char &c : value)
            if (c == '\\')
                c = '/';
        std::string v = value;
        ExpandPathMacros(v);
        if (v == ".")
            v = programDir;
        else if (v.compare(0, 2, "./") == 0)
            v = programDir + v.substr(2);
        ReplaceAllOccurrences(v, "%EXEDIR%", programDir, false);
        ReplaceAllOccurrences(v, "%APPDIR%", programDir, false);
        // Any other relative folder is beside ConfigDir.ini too, never under whatever folder the
        // program happened to be started from.
        if (!v.empty() && v.front() != '/')
            v = programDir + v;
        if (!v.empty()) {
            configDir = v;
            EnsureTrailingSlash(configDir);
            // A bare folder variable such as %APPDATA% gets the maker's and product's sub-folders.
            if (!value.empty() && value.back() == '%' && value.find("%EXEDIR%") == std::string::npos &&
                value.find("%APPDIR%") == std::string::npos && !productName.empty() &&
                configDir.find(productName) == std::string::npos)
                configDir += defaultSubfolder + "/";
        }
    }

    // Said at once: otherwise nothing shows that the settings will not be kept until a save fails.
    std::string notMade;
    if (!FolderExists(configDir) && createIfMissing && !CreateDirectoryPath(configDir)) {
        EnsureTrailingSlash(configDir);
        notMade = "cannot create the settings folder " + configDir + ": " + std::strerror(errno);
        configDir = defaultDir;
    }
    EnsureTrailingSlash(configDir);
    if (!IsFolderWritable(configDir))
        configDir = DefaultDocumentsConfigDir(defaultSubfolder);
    if (problem && !notMade.empty())
        *problem =
            notMade + (FolderExists(configDir) ? "; the settings are kept in " + configDir : std::string());
}

void CopyFileIfMissing(std::string srcDir, const std::string &fileName, std::string destDir,
                       bool createDestDir) {
    if (srcDir.empty())
        srcDir = GetExeDirectory();
    EnsureTrailingSlash(srcDir);
    const std::string source = srcDir + fileName;
    if (FileExistsOrUnc(source)) {
        EnsureTrailingSlash(destDir);
        if (destDir != srcDir) {
            if (!FolderExists(destDir) && createDestDir)
                CreateDirectoryPath(destDir);
            // Anything already under the target name (even one we cannot read) is the user's: kept.
            struct stat st {};
            const std::string target = destDir + fileName;
            if (FolderExists(destDir) && lstat(target.c_str(), &st) != 0 && errno == ENOENT)
                CopyFileTo(source, target);
        }
    }
    DeleteVirtualStoreCopy(source);
}

// Linux does not redirect writes into program folders to a per-user store, so there is never a
// stale redirected copy to remove.
void DeleteVirtualStoreCopy(const std::string &) {}

void EnsureSubfolder(const std::string &subfolder, std::string destRoot) {
    EnsureTrailingSlash(destRoot);
    const std::string path = destRoot + subfolder;
    if (!FolderExists(path))
        CreateDirectoryPath(path);
}
