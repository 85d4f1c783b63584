// Updater registration and launch, and the built-in check's decisions; see nyutils_hvu.h for the why.
#include "update/nyutils_hvu.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/nyfiles.h"
#include "foundation/nyutils_mini.h"
#include "foundation/nyutils_win.h"
#include "foundation/tamapprunner.h"
#include "platform/nyfolders.h"
#include "platform/registrystore.h"
#include "platform/xdgfolders.h"

namespace {

const char *const kUpdaterUninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kardon_is1";
const char *const kUpdaterNames[] = {"Karrdon", "kardon"};

std::string JoinPath(std::string folder, const std::string &name) {
    RemoveTrailingSlash(folder);
    return folder == "/" ? folder + name : folder + "/" + name;
}

bool HasOption(const std::string &options, const char *word) {
    return options.find(word) != std::string::npos;
}

bool IsEmptyTitle(const std::string &title) {
    return title.empty() || title == ".";
}

// What the updater is always asked, after the user's options: check now, close when done, and look at
// this program's folder.
std::vector<std::string> AddedUpdaterArguments(const std::string &programFolder) {
    return {"-check", "-closexits", "-scandir=" + programFolder};
}

// Letters, digits and '-' only: written into a command line as it is; anything else is quoted.
bool IsPlainWord(const std::string &arg) {
    return std::all_of(arg.begin(), arg.end(), [](char c) {
        return c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// The updater runs in another folder than ours: a path found relative to our current folder would name
// nothing there.
std::string AbsolutePath(const std::string &path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

} // namespace

bool WriteUpdaterRedirectFile(const std::string &programName, std::string programFolder) {
    // The data folder is named by the folder variable only once it exists; without it the variable
    // would fall back to the documents folder.
    const std::string dataHome = xdg::DataHome();
    if (!dataHome.empty())
        CreateDirectoryPath(dataHome);
    std::string folder = "%COMMONAPPDATA%/Halvarn/Kardon/";
    ExpandPathMacros(folder);
    // A variable that found no folder at all would leave a relative path below the current folder.
    if (folder.empty() || folder[0] != '/')
        return false;
    folder += "RedirectFiles/";
    RemoveTrailingSlash(programFolder);
    if (!CreateDirectoryPath(folder) || !FolderExists(folder))
        return false;
    // Written at every start, so a crash while writing must not leave the updater a cut folder name.
    return WriteFileAtomically(folder + programName + ".hvupdateredirect", programFolder);
}

bool ReadUpdateInfoFile(const std::string &fileName, std::string *webPage, std::string *version,
                        std::string *versionFileRemote) {
    webPage->clear();
    version->clear();
    versionFileRemote->clear();
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return false;
    bool webPageFound = false;
    std::string line, value;
    // Whole lines, the last one too when the file does not end with a line break.
    while (std::getline(in, line)) {
        if (FindTagInLine(line, "WebPage", value)) {
            *webPage = value;
            webPageFound = true;
        }
        if (FindTagInLine(line, "Version", value))
            *version = value;
        if (FindTagInLine(line, "VersionFileRemote", value))
            *versionFileRemote = value;
    }
    return webPageFound;
}

bool FindUpdateInfoFile(const std::string &folder, std::string *webPage, std::string *version,
                        std::string *versionFileRemote, const std::string &preferredName) {
    const std::string dirPath = folder.empty() ? std::string(".") : folder;
    DIR *dir = opendir(dirPath.c_str());
    if (!dir)
        return false;
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (fnmatch("*.hvupdate", name.c_str(), FNM_CASEFOLD) != 0)
            continue;
        struct stat st {};
        if (stat(JoinPath(dirPath, name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
            names.push_back(name);
    }
    closedir(dir);
    if (names.empty())
        return false;
    // Directory order is arbitrary on Linux: name order makes the choice repeatable.
    std::sort(names.begin(), names.end());
    std::string chosen = names.front();
    if (!preferredName.empty()) {
        const std::string wanted = LowerAscii(preferredName + ".hvupdate");
        for (const std::string &name : names)
            if (LowerAscii(name) == wanted) {
                chosen = name;
                break;
            }
    }
    ReadUpdateInfoFile(JoinPath(dirPath, chosen), webPage, version, versionFileRemote);
    return true;
}

std::string FindUpdaterIn(const std::string &folder1, const std::string &folder2,
                          const std::string &exeName) {
    if (!folder2.empty()) {
        if (IsExecutableFile(folder2))
            return folder2;
        const std::string inFolder2 = JoinPath(folder2, exeName);
        if (IsExecutableFile(inFolder2))
            return inFolder2;
    }
    std::string location = ReadMachineRegistryString(kUpdaterUninstallKey, "InstallLocation");
    if (!location.empty()) {
        // Install locations are often recorded without their trailing separator.
        EnsureTrailingSlash(location);
        if (IsExecutableFile(location + exeName))
            return location + exeName;
    }
    if (!folder1.empty()) {
        const std::string inFolder1 = JoinPath(folder1, exeName);
        if (IsExecutableFile(inFolder1))
            return inFolder1;
    }
    return "";
}

std::string FindUpdaterExe(const std::string &folder1, const std::string &folder2) {
    for (const char *name : kUpdaterNames) {
        std::string exe = FindUpdaterIn(folder1, folder2, name);
        if (!exe.empty())
            return exe;
    }
    return "";
}

std::vector<std::string> UpdaterArguments(const std::string &options, const std::string &programFolder) {
    std::vector<std::string> args = SplitCommandLineArgs(options);
    for (std::string &arg : AddedUpdaterArguments(programFolder))
        args.push_back(std::move(arg));
    return args;
}

std::string UpdaterOptionsText(std::string options, const std::string &programFolder) {
    for (const std::string &arg : AddedUpdaterArguments(programFolder)) {
        if (!options.empty())
            options += ' ';
        options += IsPlainWord(arg) ? arg : "\"" + arg + "\"";
    }
    return options;
}

// Results and what they show, with the callers of the programs (empty title, options "-show" plus the
// updater's own): up to date shows nothing; a newer version, an older remote version and every failure
// show the result dialog titled "Update Check for <program>". A description that names no remote version
// file cannot be checked: that too is said in the dialog rather than passed over in silence.
void BuiltinUpdateCheck(NyUpdateServices &services, const std::string &programName,
                        const std::string &programFolder, std::string title, const std::string &options) {
    std::string webPage, version, remoteFile;
    const bool described = FindUpdateInfoFile(programFolder, &webPage, &version, &remoteFile, programName);
    const bool webCheck = !HasOption(options, "-nohelperweb");
    const bool offerUpdater = !HasOption(options, "-dontofferkardonpage");

    int rc = 0;
    std::string error, section;
    if (webCheck) {
        if (!remoteFile.empty()) {
            // Everything the web check touches is its own: it may be left running when the program ends.
            struct WebCheck {
                std::shared_ptr<NyUrlDownloader> downloader;
                std::string url, version, webPage;
                int rc = 0;
                std::string error, remoteVersion, fullWhatsNew, section;
            };
            auto check = std::make_shared<WebCheck>();
            check->downloader = services.downloader;
            check->url = remoteFile;
            check->version = version;
            check->webPage = webPage;
            const bool finished = services.ui.RunWhileResponsive(
                [check] {
                    check->rc = WebUpdateCheck(*check->downloader, check->url, check->version,
                                               &check->webPage, &check->error, &check->remoteVersion,
                                               &check->fullWhatsNew, &check->section);
                },
                [downloader = services.downloader] { downloader->Cancel(); });
            if (!finished)
                return;
            rc = check->rc;
            webPage = check->webPage;
            error = check->error;
            section = check->section;
        } else {
            rc = -1;
            error = described ? "This program's update description names no version file on the web, so "
                                "it cannot check for updates."
                              : "No update description (*.hvupdate) was found in " + programFolder +
                                    ", so this program cannot check for updates.";
        }
        if (rc == 0) {
            if (HasOption(options, "-shownew") || HasOption(options, "-nothingexit") || IsEmptyTitle(title))
                return;
            services.ui.ShowInformation(
                title, (programName.empty() ? std::string("The program") : programName) +
                           " is up to date (v" + version + ").\r\n\r\n Update check complete.");
            return;
        }
        if (rc != 1 && HasOption(options, "-silenterror"))
            return;
        if (IsEmptyTitle(title))
            title = "Update Check" + (programName.empty() ? std::string() : " for " + programName);
    }
    if (title.empty())
        return;

    const std::string prefix = error.empty() ? std::string() : error + "\r\n\r\n";
    const std::string whatsNew =
        !section.empty()
            ? ConvertToCrLf(section)
            : "Please visit the program web page for more information and to learn about the latest "
              "features.";
    std::string message, updaterPage;
    if (offerUpdater || webPage.empty()) {
        message = prefix +
                  "You may want to install the full Kardon application to support more powerful update "
                  "checking (see link below).";
        updaterPage = kUpdaterWebPage;
    } else {
        message = prefix + (rc == 1 ? "You can now visit the web page and download the latest update."
                                    : "You can visit the web page and check for updates manually.");
    }
    services.ui.ShowResultDialog(webPage, updaterPage, title, message, whatsNew);
}

bool RunUpdateCheck(NyUpdateServices &services, const std::string &programName, std::string programFolder,
                    const std::string &infoFolder, std::string options, const std::string &title,
                    bool forceBuiltIn) {
    std::string exe = FindUpdaterExe(programFolder, infoFolder);
    RemoveTrailingSlash(programFolder);
    if (programFolder.empty() || programFolder == ".")
        programFolder = GetExeDirectory();
    else if (programFolder == "..")
        programFolder = ParentDirectory(GetExeDirectory());
    const std::vector<std::string> updaterArgs = UpdaterArguments(options, programFolder);
    options = UpdaterOptionsText(std::move(options), programFolder);
    if (forceBuiltIn)
        exe.clear();
    if (!exe.empty()) {
        std::vector<std::string> argv = {AbsolutePath(exe)};
        argv.insert(argv.end(), updaterArgs.begin(), updaterArgs.end());
        if (StartDetachedProgram(argv, false, nullptr, programFolder))
            return true;
        // An updater that is there but cannot start must not pass for a check that ran.
    }
    BuiltinUpdateCheck(services, programName, programFolder, title, options);
    return false;
}
