// Start-up set-up of the main form: naming the program, finding the media root (the folder holding
// "KsMedia"), resolving the configuration folder and the settings file's place, and reading the command
// line into the run mode. Runs once, on the GUI thread, before the first screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/branding.h"
#include "app/mainstate.h"

// What the set-up does to the rest of the program.
class NySetupHost {
  public:
    virtual ~NySetupHost() = default;
    virtual void SetCaption(const std::string &caption) = 0;
    virtual void ShowMessage(const std::string &text) = 0;
    virtual void EnableParentWatch() = 0;
    // Makes the main form a child window of the given window.
    virtual void EmbedIntoParent(NyWindowId parent) = 0;
    virtual void RequestMonitorRebuild() = 0;
    // The update check with the updater's options ("-show"), at once.
    virtual void RunUpdater(const std::string &options) = 0;
    // The quick-away dialog: its modal result (2 is Cancel) and the text chosen or typed.
    virtual int RunQuickAwayDialog() = 0;
    virtual std::string GetRecentAwayText() = 0;
    // The start is abandoned: exit without saving.
    virtual void EndWithoutSaving() = 0;
};

// The modal result of a cancelled dialog.
inline constexpr int kModalCancel = 2;

// The maker's web site, named in the main form's caption.
inline constexpr const char *kMakerSiteName = "halvarn.example";
inline constexpr const char *kMediaSubfolder = "KsMedia";

// The program's name from its file name: a leading lower-case "ss" is dropped ("ssTindrel" and
// "Tindrel" share their name; "SSTindrel" keeps it).
std::string ProgramNameFromFileName(const std::string &name);

// The class library's string-to-integer conversion: optional blanks and sign, then decimal digits, or a
// hexadecimal number after "$" or "0x" (foundation/nyinteger.h); nothing may follow. False for anything
// else, a decimal value outside the signed 32-bit range or a hexadecimal one beyond 32 bits.
bool ConvertClassLibInteger(const std::string &text, int64_t &value);

class TMainSetup {
  public:
    // programFile: the running program's file; args: the command-line arguments after it.
    TMainSetup(const NyBranding &branding, std::string programFile, std::vector<std::string> args,
               NyFolders &folders, NyRunMode &mode, NySetupHost &host);

    // False when no media root was found (after its message); nothing else is set up then.
    bool SetupDirectories();
    // Why the set-up failed: the text of its message; empty while it has not failed.
    const std::string &Failure() const { return failure_; }
    bool FindMediaDirectory();
    // Expands the folder variables (%ProgramFiles%, %MyDocuments% ...) of the text.
    static void ExpandFolderVariables(std::string &text);
    void SetSettingsFileName();
    // The first pass runs before the settings are loaded, the second after.
    bool ParseCommandLine(bool firstPass);
    const std::vector<std::string> &Args() const { return args_; }

  private:
    bool TryMediaRoot(std::string candidate, std::string &lookedIn);
    void SetConfigOnlyFlags();
    void EmbedInto(NyWindowId parent);

    const NyBranding &branding_;
    std::string programFile_;
    std::vector<std::string> args_;
    NyFolders &folders_;
    NyRunMode &mode_;
    NySetupHost &host_;
    std::string failure_;
};
