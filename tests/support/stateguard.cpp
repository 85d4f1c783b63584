#include "tests/support/stateguard.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/processending.h"

extern char **environ;

namespace testsupport {
namespace {

struct Guarded {
    std::string name;
    std::function<std::string()> describe;
};

std::string Environment() {
    std::vector<std::string> lines;
    for (char **entry = environ; entry && *entry; ++entry)
        lines.emplace_back(*entry);
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    return text;
}

std::string WorkingFolder() {
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}

std::string FileModeMask() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Umask:"))
            return line;
    return {};
}

// Only the signals the programs or the tests handle: libraries set others once for good (Qt ignores
// SIGPIPE once it has a socket, and may take SIGCHLD for its child processes).
std::string SignalHandlers() {
    static const std::pair<int, const char *> kSignals[] = {
        {SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"},   {SIGHUP, "SIGHUP"},  {SIGQUIT, "SIGQUIT"},
        {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"}};
    std::ostringstream text;
    for (const auto &[signal, name] : kSignals) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        text << name << " "
             << ((action.sa_flags & SA_SIGINFO) ? reinterpret_cast<void *>(action.sa_sigaction)
                                                : reinterpret_cast<void *>(action.sa_handler))
             << "\n";
    }
    return text.str();
}

std::vector<Guarded> &GuardedStates() {
    static std::vector<Guarded> states = {
        {"the environment", Environment},
        {"the working folder", WorkingFolder},
        {"the file mode mask", FileModeMask},
        {"the signal handlers", SignalHandlers},
        {"the program-is-ending flag", [] { return std::string(IsProcessEnding() ? "ending" : "running"); }},
    };
    return states;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The lines one side has and the other has not.
std::string Difference(const std::string &before, const std::string &after) {
    const std::vector<std::string> was = Lines(before), is = Lines(after);
    std::vector<std::string> gone, added;
    std::set_difference(was.begin(), was.end(), is.begin(), is.end(), std::back_inserter(gone));
    std::set_difference(is.begin(), is.end(), was.begin(), was.end(), std::back_inserter(added));
    std::string text;
    for (const std::string &line : gone)
        text += "  before: " + line + "\n";
    for (const std::string &line : added)
        text += "  after:  " + line + "\n";
    return text;
}

class StateGuard : public ::testing::EmptyTestEventListener {
  public:
    void OnTestStart(const ::testing::TestInfo &) override {
        before_.clear();
        for (const Guarded &state : GuardedStates())
            before_.push_back(state.describe());
    }

    // Runs before the result is printed: a failure here is the test's own.
    void OnTestEnd(const ::testing::TestInfo &) override {
        const std::vector<Guarded> &states = GuardedStates();
        for (size_t i = 0; i < states.size() && i < before_.size(); ++i) {
            const std::string after = states[i].describe();
            if (after != before_[i])
                ADD_FAILURE() << "The test left " << states[i].name << " changed:\n"
                              << Difference(before_[i], after);
        }
    }

  private:
    std::vector<std::string> before_;
};

} // namespace

void InstallStateGuard() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new StateGuard);
}

bool GuardState(std::string name, std::function<std::string()> describe) {
    GuardedStates().push_back({std::move(name), std::move(describe)});
    return true;
}

} // namespace testsupport
