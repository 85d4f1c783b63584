// The process runner core; see tamapprunner.h for the why.
#include "foundation/tamapprunner.h"

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

long ReadNumberFile(const char *path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[32];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    return std::strtol(text, nullptr, 10);
}

// Calls `visit`(id, its name in /proc) for every process there is, until it returns false, and then for
// every id handed out since the listing was taken, round after round until a round finds none new.
// Process ids wrap, and old processes keep theirs, so a listing's order says nothing of age; and a
// program that forks a copy of itself and exits is gone from a listing by the time the walk reaches it,
// its copy not in it. An id handed out but not in /proc yet (its fork still under way) is looked for
// again. False when the new ids were too many to follow, so that a process may have been missed.
bool VisitProcesses(const std::function<bool(pid_t, const char *)> &visit) {
    // Rounds of new ids follow other programs' forks too: bounded, so a busy machine cannot hold a stop.
    constexpr size_t kMaxNewIds = 4096;
    // How often an id handed out but not in /proc yet is looked for, a short wait apart.
    constexpr int kUnbornLooks = 3;
    constexpr auto kUnbornWait = std::chrono::microseconds(200);
    const long first = ReadNumberFile("/proc/sys/kernel/ns_last_pid");
    if (DIR *proc = opendir("/proc")) {
        bool more = true;
        while (const dirent *entry = more ? readdir(proc) : nullptr) {
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
                continue;
            more = visit(static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10)), entry->d_name);
        }
        closedir(proc);
        if (!more)
            return true;
    }
    if (first < 0)
        return true; // no way to tell the new ones: the walk is all there is
    long pidMax = ReadNumberFile("/proc/sys/kernel/pid_max");
    if (pidMax <= 0)
        pidMax = 4194304; // the largest there can be
    struct NewId {
        pid_t id;
        int looks;
    };
    std::vector<NewId> ids;
    std::vector<NewId> unborn;
    long from = first;
    size_t followed = 0;
    char name[24];
    char path[40];
    for (;;) {
        ids.clear();
        const long last = ReadNumberFile("/proc/sys/kernel/ns_last_pid");
        for (long id = from; last >= 0 && id != last;) {
            id = id + 1 >= pidMax ? 1 : id + 1;
            ids.push_back({static_cast<pid_t>(id), 0});
            if (++followed > kMaxNewIds)
                return false;
        }
        if (last >= 0)
            from = last;
        if (ids.empty() && unborn.empty())
            return true;
        if (ids.empty())
            std::this_thread::sleep_for(kUnbornWait);
        ids.insert(ids.end(), unborn.begin(), unborn.end());
        unborn.clear();
        for (NewId &id : ids) {
            std::snprintf(name, sizeof name, "%d", static_cast<int>(id.id));
            std::snprintf(path, sizeof path, "/proc/%s", name);
            if (access(path, F_OK) != 0) {
                if (++id.looks < kUnbornLooks)
                    unborn.push_back(id);
                continue;
            }
            if (!visit(id.id, name))
                return true;
        }
    }
}

// What /proc/<pid>/stat tells of a process.
struct ProcessState {
    char state = 0;
    long group = 0;
    bool kernelThread = false;
};

// False when the process is gone.
bool ReadProcessState(const char *pid, ProcessState *out) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char stat[512];
    const ssize_t n = read(fd, stat, sizeof stat - 1);
    close(fd);
    if (n <= 0)
        return false;
    stat[n] = '\0';
    // "pid (name) state ppid pgrp session tty tpgid flags ...": the name may hold anything, so the
    // fields follow its last ')'.
    const char *close = std::strrchr(stat, ')');
    if (!close || close[1] != ' ' || !close[2])
        return false;
    out->state = close[2];
    char *end = nullptr;
    std::strtol(close + 3, &end, 10); // ppid
    out->group = std::strtol(end, &end, 10);
    for (int field = 0; field < 3; ++field) // session, tty, tpgid
        std::strtol(end, &end, 10);
    constexpr unsigned long kKernelThreadFlag = 0x00200000; // PF_KTHREAD
    out->kernelThread = (std::strtoul(end, nullptr, 10) & kKernelThreadFlag) != 0;
    return true;
}

// Ended, waiting to be reaped by whoever took it over (a zombie, which an init that does not reap keeps
// for ever): nothing left to end, and it forks no more.
bool HasEnded(char state) {
    return state == 'Z' || state == 'X';
}

