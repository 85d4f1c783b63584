// Programs a test starts without waiting for them write their process ids into a file, one a line, so
// that the test can count them and end them, also when it fails.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"

namespace testsupport {

inline std::vector<pid_t> PidsIn(const std::string &file) {
    std::vector<pid_t> pids;
    std::istringstream lines(ReadWholeFile(file));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            pids.push_back(static_cast<pid_t>(std::stol(line)));
    return pids;
}

// Ends, with the test, every program whose id is in the file, and the process group each leads (a
// program started without waiting leads one of its own).
struct EndProgramsIn {
    std::string file;
    ~EndProgramsIn() {
        for (pid_t pid : PidsIn(file)) {
            if (getpgid(pid) == pid)
                kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
        }
    }
};

} // namespace testsupport
