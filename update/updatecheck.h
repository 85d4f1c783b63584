// The update check as the programs call it: "Check for updates on the web now.." in the options
// dialog, and the "/update" start, both with the options "-show". (The registration with the updater
// at start-up is WriteUpdaterRedirectFile of nyutils_hvu.h.)
//
// GUI thread. The downloads run on a worker thread while the GUI keeps answering; the result is shown
// in a modal dialog afterwards. The whole check ends within NyCurlDownloader::kCheckTimeoutMs, and a
// SIGTERM or SIGINT meanwhile ends it at once with nothing shown.
#pragma once

#include <string>

class QWidget;

// Starts the maker's updater for this program when it is installed (true). Otherwise, or when it
// cannot be started, runs the built-in web check against the program's "*.hvupdate" description in
// programFolder and shows its outcome (false). programFolder is the media root (`appdir`); options is
// "-show" from both callers. A request while a check is still running does nothing and returns false.
bool RunProgramUpdateCheck(QWidget *parent, const std::string &programName, const std::string &programFolder,
                           const std::string &options = "-show");
