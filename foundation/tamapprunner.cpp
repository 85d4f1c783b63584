// The process runner core; see tamapprunner.h for the why.
#include "foundation/tamapprunner.h"

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "foundation/nychars.h"
#include "foundation/nyfiles.h"
#include "foundation/nyutils_win.h"

extern char **environ;

namespace {

constexpr int kStopPollMs = 2;
// A child that writes without pause is read in bounded passes. What is readable at a stop, or after the
// child has exited, is read up to a bound too: a program it left behind may write for ever. The bound
// holds what a pipe buffers (64 KB by default), so a child's last words are not lost.
constexpr int kReadsPerPass = 64;
constexpr int kReadsAtStop = 256;
constexpr int kReadsAfterExit = 256;
// Members of an ended group that the SIGKILL has not removed by then are in the kernel's hands (an
// uninterruptible wait); they are not waited for longer.
constexpr int kKillSettleMs = 1000;

int64_t NowSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

int64_t SteadyNanos(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// Whether a process of the group still runs. Members that have ended but wait to be reaped by whoever
// took them over (zombies, which an init that does not reap keeps for ever) do not count.
bool GroupHasLiveMembers(pid_t group) {
    if (kill(-group, 0) != 0)
        return false; // ESRCH: nobody left; EPERM: nobody we could end anyway
    DIR *proc = opendir("/proc");
    if (!proc)
        return true;
    bool live = false;
    std::string path;
    char stat[512];
    while (const dirent *entry = readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        path.assign("/proc/").append(entry->d_name).append("/stat");
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const ssize_t n = read(fd, stat, sizeof stat - 1);
        close(fd);
        if (n <= 0)
            continue;
        stat[n] = '\0';
        // "pid (name) state ppid pgrp ...": the name may hold anything, so the fields follow its last ')'.
        const char *close = std::strrchr(stat, ')');
        if (!close || close[1] != ' ' || !close[2])
            continue;
        const char state = close[2];
        char *end = nullptr;
        std::strtol(close + 3, &end, 10); // ppid
        const long pgrp = std::strtol(end, nullptr, 10);
        if (pgrp == group && state != 'Z' && state != 'X') {
            live = true;
            break;
        }
    }
    closedir(proc);
    return live;
}

// Every child carries this variable with a value of its run's own, and so does everything it starts that
// keeps its environment: a program that left the run's process group (setsid) is still known by it.
constexpr char kRunTagName[] = "NY_RUN_TAG=";

// The processes of this user, other than this one and not ended, whose starting environment holds
// `tag` (a whole "NY_RUN_TAG=..." entry).
std::vector<pid_t> TaggedProcesses(const std::string &tag) {
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    if (!proc)
        return found;
    const pid_t self = getpid();
    const uid_t uid = getuid();
    std::string path;
    std::string environment;
    char buffer[4096];
    while (const dirent *entry = readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        const pid_t pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
        if (pid == self)
            continue;
        path.assign("/proc/").append(entry->d_name);
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || st.st_uid != uid)
            continue;
        const int fd = open((path + "/environ").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        environment.assign(1, '\0');
        ssize_t n;
        // A starting environment is small; a huge one is read only as far as a bound.
        while (environment.size() < 1024 * 1024 && (n = read(fd, buffer, sizeof buffer)) > 0)
            environment.append(buffer, static_cast<size_t>(n));
        close(fd);
        environment += '\0';
        if (environment.find('\0' + tag + '\0') == std::string::npos)
            continue;
        // Ended but not reaped by whoever took it over: nothing left to end.
        const int statFd = open((path + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (statFd < 0)
            continue;
        n = read(statFd, buffer, sizeof buffer - 1);
        close(statFd);
        if (n <= 0)
            continue;
        buffer[n] = '\0';
        const char *close = std::strrchr(buffer, ')');
        if (close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X'))
            continue;
        found.push_back(pid);
    }
    closedir(proc);
    return found;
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

// The nice value of a priority class: idle 19, below normal 10, any other 0.
int NiceOfPriorityClass(uint32_t priorityClass) {
    return priorityClass == 0x40 ? 19 : priorityClass == 0x4000 ? 10 : 0;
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
        } else if (!inQuotes && IsWhitespace(c)) {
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

namespace {

NyRestoredVariables &RestoredVariables() {
    static NyRestoredVariables variables;
    return variables;
}

} // namespace

void SetVariablesRestoredForChildren(NyRestoredVariables variables) {
    RestoredVariables() = std::move(variables);
}

std::vector<std::string> EnvironmentForChildren() {
    const NyRestoredVariables &restored = RestoredVariables();
    std::vector<std::string> env;
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string_view text(*entry);
        const std::string_view name = text.substr(0, text.find('='));
        const bool replaced = std::any_of(restored.begin(), restored.end(),
                                          [&](const auto &variable) { return variable.first == name; });
        if (!replaced)
            env.emplace_back(text);
    }
    for (const auto &[name, value] : restored)
        if (value)
            env.push_back(name + "=" + *value);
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
    const std::vector<std::string> env = EnvironmentForChildren();
    std::vector<char *> cenv = CharPointers(env);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, cargv[0], &actions, &attr, cargv.data(), cenv.data());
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
    AskToStop(killOnExit, -1);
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
    std::lock_guard<std::recursive_timed_mutex> guard(stopLock);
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
    requestedDeadline = INT64_MAX;
    lastWasLineBreak = false;
    readsSinceExit = -1;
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

    std::vector<std::string> env =
        EnvironmentStrings.empty() ? EnvironmentForChildren() : BuildEnvironmentList(EnvironmentStrings);
    // A tag inherited from a runner above is replaced by this run's own.
    std::erase_if(env, [](const std::string &e) { return e.rfind(kRunTagName, 0) == 0; });
    static std::atomic<uint64_t> runs{0};
    runTag = kRunTagName + std::to_string(getpid()) + "." + std::to_string(++runs);
    env.push_back(runTag);
    std::vector<char *> cenv = CharPointers(env);
    std::vector<char *> cargv = CharPointers(argv);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, cargv[0], &actions, &attr, cargv.data(), cenv.data());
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
    // A normal child keeps the nice value it inherited.
    if (const int nice = NiceOfPriorityClass(priorityClass); nice != 0)
        setpriority(PRIO_PROCESS, static_cast<id_t>(pid), nice);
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
    int reads = 0;
    int waitFd = -1;
    {
        std::lock_guard<std::recursive_timed_mutex> guard(stopLock);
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
        if (exited && readsSinceExit < 0)
            readsSinceExit = 0;
        // Once the child has exited, only what the pipe held then is still its output; a program it
        // left behind that writes on does not keep the run going.
        const int budget = exited ? std::min(kReadsPerPass, kReadsAfterExit - readsSinceExit) : kReadsPerPass;
        reads = DrainReadable(budget, false);
        if (exited) {
            readsSinceExit += reads;
            if (reads == 0 || readsSinceExit >= kReadsAfterExit)
                return false;
        }
        waitFd = outputAtEnd ? -1 : outputFd;
        NotifyTick();
    }
    WaitForRoom();
    if (reads == 0) {
        // Nothing waiting: wait up to SleepTime for output, or the end of the pipe when the child exits,
        // in short steps so that a stop request is seen soon. The pipe is only watched here, never read:
        // a stop on another thread may close it meanwhile, which at worst ends the wait early.
        const auto until = Clock::now() + std::chrono::milliseconds(std::max(0, SleepTime.load()));
        while (!StopRequested()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0)
                break;
            const int step = static_cast<int>(std::min<int64_t>(10, left));
            if (waitFd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(step));
                continue;
            }
            pollfd pfd{waitFd, POLLIN, 0};
            if (poll(&pfd, 1, step) != 0)
                break;
        }
    }
    return true;
}

bool TamAppRunner::ChildHasExited(bool *failed) {
    const pid_t pid = childPid;
    if (pid <= 0)
        return true;
    siginfo_t info{};
    // WNOWAIT: the stop reaps, once; until then the child's id stays ours.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (failed)
            *failed = errno != EINTR;
        return false;
    }
    return info.si_pid != 0;
}

int TamAppRunner::DrainReadable(int maxReads, bool atStop) {
    if (outputFd < 0 || outputAtEnd)
        return 0;
    int got = 0;
    char buffer[kReadSize];
    for (int reads = 0; reads < maxReads; ++reads) {
        if (!atStop && StopRequested())
            break;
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
        ++got;
        lastOutputTime = NowSeconds();
        SplitOutputLines(buffer, static_cast<size_t>(n));
    }
    return got;
}

void TamAppRunner::SplitOutputLines(const char *bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (c != '\r' && c != '\n') {
            if (lineBuffer.size() >= kMaxLine) {
                // A full line is handed on and the character that found it full starts the next one.
                DeliverLine(lineBuffer);
                lineBuffer.clear();
            }
            lastWasLineBreak = false;
            lineBuffer += c;
            continue;
        }
        if (c == '\n' && lastWasLineBreak)
            continue;
        lastWasLineBreak = true;
        DeliverLine(lineBuffer);
        lineBuffer.clear();
    }
}

