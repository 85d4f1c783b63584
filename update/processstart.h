// Starting another program detached from this one: the maker's updater, and xdg-open for a web page.
// The argument vector goes to the program as it is, never through a shell. A small thread per started
// program reaps it when it ends, so no zombie is left behind.
#pragma once

#include <string>
#include <vector>

// argv[0] is the program's own name for itself; program is the file started. searchPath looks the
// program up in $PATH (for xdg-open). workingFolder empty: this process's current folder. The program
// runs in a session of its own, with its input from /dev/null. False with a readable error when it
// could not be started (also when the working folder cannot be entered).
bool SpawnDetached(const std::string &program, const std::vector<std::string> &argv,
                   const std::string &workingFolder, bool searchPath, std::string *error);
