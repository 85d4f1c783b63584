// Test helpers for starting a real program binary as a user would: posix_spawn (no shell) with an
// environment the test spells out, often a home of its own inside the test's sandbox, then watched
// without blocking the test and killed if the test leaves it running.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

#include "tests/support/patience.h"

namespace testsupport {

class SandBoxDir;

// Looks every 50 ms until `done` holds (true) or `ms` have passed (false). Tests check state, not time:
// `ms` is only a bound against a hang, grown for the build (patience.h) by the caller.
bool WaitUntil(const std::function<bool()> &done, int ms = kProgramPatienceMs);

// Variables set (a value) or taken away (nullopt) in a child's environment.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// The test's own environment with the changes made, as NAME=value strings. With `keep`, only the
// test's variables of those names are passed on (before the changes are made).
std::vector<std::string> ChildEnvironment(const EnvChanges &changes,
                                          const std::set<std::string> *keep = nullptr);

// A home for a real program in the sandbox: home/Documents, etc (its XDG_CONFIG_DIRS), tmp, and run as
// its XDG_RUNTIME_DIR, which must be the user's alone (0700).
void MakeProgramHome(const SandBoxDir &box);

// The variables that put a program in that home, on the X server (xcb) and with no sound device.
EnvChanges ProgramHomeEnv(const SandBoxDir &box);

// One run of a program: started at construction, killed at destruction if it is still running.
class ProgramRun {
  public:
    // argv[0] is the program file. An empty `workDir` starts it in the test's own folder; `patienceMs`
    // bounds WaitExit() without an argument. A `stderrFile` receives the program's standard error
    // instead of the test's.
    ProgramRun(std::vector<std::string> argv, std::vector<std::string> env, const std::string &workDir = {},
               int patienceMs = kProgramPatienceMs, const std::string &stderrFile = {});
    ~ProgramRun();
    ProgramRun(const ProgramRun &) = delete;
    ProgramRun &operator=(const ProgramRun &) = delete;

    bool Running();
    // The exit code (128 + the signal when a signal ended it), or -1 when it still runs after the wait.
    // A bound given is grown for the build by the caller (Patience).
    int WaitExit() { return WaitExit(patienceMs_); }
    int WaitExit(int ms);
    void Signal(int signal);

  private:
    pid_t pid_ = 0;
    bool exited_ = false;
    int code_ = -1;
    int patienceMs_;
};

} // namespace testsupport