void TamAppRunner::FlushPartialLine() {
    if (!lineBuffer.empty())
        DeliverLine(lineBuffer);
    lineBuffer.clear();
}

bool TamAppRunner::WaitForExit(Clock::time_point deadline) {
    for (;;) {
        if (ChildHasExited())
            return true;
        if (Clock::now() >= StopDeadline(deadline))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMs));
    }
}

TamAppRunner::Clock::time_point TamAppRunner::StopDeadline(Clock::time_point deadline) const {
    const int64_t asked = requestedDeadline;
    if (asked == INT64_MAX)
        return deadline;
    return std::min(deadline, Clock::time_point(std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::nanoseconds(asked))));
}

void TamAppRunner::AskToStop(bool mayKill, int timeoutMs) {
    if (timeoutMs < 0)
        timeoutMs = stopTimeout;
    const int64_t deadline = SteadyNanos(Clock::now() + std::chrono::milliseconds(timeoutMs));
    int64_t current = requestedDeadline;
    while (deadline < current && !requestedDeadline.compare_exchange_weak(current, deadline)) {
    }
    if (mayKill)
        killRequested = true;
    else
        detachRequested = true;
}

bool TamAppRunner::StopProcess(bool mayKill, int timeoutMs) {
    std::lock_guard<std::recursive_timed_mutex> guard(stopLock);
    return StopLocked(mayKill, timeoutMs);
}

