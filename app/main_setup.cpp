// Folders, media root and command line; see main_setup.h for the why.
#include "app/main_setup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>

#include "foundation/nychars.h"
#include "foundation/nyinteger.h"
#include "foundation/nyutils.h"
#include "foundation/nyutils_mini.h"
#include "foundation/nyutils_win.h"
#include "platform/nyfolders.h"
#include "platform/registrystore.h"
#include "update/nyutils_hvu.h"

namespace {

const char *const kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

} // namespace

std::string ProgramNameFromFileName(const std::string &name) {
    if (name.size() >= 2 && name[0] == 's' && name[1] == 's')
        return name.substr(2);
    return name;
}

bool ConvertClassLibInteger(const std::string &text, int64_t &value) {
    // Blanks before the number only.
    std::string_view rest = text;
    while (!rest.empty() && IsSpaceOrTab(rest.front()))
        rest.remove_prefix(1);
    int64_t number = 0;
    bool hex = false;
    if (!ParseClassLibInteger(rest, number, &hex))
        return false;
    // 32 bits: all of them for a hexadecimal number (an X11 window id), a signed value for a decimal one.
    if (hex ? (number > 0xFFFFFFFFLL || number < -0xFFFFFFFFLL)
            : (number > std::numeric_limits<int32_t>::max() || number < std::numeric_limits<int32_t>::min()))
        return false;
    value = number;
    return true;
}

TMainSetup::TMainSetup(const NyBranding &branding, std::string programFile, std::vector<std::string> args,
                       NyFolders &folders, NyRunMode &mode, NySetupHost &host)
    : branding_(branding), programFile_(std::move(programFile)), args_(std::move(args)), folders_(folders),
      mode_(mode), host_(host) {}

bool TMainSetup::SetupDirectories() {
    std::string folder, name, ext;
    SplitFolderNameExt(programFile_, folder, name, ext);
    // Relative paths typed anywhere later are taken from beside the program.
    std::error_code ec;
    std::filesystem::current_path(folder.empty() ? std::string("/") : folder, ec);

    folders_.appdir = folder;
    EnsureTrailingSlash(folders_.appdir);
    folders_.programpath = GetCanonicalLongPath(programFile_);
    SplitFolderNameExt(folders_.programpath, folder, name, ext);
    folders_.programname = ProgramNameFromFileName(name);
    host_.SetCaption(folders_.programname + " powered by " + kMakerSiteName);

    if (!FindMediaDirectory())
        return false;

    const std::string product = branding_.productName;
    std::string problem;
    ResolveConfigDir(folders_.appdir, folders_.configdir, true, product, "Halvarn/" + product,
                     folders_.portable, &problem);
    // A start that keeps no settings goes on; a start from a terminal shows why.
    if (!problem.empty())
        std::fprintf(stderr, "%s: %s\n", branding_.title, problem.c_str());
    EnsureTrailingSlash(folders_.configdir);
    folders_.defaultimagesdir = folders_.appdir + "SolMedia/DefaultImages";
    folders_.ininame = folders_.programname + ".ini";
    CopyFileIfMissing(folders_.appdir, folders_.ininame, folders_.configdir, true);
    // The word index also reads a KsMedia folder of the user's own in the configuration folder.
    if (branding_.product == NyProduct::Tindrel && FolderExists(folders_.appdir + kMediaSubfolder))
        EnsureSubfolder(kMediaSubfolder, folders_.configdir);
    SetSettingsFileName();
    // Tells the maker's updater where an installed program lives; a failure does not stop the start.
    if (!folders_.portable)
        WriteUpdaterRedirectFile(folders_.programname, folders_.appdir);
    return true;
}

bool TMainSetup::TryMediaRoot(std::string candidate, std::string &lookedIn) {
    // An install location is often recorded without its trailing separator.
    EnsureTrailingSlash(candidate);
    if (!lookedIn.empty())
        lookedIn += ";";
    lookedIn += candidate;
    if (!FolderExists(candidate + kMediaSubfolder))
        return false;
    folders_.appdir = candidate;
    return true;
}

bool TMainSetup::FindMediaDirectory() {
    std::string lookedIn;
    if (TryMediaRoot(folders_.appdir, lookedIn))
        return true;

    std::vector<std::string> keys = {folders_.programname};
    if (folders_.programname == "Solvane" && branding_.screensaverDisplayName)
        keys.push_back(branding_.screensaverDisplayName);
    for (const std::string &key : keys) {
        std::string location = ReadMachineRegistryString(kUninstallKey + key + "_is1", "InstallLocation");
        if (location.empty())
            continue;
        ExpandFolderVariables(location);
        if (TryMediaRoot(location, lookedIn))
            return true;
    }

    std::string programFiles = "%ProgramFiles%/" + folders_.programname + "/";
    ExpandFolderVariables(programFiles);
    if (TryMediaRoot(programFiles, lookedIn))
        return true;

    failure_ = std::string("Error: Could not find the ") + kMediaSubfolder +
               " subdirectory required by the Program (looked in " + lookedIn + ").";
    host_.ShowMessage(failure_);
    return false;
}