// Those of `groups` in which a process still runs. Members that have ended but wait to be reaped do
// not count; when some process may have been missed, every group counts.
std::vector<pid_t> GroupsWithLiveMembers(const std::vector<pid_t> &groups) {
    std::vector<pid_t> candidates;
    for (pid_t group : groups)
        if (kill(-group, 0) == 0) // ESRCH: nobody left; EPERM: nobody we could end anyway
            candidates.push_back(group);
    if (candidates.empty())
        return {};
    std::vector<pid_t> live;
    const bool sure = VisitProcesses([&](pid_t, const char *name) {
        ProcessState process;
        if (!ReadProcessState(name, &process) || HasEnded(process.state))
            return true;
        const auto it = std::find(candidates.begin(), candidates.end(), static_cast<pid_t>(process.group));
        if (it != candidates.end()) {
            live.push_back(*it);
            candidates.erase(it);
        }
        return !candidates.empty();
    });
    if (!sure)
        live.insert(live.end(), candidates.begin(), candidates.end());
    return live;
}

bool GroupHasLiveMembers(pid_t group) {
    return !GroupsWithLiveMembers({group}).empty();
}

// Every child carries this variable with a value of its run's own, and so does everything it starts that
// keeps its environment: a program that left the run's process group (setsid) is still known by it.
constexpr char kRunTagName[] = "NY_RUN_TAG=";

struct TaggedProcess {
    pid_t pid;
    bool stopped; // already stopped when found
};

// What a walk over /proc found of a run's programs.
struct TaggedPass {
    std::vector<TaggedProcess> found;
    // Some process could not be told: one of this user's was in the middle of an exec (its new
    // environment not there yet), or more processes were started than could be followed.
    bool unsure = false;

    bool Empty() const { return found.empty() && !unsure; }
};

// Reads a /proc file of a process, at most about `limit` bytes.
void ReadProcFile(const std::string &path, std::string &out, size_t limit) {
    out.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[4096];
    ssize_t n;
    while (out.size() < limit && (n = read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, static_cast<size_t>(n));
    close(fd);
}

enum class EnvironmentRead { kRead, kNone, kInExec };

// The starting environment of a process. An exec replaces it: between the new memory and its new
// environment there is none to read (nor a command line), and a read begun on the old memory finds
// nothing either; such a read is tried again once the new image is complete.
EnvironmentRead ReadEnvironment(const std::string &path, std::string &environment) {
    constexpr int kTries = 3;
    std::string commandLine;
    for (int i = 0; i < kTries; ++i) {
        // A starting environment is small; a huge one is read only as far as a bound.
        ReadProcFile(path + "/environ", environment, 1024 * 1024);
        if (!environment.empty())
            return EnvironmentRead::kRead;
        ReadProcFile(path + "/cmdline", commandLine, 1);
        if (commandLine.empty())
            return access(path.c_str(), F_OK) == 0 ? EnvironmentRead::kInExec : EnvironmentRead::kNone;
    }
    return EnvironmentRead::kNone;
}

// The processes of this user, other than this one and not ended, whose starting environment holds
// `tag` (a whole "NY_RUN_TAG=..." entry). Each is sent `signal` (unless 0) the moment it is found, not
// after the walk: by then it may have forked and gone.
TaggedPass SignalTagged(const std::string &tag, int signal) {
    TaggedPass pass;
    const pid_t self = getpid();
    const uid_t uid = getuid();
    const std::string wanted = '\0' + tag + '\0';
    std::string path;
    std::string environment;
    const bool sure = VisitProcesses([&](pid_t pid, const char *name) {
        if (pid == self)
            return true;
        path.assign("/proc/").append(name);
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || st.st_uid != uid)
            return true;
        ProcessState process;
        if (!ReadProcessState(name, &process) || HasEnded(process.state) || process.kernelThread)
            return true;
        const EnvironmentRead read = ReadEnvironment(path, environment);
        if (read == EnvironmentRead::kInExec)
            pass.unsure = true;
        if (read != EnvironmentRead::kRead)
            return true;
        environment.insert(environment.begin(), '\0');
        environment += '\0';
        // A whole entry: the tag of run 1 is no part of run 10's.
        if (environment.find(wanted) == std::string::npos)
            return true;
        if (signal != 0)
            kill(pid, signal);
        pass.found.push_back({pid, process.state == 'T' || process.state == 't'});
        return true;
    });
    if (!sure)
        pass.unsure = true;
    return pass;
}

} // namespace

// The one thread that reaps the programs nobody waits for. It waits on a pidfd of each (or, where the
// system gives none, looks every kRecheckMs), and runs only while it has something to watch. A program
// counted by a tally is watched on after it has been reaped while its process group still has members
// that run. Its lock also guards every tally's count, and a reap and the count it changes happen under
// it together.
class NyChildReaper {
  public:
    static NyChildReaper &Instance() {
        // Never destroyed: a program may end while the thread waits.
        static NyChildReaper *reaper = new NyChildReaper;
        return *reaper;
    }

    void Watch(pid_t pid, const std::shared_ptr<NyDetachedTally> &tally) {
        int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (pidfd >= 0)
            fcntl(pidfd, F_SETFD, FD_CLOEXEC);
        std::lock_guard<std::mutex> guard(lock);
        watched_.push_back({pid, pidfd, tally, false});
        if (tally)
            ++tally->running_;
        if (!threadRunning_) {
            threadRunning_ = true;
            std::thread([this] { Run(); }).detach();
        } else {
            const uint64_t one = 1;
            (void)!write(wakeFd_, &one, sizeof one);
        }
    }

