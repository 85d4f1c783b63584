// The run-time state of one program run, held by the main form. It is split into the records each role
// works on, so that a role is handed only the records it needs (set-up: folders and run mode; keys and
// timers: the lifecycle flags and the run mode; showing screens: the scene state; the word and letter
// keys: the word state). GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "catalogue/nyconfigmanager.h"
#include "catalogue/nyproduct.h"
#include "foundation/nyutils_mini.h"
#include "platform/windowhelpers.h"

// Folders and names found at start-up; every folder ends in '/'.
struct NyFolders {
    std::string appdir;           // the media root (first the program's folder)
    std::string configdir;        // the configuration folder
    std::string defaultimagesdir; // appdir + "SolMedia/DefaultImages"
    std::string programpath;      // the program file, canonical long form
    std::string programname;      // its name without folder and extension, a leading "ss" dropped
    std::string ininame;          // programname + ".ini"
    std::string settingsfile;     // configdir + ininame
    bool portable = false;
};

// What the command line asked for.
struct NyRunMode {
    bool windowed = false;
    bool previewmode = false;
    bool screensaver = false;
    bool configonly = false;
    bool wakeupallowed = true;
    bool oneinstancecheck = true;
    NyWindowId previewparent = 0;
    // The preview parent is the screensaver daemon's window, one per monitor: it stands for that
    // monitor, where a preview's window shows the whole desktop in miniature.
    bool daemonwindow = false;
    NyWindowId watchedwindow = 0;
    bool splitgiven = false;
    int32_t splitcolumns = 0;
    int32_t splitrows = 0;
    std::string awaymessage;

    // Key and mouse wake-up exits apply only then.
    bool IsRunningAsScreensaver() const { return screensaver && wakeupallowed; }
};

struct NyPoint {
    int x = 0;
    int y = 0;
    bool operator==(const NyPoint &) const = default;
};

// Requests and progress of the run.
struct NyLifecycle {
    bool exitrequested = false; // never returns to false
    bool started = false;
    bool shutdowndone = false;
    bool startfailed = false; // the settings are not saved on close
    bool kiosklocked = false;
    bool hadforeground = false;
    bool settingsdirty = false;
    bool optionsshowing = false;
    bool rebuildpending = false;
    bool wakeuparmed = false;
    bool startedontop = true;
    NyPoint lastcursorpos;
};

// The word of the speech mode and the main picture catalogue. A word event or a letter key sets the word
// and refills the catalogue with its pictures; the default-picture scan refills the catalogue too. The
// composition of a screen reads currentword and imagelist.
struct NyWordState {
    explicit NyWordState(NyProduct product) : imagelist(product) {}

    std::string currentword;                // a heard word as heard, or the three-line letter text
    NyStrSetT wordpictures;                 // pictures of the current word
    NyStrSetT wordsounds;                   // Tindrel: sounds of the word a letter key picked
    NyConfigManager<ConfigEntry> imagelist; // one entry per picture, sorted by path
};