void TMainSetup::ExpandFolderVariables(std::string &text) {
    ExpandPathMacros(text);
}

void TMainSetup::SetSettingsFileName() {
    folders_.settingsfile = folders_.configdir + folders_.ininame;
}

void TMainSetup::SetConfigOnlyFlags() {
    mode_.previewmode = false;
    mode_.windowed = true;
    mode_.screensaver = false;
    mode_.configonly = true;
}

void TMainSetup::EmbedInto(NyWindowId parent) {
    mode_.previewparent = parent;
    mode_.watchedwindow = parent;
    host_.EmbedIntoParent(parent);
    host_.EnableParentWatch();
    mode_.wakeupallowed = false;
    host_.RequestMonitorRebuild();
    mode_.oneinstancecheck = false;
}

bool TMainSetup::ParseCommandLine(bool firstPass) {
    if (firstPass && args_.empty() && LowerAscii(GetExtensionNoDot(folders_.programpath)) == "scr")
        SetConfigOnlyFlags();

    for (size_t i = 0; i < args_.size(); ++i) {
        std::string sw = LowerAscii(args_[i]);
        std::string next = i + 1 < args_.size() ? args_[i + 1] : std::string();
        bool valueInSwitch = false;
        if (sw.size() > 2 && (sw[0] == '/' || sw[0] == '-') && sw[1] == 'c' && sw[2] == ':') {
            next = args_[i].substr(3);
            sw = sw.substr(0, 2);
            valueInSwitch = true;
        }
        // A value is the next text unless it looks like a switch; taking it consumes that argument.
        auto takeValue = [&](std::string &value) {
            if (next.empty() || next[0] == '-' || next[0] == '/')
                return false;
            value = next;
            if (!valueInSwitch)
                ++i;
            return true;
        };
        std::string value;
        int64_t number = 0;

        if (firstPass) {
            if (sw == "/c" || sw == "-c" || sw == "c") {
                SetConfigOnlyFlags();
                if (takeValue(value) && ConvertClassLibInteger(value, number)) {
                    mode_.previewparent = 0;
                    mode_.watchedwindow = static_cast<NyWindowId>(number);
                    host_.EnableParentWatch();
                    mode_.oneinstancecheck = false;
                }
            } else if (sw == "/update") {
                SetConfigOnlyFlags();
                host_.RunUpdater("-show");
            } else if (sw == "/s" || sw == "-s") {
                mode_.previewmode = false;
                mode_.windowed = false;
                mode_.screensaver = true;
                mode_.wakeupallowed = true;
                mode_.oneinstancecheck = true;
                // The screensaver daemon names the window to draw in (one per monitor) in the
                // environment; it is drawn into like a preview's, filled as one monitor, and the daemon
                // ends the program.
                const char *daemonWindow = std::getenv("XSCREENSAVER_WINDOW");
                if (daemonWindow && ConvertClassLibInteger(daemonWindow, number) && number != 0) {
                    mode_.previewmode = true;
                    mode_.daemonwindow = true;
                    EmbedInto(static_cast<NyWindowId>(number));
                }
            } else if (sw == "/p" || sw == "-p" || sw == "/l" || sw == "-l") {
                mode_.previewmode = true;
                mode_.windowed = false;
                mode_.screensaver = false;
                if (takeValue(value)) {
                    if (ConvertClassLibInteger(value, number)) {
                        mode_.daemonwindow = false;
                        EmbedInto(static_cast<NyWindowId>(number));
                    }
                } else {
                    mode_.oneinstancecheck = true;
                }
            } else if (sw == "/window") {
                mode_.windowed = true;
                mode_.wakeupallowed = false;
                mode_.oneinstancecheck = false;
            }
            // "/a" and "-a" are accepted and do nothing; anything else is ignored.
        } else {
            if (sw == "/hsplit" || sw == "/vsplit") {
                int32_t &count = sw == "/hsplit" ? mode_.splitcolumns : mode_.splitrows;
                mode_.splitgiven = true;
                count = 2;
                if (takeValue(value) && ConvertClassLibInteger(value, number))
                    count = static_cast<int32_t>(number);
            } else if (sw == "/away") {
                if (takeValue(value))
                    mode_.awaymessage = value;
                if (mode_.awaymessage.empty()) {
                    const bool cancelled = host_.RunQuickAwayDialog() == kModalCancel;
                    const std::string text = cancelled ? std::string() : host_.GetRecentAwayText();
                    if (text.empty()) {
                        // Nothing after this may run: the shutdown has already happened.
                        host_.EndWithoutSaving();
                        return true;
                    }
                    mode_.awaymessage = text;
                }
            }
        }
    }
    return true;
}