    std::mutex lock;

  private:
    static constexpr int kRecheckMs = 250;

    struct Watched {
        pid_t pid;
        int pidfd;
        std::shared_ptr<NyDetachedTally> tally;
        bool reaped;
    };

    NyChildReaper() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

    void Run() {
        std::vector<pollfd> fds;
        for (;;) {
            int timeout = -1;
            {
                std::lock_guard<std::mutex> guard(lock);
                if (!Pass()) {
                    threadRunning_ = false;
                    return;
                }
                fds.assign(1, pollfd{wakeFd_, POLLIN, 0});
                for (const Watched &w : watched_) {
                    if (w.reaped || w.pidfd < 0)
                        timeout = kRecheckMs;
                    else
                        fds.push_back({w.pidfd, POLLIN, 0});
                }
            }
            if (wakeFd_ < 0 && timeout < 0)
                timeout = kRecheckMs;
            poll(fds.data(), fds.size(), timeout);
            uint64_t count = 0;
            if (wakeFd_ >= 0)
                (void)!read(wakeFd_, &count, sizeof count);
        }
    }

    // Reaps what has ended and lets go what is over; false when nothing is left to watch. Under the lock.
    bool Pass() {
        std::vector<pid_t> groups;
        for (Watched &w : watched_) {
            if (!w.reaped) {
                int status = 0;
                pid_t r;
                while ((r = waitpid(w.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
                }
                // ECHILD: somebody else reaped it, or the program ignores SIGCHLD.
                w.reaped = r == w.pid || (r < 0 && errno == ECHILD);
                if (w.reaped && w.pidfd >= 0) {
                    close(w.pidfd);
                    w.pidfd = -1;
                }
            }
            if (w.reaped && w.tally)
                groups.push_back(w.pid);
        }
        // The child led its group: the group's id stays its own while members hold it.
        const std::vector<pid_t> live = groups.empty() ? groups : GroupsWithLiveMembers(groups);
        std::erase_if(watched_, [&](const Watched &w) {
            if (!w.reaped || (w.tally && std::find(live.begin(), live.end(), w.pid) != live.end()))
                return false;
            if (w.tally)
                --w.tally->running_;
            return true;
        });
        return !watched_.empty();
    }

    std::vector<Watched> watched_;
    bool threadRunning_ = false;
    int wakeFd_ = -1;
};

size_t NyDetachedTally::Running() const {
    std::lock_guard<std::mutex> guard(NyChildReaper::Instance().lock);
    return running_;
}

namespace {

// Reaps a child that nobody watches any more, once it ends.
void ReapInBackground(pid_t pid, const std::shared_ptr<NyDetachedTally> &tally = nullptr) {
    NyChildReaper::Instance().Watch(pid, tally);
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
                          const std::string &workingFolder, const std::shared_ptr<NyDetachedTally> &tally) {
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
    ReapInBackground(pid, tally);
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
    // Whoever still holds the id gets the SIGKILL, whatever a walk over /proc saw: one that has ended
    // does not feel it, and the group's kill reaches every member at once, also one forking right then.
    if (kill(-pid, 0) != 0)
        return;
    killpg(pid, SIGKILL);
    const auto settled = Clock::now() + std::chrono::milliseconds(kKillSettleMs);
    while (GroupHasLiveMembers(pid) && Clock::now() < settled)
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMs));
}

void TamAppRunner::EndTagged(Clock::time_point deadline) {
    if (runTag.empty())
        return;
    // Whatever left the group still carries the run's tag: first the same SIGTERM, until the time-out.
    while (Clock::now() < StopDeadline(deadline)) {
        if (SignalTagged(runTag, SIGTERM).Empty()) {
            runTag.clear();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * kStopPollMs));
    }
    // Then every one found is stopped at once, and the passes go on until one finds none still running:
    // from then on none of them can fork, and none born during a pass is missed. Then they are killed,
    // and it all repeats until a pass finds nothing.
    const auto settled = Clock::now() + std::chrono::milliseconds(kKillSettleMs);
    for (;;) {
        const TaggedPass pass = SignalTagged(runTag, SIGSTOP);
        if (pass.Empty())
            break;
        const bool frozen = std::all_of(pass.found.begin(), pass.found.end(),
                                        [](const TaggedProcess &p) { return p.stopped; });
        const bool late = Clock::now() >= settled;
        if (frozen || late)
            for (const TaggedProcess &p : pass.found)
                kill(p.pid, SIGKILL);
        if (late)
            break;
        if (!frozen || pass.unsure)
            std::this_thread::sleep_for(std::chrono::milliseconds(kStopPollMs));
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
