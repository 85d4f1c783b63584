// The process runner core; see tamapprunner.h for the why.
#include "foundation/tamapprunner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "foundation/nyutils_win.h"

extern char **environ;

namespace {

constexpr int kStopPollMs = 10;
// A child that writes without pause is read in bounded passes, so stop requests are still seen; what
// is readable at a stop is read up to a bound too, since a left-behind writer may never stop.
constexpr int kReadsPerPass = 64;
constexpr int kReadsAtStop = 256;

int64_t NowSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

// Reaps a child that nobody watches any more, once it ends.
void ReapInBackground(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// The child starts with the default signal handling and mask, whatever the program set for itself.
void SetDefaultSignals(posix_spawnattr_t &attr, bool ownGroup) {
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, 0);
    }
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, flags);
}

// Only the standard descriptors reach the child. A library's descriptor without close-on-exec (a sound
// device, a lock file) would otherwise live on in a program that may outlive this one and keep it busy.
void CloseInheritedDescriptors(posix_spawn_file_actions_t &actions) {
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
}

std::vector<char *> CharPointers(const std::vector<std::string> &items) {
    std::vector<char *> out;
    out.reserve(items.size() + 1);
    for (const std::string &s : items)
        out.push_back(const_cast<char *>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

bool IsExecutableFile(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool IsRegularFile(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A document or an address rather than a program: opened by the desktop's choice of program.
bool IsDocumentOrAddress(const std::string &target) {
    if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0)
        return true;
    if (target.find('/') == std::string::npos)
        return false; // a bare name: a program looked up on PATH
    if (FolderExists(target))
        return true; // a folder is shown by the file manager
    return IsRegularFile(target) && !IsExecutableFile(target);
}

} // namespace

std::vector<std::string> SplitCommandLineArgs(const std::string &commandLine) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false;
    bool inQuotes = false;
    for (size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (c == '\\' && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
            current += '"';
            inArg = true;
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
            inArg = true;
        } else if (!inQuotes && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (inArg)
                args.push_back(std::move(current));
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg)
        args.push_back(std::move(current));
    return args;
}

std::vector<std::string> BuildEnvironmentList(const std::string &text) {
    std::vector<std::string> env;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            current += c;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        if (current.empty())
            return env; // an empty line ends the environment
        env.push_back(std::move(current));
        current.clear();
    }
    if (!current.empty())
        env.push_back(std::move(current));
    return env;
}

bool StartDetachedProgram(const std::vector<std::string> &argv, bool hidden, std::string *error,
                          const std::string &workingFolder) {
    if (argv.empty() || argv.front().empty()) {
        if (error)
            *error = "no program";
        return false;
    }
    std::vector<std::string> args = argv;
    if (IsDocumentOrAddress(args.front()))
        args = {"xdg-open", args.front()};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // glibc reports a folder that cannot be entered as the spawn's result, like a failed exec.
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    CloseInheritedDescriptors(actions);
    if (hidden) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    SetDefaultSignals(attr, true);
    std::vector<char *> cargv = CharPointers(args);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, cargv[0], &actions, &attr, cargv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (error)
            *error = std::strerror(rc);
        return false;
    }
    ReapInBackground(pid);
    return true;
}

// ---------------------------------------------------------------------------------------------------------

TamAppRunner::TamAppRunner() = default;

TamAppRunner::~TamAppRunner() {
    if (killOnExit)
        killRequested = true;
    else
        detachRequested = true;
    // A thread that still polls this runner sees the request and leaves; the stop is made here.
    while (polling)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    StopProcess(killOnExit, -1);
}

