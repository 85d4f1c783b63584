#include "tests/support/programrun.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "tests/support/sandbox.h"

extern char **environ;

namespace testsupport {

bool WaitUntil(const std::function<bool()> &done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::vector<std::string> ChildEnvironment(const EnvChanges &changes, const std::set<std::string> *keep) {
    std::vector<std::string> vars;
    for (char **e = environ; *e; ++e) {
        const std::string var = *e;
        const std::string name = var.substr(0, var.find('='));
        // A sanitizer build's options reach the program too, so it reports as the test does.
        const bool sanitizer = name == "ASAN_OPTIONS" || name == "LSAN_OPTIONS" || name == "UBSAN_OPTIONS";
        if (!changes.count(name) && (!keep || keep->count(name) || sanitizer))
            vars.push_back(var);
    }
    for (const auto &[name, value] : changes)
        if (value)
            vars.push_back(name + "=" + *value);
    return vars;
}

void MakeProgramHome(const SandBoxDir &box) {
    box.MakeDir("home/Documents");
    box.MakeDir("etc");
    box.MakeDir("tmp");
    std::filesystem::permissions(box.MakeDir("run"), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
}

EnvChanges ProgramHomeEnv(const SandBoxDir &box) {
    return {{"HOME", box / "home"},
            {"XDG_CONFIG_HOME", box / "home/.config"},
            {"XDG_DATA_HOME", box / "home/.local/share"},
            {"XDG_CONFIG_DIRS", box / "etc"},
            {"XDG_RUNTIME_DIR", box / "run"},
            {"TMPDIR", box / "tmp"},
            {"SDL_AUDIODRIVER", "dummy"},
            {"QT_QPA_PLATFORM", "xcb"}};
}

ProgramRun::ProgramRun(std::vector<std::string> argv, std::vector<std::string> env,
                       const std::string &workDir, int patienceMs, const std::string &stderrFile)
    : patienceMs_(patienceMs) {
    std::vector<char *> cargv, cenv;
    for (std::string &a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (std::string &v : env)
        cenv.push_back(v.data());
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    if (!stderrFile.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int failed = posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(failed, 0) << argv[0];
    // No child to wait for or kill: pid 0 would mean the test's whole process group.
    exited_ = failed != 0;
}

ProgramRun::~ProgramRun() {
    if (Running()) {
        kill(pid_, SIGKILL);
        WaitExit();
    }
}

bool ProgramRun::Running() {
    if (exited_)
        return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return !exited_;
}

int ProgramRun::WaitExit(int ms) {
    WaitUntil([this] { return !Running(); }, ms);
    return exited_ ? code_ : -1;
}

void ProgramRun::Signal(int signal) {
    if (!exited_)
        kill(pid_, signal);
}

} // namespace testsupport
