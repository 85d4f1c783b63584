// The program's side of the maker's updater program ("Kardon"): the redirect file that tells the
// updater where an installed program lives, the local update description ("*.hvupdate" beside the
// program), finding and starting the updater, and the built-in web check that runs when the updater is
// not installed.
//
// What the user sees goes through NyUpdateUi, so the decisions here run headless in tests. Called on
// the GUI thread; the downloads run inside NyUpdateUi::RunWhileResponsive.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "update/nyutils_hvuwebcheck.h"

// The maker's page about its updater program, offered when the built-in check had to do.
inline constexpr const char *kUpdaterWebPage = "https://halvarn.example/kardon";

class NyUpdateUi {
  public:
    virtual ~NyUpdateUi() = default;
    // Runs the work and returns when it is done; a GUI keeps answering meanwhile. When the program is
    // asked to end meanwhile, cancel is called and the result is false: nothing more is shown then.
    // The work is waited for only briefly after its cancellation, so it must own what it touches
    // (captures by value): it may outlive this call.
    virtual bool RunWhileResponsive(const std::function<void()> &work, const std::function<void()> &cancel) {
        (void)cancel;
        work();
        return true;
    }
    // A modal message box with the information icon.
    virtual void ShowInformation(const std::string &title, const std::string &text) = 0;
    // The modal result dialog. Empty pages hide their buttons.
    virtual void ShowResultDialog(const std::string &webPage, const std::string &updaterPage,
                                  const std::string &title, const std::string &message,
                                  const std::string &whatsNew) = 0;
};

struct NyUpdateServices {
    // Shared with the check's work, which may outlive the check when the program ends meanwhile.
    std::shared_ptr<NyUrlDownloader> downloader;
    NyUpdateUi &ui;
};

// Writes <XDG data folder>/Halvarn/Kardon/RedirectFiles/<programName>.hvupdateredirect holding the program
// folder without its trailing '/' and without a line break. False when the folder or the file cannot be
// made; nothing is shown.
bool WriteUpdaterRedirectFile(const std::string &programName, std::string programFolder);

// The first "*.hvupdate" file of the folder (letter case aside; folders do not count) in name order, or
// <preferredName>.hvupdate when the folder holds one, which keeps two programs sharing a folder apart.
// False, with the three values untouched, when there is none.
bool FindUpdateInfoFile(const std::string &folder, std::string *webPage, std::string *version,
                        std::string *versionFileRemote, const std::string &preferredName = "");
// The three values are emptied first; a later line with the same tag wins. True when the file names a
// web page.
bool ReadUpdateInfoFile(const std::string &fileName, std::string *webPage, std::string *version,
                        std::string *versionFileRemote);

// folder2 itself or folder2/exeName, then the updater's recorded install location + exeName, then
// folder1/exeName; empty when none is an executable file (IsExecutableFile, foundation/nyfiles.h: a
// folder or a plain data file is never the updater).
std::string FindUpdaterIn(const std::string &folder1, const std::string &folder2, const std::string &exeName);
// "Karrdon" first, then "kardon".
std::string FindUpdaterExe(const std::string &folder1, const std::string &folder2);

// The updater's arguments for the options text: the options split as a command line (SplitCommandLineArgs:
// double quotes group and are removed), then "-check", "-closexits" and "-scandir=<programFolder>".
std::vector<std::string> UpdaterArguments(const std::string &options, const std::string &programFolder);
// The options text the built-in check reads in place of the updater: the options, then the same added
// arguments as command-line text ("-check -closexits \"-scandir=<programFolder>\"").
std::string UpdaterOptionsText(std::string options, const std::string &programFolder);

// Runs the check and shows its outcome; see the .cpp for what each result shows.
void BuiltinUpdateCheck(NyUpdateServices &services, const std::string &programName,
                        const std::string &programFolder, std::string title, const std::string &options);

// Starts the updater when it is installed and returns true. Without it, when forced, or when it cannot
// be started, runs the built-in check instead and returns false.
bool RunUpdateCheck(NyUpdateServices &services, const std::string &programName, std::string programFolder,
                    const std::string &infoFolder, std::string options, const std::string &title,
                    bool forceBuiltIn);