std::vector<std::string> TamAppRunner::BuildArgv() const {
    std::vector<std::string> argv;
    if (AppName.empty())
        return SplitCommandLineArgs(ComlineArgs);
    // A named document is opened by the desktop's program for it, with no script in between.
    if (IsRegularFile(AppName) && !IsExecutableFile(AppName))
        return {"xdg-open", AppName};
    std::string name = AppName;
    // A name given in quotes, as a command line would hold it.
    if (name.size() > 1 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    argv.push_back(name);
    for (std::string &arg : SplitCommandLineArgs(ComlineArgs))
        argv.push_back(std::move(arg));
    return argv;
}

bool TamAppRunner::LaunchProcess(const char *commandLine) {
    if (commandLine && *commandLine && !running)
        ComlineArgs = commandLine;
    return Launch(running ? std::vector<std::string>{} : BuildArgv());
}

bool TamAppRunner::LaunchArgs(const std::vector<std::string> &argv) {
    return Launch(argv);
}

bool TamAppRunner::Launch(const std::vector<std::string> &argv) {
    std::lock_guard<std::recursive_mutex> guard(stopLock);
    exitCode = 0;
    startTime = 0;
    lastOutputTime = 0;
    windowPid = 0;
    if (running || handlesOpen) {
        AddErrorText("Unable to spawn new process because prior process is still running.");
        return false;
    }
    killRequested = false;
    detachRequested = false;
    lastWasLineBreak = false;
    signalled = false;
    outputAtEnd = false;
    lineBuffer.clear();
    {
        std::lock_guard<std::mutex> errors(errorLock);
        errorText.clear();
    }
    if (argv.empty() || argv.front().empty()) {
        AddErrorText("Unable to create process:");
        AddSystemErrorText(ENOENT);
        return false;
    }

    // A fresh pipe for every child: its write end goes to the child only.
    int fds[2] = {-1, -1};
    if (RedirectStdio && pipe2(fds, O_CLOEXEC) != 0) {
        AddErrorText("Cannot create stdout pipe.");
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (RedirectStdio) {
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    } else if (showWindow == 0) {
        // Hidden: a console program's output goes nowhere.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    if (!CurrentDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, CurrentDir.c_str());
    CloseInheritedDescriptors(actions);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    SetDefaultSignals(attr, true);

    const std::vector<std::string> env = BuildEnvironmentList(EnvironmentStrings);
    std::vector<char *> cenv = CharPointers(env);
    std::vector<char *> cargv = CharPointers(argv);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, cargv[0], &actions, &attr, cargv.data(),
                                EnvironmentStrings.empty() ? environ : cenv.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (RedirectStdio)
        close(fds[1]);
    if (rc != 0) {
        if (RedirectStdio)
            close(fds[0]);
        AddErrorText("Unable to create process:");
        AddSystemErrorText(rc);
        return false;
    }

    outputFd = RedirectStdio ? fds[0] : -1;
    childPid = pid;
    const uint32_t priority = priorityClass;
    if (priority == 0x40)
        setpriority(PRIO_PROCESS, static_cast<id_t>(pid), 19);
    else if (priority == 0x4000)
        setpriority(PRIO_PROCESS, static_cast<id_t>(pid), 10);
    handlesOpen = true;
    running = true;
    startTime = NowSeconds();
    lastOutputTime = 0;
    NotifyBegan();
    beganNotified = true;
    return true;
}

bool TamAppRunner::RunUntilExit() {
    polling = true;
    while (running && !killRequested && !detachRequested) {
        if (!PollProcessOutput()) {
            running = false;
            break;
        }
    }
    polling = false;
    return true;
}

bool TamAppRunner::PollProcessOutput() {
    bool readSome = false;
    {
        std::lock_guard<std::recursive_mutex> guard(stopLock);
        if (!handlesOpen)
            return false;
        bool failed = false;
        // The state first: all that a child that has ended wrote is in the pipe by now.
        const bool exited = ChildHasExited(&failed);
        if (failed) {
            const int error = errno;
            AddErrorText("GetExitCodeProcess error:");
            AddSystemErrorText(error);
            return false;
        }
        readSome = DrainReadable(kReadsPerPass);
        if (!readSome && exited)
            return false;
        NotifyTick();
    }
    if (!readSome) {
        // Nothing waiting: sleep, in short steps so that a stop request is seen soon.
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, SleepTime.load()));
        while (!killRequested && !detachRequested && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(
                std::chrono::milliseconds(std::min(10, std::max(1, SleepTime.load()))));
    }
    return true;
}

bool TamAppRunner::ChildHasExited(bool *failed) {
    const pid_t pid = childPid;
    if (pid <= 0)
        return true;
    siginfo_t info{};
    // WNOWAIT: the stop reaps, once.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (failed)
            *failed = errno != EINTR;
        return false;
    }
    return info.si_pid != 0;
}

bool TamAppRunner::DrainReadable(int maxReads) {
    if (outputFd < 0 || outputAtEnd)
        return false;
    bool any = false;
    char buffer[kReadSize + 1];
    for (int reads = 0; reads < maxReads; ++reads) {
        pollfd pfd{outputFd, POLLIN, 0};
        if (poll(&pfd, 1, 0) <= 0 || !(pfd.revents & (POLLIN | POLLHUP)))
            break;
        const ssize_t n = read(outputFd, buffer, kReadSize);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Every writer has closed the pipe; the child may still run.
            outputAtEnd = true;
            break;
        }
        any = true;
        lastOutputTime = NowSeconds();
        SplitOutputLines(buffer, static_cast<size_t>(n));
    }
    return any;
}