bool TamAppRunner::RequestStop(bool mayKill, int timeoutMs) {
    AskToStop(mayKill, timeoutMs);
    std::unique_lock<std::recursive_timed_mutex> guard(stopLock, std::defer_lock);
    if (!guard.try_lock_for(std::chrono::milliseconds(kStopLockWaitMs)))
        return true; // the poller holds it and makes the stop itself, within the time asked for
    return StopLocked(mayKill, timeoutMs);
}

void TamAppRunner::EndGroup(pid_t pid, Clock::time_point deadline) {
    const bool ranStill = !ChildHasExited();
    const bool atOnce = Clock::now() >= StopDeadline(deadline);
    // The child is not reaped yet: the group's id is still ours to signal.
    killpg(pid, atOnce ? SIGKILL : SIGTERM);
    if (!WaitForExit(deadline))
        killpg(pid, SIGKILL);
    Reap(pid, ranStill);
    // Reaped, the child no longer holds the id; members of its group that still run do, so signalling
    // the group reaches them and nobody else.
    while (GroupHasLiveMembers(pid) && Clock::now() < StopDeadline(deadline))
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMs));
    if (!GroupHasLiveMembers(pid))
        return;
    killpg(pid, SIGKILL);
    const auto settled = Clock::now() + std::chrono::milliseconds(kKillSettleMs);
    while (GroupHasLiveMembers(pid) && Clock::now() < settled)
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMs));
}

void TamAppRunner::EndTagged(Clock::time_point deadline) {
    if (runTag.empty())
        return;
    // Whatever left the group still carries the run's tag: the same SIGTERM, time-out and SIGKILL. A
    // program that forks as it is ended is found again by the next pass.
    bool killing = false;
    const auto settled = StopDeadline(deadline) + std::chrono::milliseconds(kKillSettleMs);
    for (;;) {
        const std::vector<pid_t> tagged = TaggedProcesses(runTag);
        if (tagged.empty() || Clock::now() >= settled)
            break;
        if (!killing && Clock::now() >= StopDeadline(deadline))
            killing = true;
        for (pid_t pid : tagged)
            kill(pid, killing ? SIGKILL : SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(killing ? kStopPollMs : 5 * kStopPollMs));
    }
    runTag.clear();
}

void TamAppRunner::Reap(pid_t pid, bool stoppedByUs) {
    int status = 0;
    pid_t r;
    while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (r != pid)
        return;
    if (WIFEXITED(status) && !stoppedByUs)
        exitCode = static_cast<uint32_t>(WEXITSTATUS(status));
    else if (stoppedByUs)
        // Ended by our stop: 0, as a terminated child.
        exitCode = 0;
    else if (WIFSIGNALED(status))
        // Ended by another's signal: 128 + it, as a shell tells it.
        exitCode = static_cast<uint32_t>(128 + WTERMSIG(status));
}

bool TamAppRunner::StopLocked(bool mayKill, int timeoutMs) {
    if (timeoutMs == -1)
        timeoutMs = stopTimeout;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    const pid_t pid = childPid;
    if (handlesOpen) {
        bool reaped = false;
        if (mayKill && !detachRequested && pid > 0) {
            EndGroup(pid, deadline);
            EndTagged(deadline);
            reaped = true;
        }
        running = false;
        DrainReadable(kReadsAtStop, true);
        FlushPartialLine();
        if (outputFd >= 0)
            close(outputFd);
        outputFd = -1;
        if (pid > 0 && !reaped) {
            if (ChildHasExited())
                Reap(pid, false);
            else
                // Still running and let go: whoever reaps it must be someone, once.
                ReapInBackground(pid);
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
        setpriority(PRIO_PROCESS, static_cast<id_t>(pid), NiceOfPriorityClass(value));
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