void TamAppRunner::SplitOutputLines(const char *bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            if (lineBuffer.size() >= kMaxLine) {
                // A full line is handed on and the character that found it full starts the next one.
                DeliverLine(lineBuffer.c_str());
                lineBuffer.clear();
            }
            lastWasLineBreak = false;
            lineBuffer += c;
            continue;
        }
        if (c == '\n' && lastWasLineBreak)
            continue;
        lastWasLineBreak = true;
        DeliverLine(lineBuffer.c_str());
        lineBuffer.clear();
    }
}

void TamAppRunner::FlushPartialLine() {
    if (!lineBuffer.empty())
        DeliverLine(lineBuffer.c_str());
    lineBuffer.clear();
}

bool TamAppRunner::WaitForExit(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (ChildHasExited())
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMs));
    }
}

bool TamAppRunner::StopProcess(bool mayKill, int timeoutMs) {
    std::lock_guard<std::recursive_mutex> guard(stopLock);
    return StopLocked(mayKill, timeoutMs);
}

bool TamAppRunner::RequestStop(bool mayKill, int timeoutMs) {
    std::lock_guard<std::recursive_mutex> guard(stopLock);
    if (mayKill)
        killRequested = true;
    else
        detachRequested = true;
    return StopLocked(mayKill, timeoutMs);
}

bool TamAppRunner::StopLocked(bool mayKill, int timeoutMs) {
    if (timeoutMs == -1)
        timeoutMs = stopTimeout;
    const pid_t pid = childPid;
    // Signals go only to a child that has not been reaped: its process id is still ours.
    if (running && mayKill && !detachRequested && handlesOpen && pid > 0 && !ChildHasExited()) {
        signalled = true;
        if (timeoutMs == 0) {
            killpg(pid, SIGKILL);
        } else {
            killpg(pid, SIGTERM);
            if (timeoutMs > 0 && !WaitForExit(timeoutMs))
                killpg(pid, SIGKILL);
        }
    }
    running = false;

    if (handlesOpen) {
        DrainReadable(kReadsAtStop);
        FlushPartialLine();
        if (outputFd >= 0)
            close(outputFd);
        outputFd = -1;
        if (pid > 0) {
            if (signalled || ChildHasExited()) {
                int status = 0;
                pid_t r;
                while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
                }
                if (r == pid) {
                    if (WIFEXITED(status))
                        exitCode = static_cast<uint32_t>(WEXITSTATUS(status));
                    else if (WIFSIGNALED(status))
                        // Ended by our stop: 0, as a terminated child; by another's signal: 128 + it.
                        exitCode = signalled ? 0u : static_cast<uint32_t>(128 + WTERMSIG(status));
                }
            } else {
                // Still running and let go: whoever reaps it must be someone, once.
                ReapInBackground(pid);
            }
        }
        childPid = 0;
        handlesOpen = false;
    }
    running = false;
    if (beganNotified) {
        beganNotified = false;
        NotifyEnded();
    }
    return true;
}

void TamAppRunner::SetPriority(uint32_t value) {
    priorityClass = value;
    const pid_t pid = childPid;
    if (running && pid > 0) {
        const int nice = value == 0x40 ? 19 : value == 0x4000 ? 10 : 0;
        setpriority(PRIO_PROCESS, static_cast<id_t>(pid), nice);
    }
}

void TamAppRunner::AddErrorText(const std::string &text) {
    {
        std::lock_guard<std::mutex> guard(errorLock);
        std::string joined = errorText;
        if (!joined.empty())
            joined += "\r\n";
        if (joined.size() + text.size() < kMaxErrorText + 1)
            errorText = joined + text;
    }
    NotifyError();
}

void TamAppRunner::AddSystemErrorText(int error) {
    AddErrorText(std::strerror(error));
}

std::string TamAppRunner::TakeErrorText() {
    std::lock_guard<std::mutex> guard(errorLock);
    std::string out;
    out.swap(errorText);
    return out;
}

bool TamAppRunner::HasErrorText() const {
    std::lock_guard<std::mutex> guard(errorLock);
    return !errorText.empty();
}
