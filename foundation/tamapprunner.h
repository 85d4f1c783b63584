// The process runner core: starts one child program at a time, reads its merged standard output and
// error through a pipe, cuts the output into lines and stops the child on request.
//
// Children are started with posix_spawnp from an argument vector, never through a shell, so nothing in
// a file name or an argument is ever read as a command. Every launch gets a fresh pipe whose write end
// only the child holds, and the child reads its standard input from /dev/null: a child left behind by
// one run can never feed the next, and a child that reads its input sees the end of it at once. Whether
// the child still runs is asked of the system (waitid), never read from its exit code.
//
// The child leads a process group of its own, and every run ends with that whole group, however the run
// ends (the child exited, a stop, a time limit, the runner destroyed): SIGTERM to the group, the stop's
// time-out, then SIGKILL, also for the programs the child left behind when it exited by itself. A
// program that left the group (setsid, or a group of its own) is found by a tag that every child gets in
// its environment ("NY_RUN_TAG=<our pid>.<run>") and ended the same way; only one that was started with
// an environment without the tag, or as another user, escapes. The
// group is signalled while its leader is not reaped yet, or while other members still hold the group's
// id: the id then cannot belong to anybody else. Tagged programs get SIGTERM first and are then stopped
// (SIGSTOP) the moment a pass over /proc finds them, pass after pass, until a pass finds none still
// running; only then are they killed. A program that forks a fresh copy of itself faster than a pass
// reaches its children thus cannot outrun the end: a stopped process forks no more. A line keeps every
// byte it was written with, NUL bytes included.
//
// Programs that nobody waits for (started by StartDetachedProgram, or let go by a stop) are reaped by
// one thread of the program for all of them, which runs only while there is such a program to reap.
//
// Threads: the launch runs on the caller's thread (the GUI thread), the polling and the normal stop on
// a worker thread (ttamapprunner.h); a stop may also come from the GUI thread while the worker polls. A
// stop always wins: its request is an atomic flag set before any lock, which the poller checks between
// two reads, and a stop asked for from another thread waits for the lock only briefly; when the poller
// holds it, the poller makes the stop itself, as soon as possible, with the time-out asked for. Each poll
// pass and every stop run under one lock, so the pipe and the child are closed and reaped once.
// DeliverLine, NotifyBegan, NotifyEnded, NotifyTick and NotifyError run on the thread that raises them,
// with that lock held: they must not stop the runner themselves. WaitForRoom runs without it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The command-line quote rules: blanks separate the arguments; a double quote starts or ends a quoted
// stretch in which blanks are kept, and is itself dropped; \" is a literal double quote. Any other
// backslash is kept as it is (paths and printf escapes pass through).
std::vector<std::string> SplitCommandLineArgs(const std::string &commandLine);

// The environment of a child from its text of name=value lines: CR and LF end a line, and a CR or LF
// directly followed by an LF takes that LF along; an empty line ends the environment there.
std::vector<std::string> BuildEnvironmentList(const std::string &text);

// Variables the program changed in its own environment at start (for the way it draws) and that the
// programs it starts get back as the user had them: a value, or nullopt for a variable that was not set.
// Set once at start, before any program is started.
using NyRestoredVariables = std::vector<std::pair<std::string, std::optional<std::string>>>;
void SetVariablesRestoredForChildren(NyRestoredVariables variables);
// The program's environment as NAME=value strings, with those variables given back.
std::vector<std::string> EnvironmentForChildren();

// How many of the programs started with it by StartDetachedProgram still run. A program counts from its
// start until it has ended and so has every program it left in its process group (each starts in a group
// of its own): a program that starts another and exits at once still counts while that one runs. The
// count is taken down by the reaper thread within a quarter of a second of the last one's end; reading it
// waits for a reap under way, so a program the system no longer lists is no longer counted.
class NyDetachedTally {
  public:
    size_t Running() const;

  private:
    friend class NyChildReaper;
    size_t running_ = 0; // under the reaper's lock
};

// Starts a program and does not wait for it: an executable file, or a name found on PATH, is started
// with its arguments; any other file, a folder or an address is opened through xdg-open. `hidden` sends the
// child's output to /dev/null instead of ours; its input is /dev/null either way. The child is reaped
// in the background once it ends. A non-empty `workingFolder` is the child's current folder (a relative
// program path is then looked up from there). A `tally` counts the program while it runs. False (and
// `error` set) when nothing could be started, also when the working folder cannot be entered.
bool StartDetachedProgram(const std::vector<std::string> &argv, bool hidden, std::string *error = nullptr,
                          const std::string &workingFolder = "",
                          const std::shared_ptr<NyDetachedTally> &tally = nullptr);

class TamAppRunner {
  public:
    // The error texts are kept below this many characters in all.
    static constexpr size_t kMaxErrorText = 999;
    // An output line is handed on once it holds this many characters.
    static constexpr size_t kMaxLine = 2000;
    static constexpr size_t kReadSize = 999;
    // How long a stop asked for from another thread waits for the poller's lock.
    static constexpr int kStopLockWaitMs = 30;

    TamAppRunner();
    virtual ~TamAppRunner();
    TamAppRunner(const TamAppRunner &) = delete;
    TamAppRunner &operator=(const TamAppRunner &) = delete;

    // Starts a child from `commandLine` (when given and not empty it replaces ComlineArgs), or from
    // AppName and ComlineArgs. False, with the reason among the error texts, when no child started.
    bool LaunchProcess(const char *commandLine);
    // Starts a child from an argument vector that is used as it is (argv[0] is looked up on PATH).
    bool LaunchArgs(const std::vector<std::string> &argv);
    // Polls until the child has ended and its output is read, or a stop was requested. Always true.
    bool RunUntilExit();
    // One poll pass: false once the child has ended and its output is exhausted, or its state
    // cannot be read.
    bool PollProcessOutput();
    // Ends the watch of the child; with `mayKill` (and no detach request) the child's process group is
    // asked to end (SIGTERM) and killed (SIGKILL) after `timeoutMs` (-1: stopTimeout; 0: at once).
    // A stop without kill leaves the child running; it is reaped in the background. Always true.
    bool StopProcess(bool mayKill, int timeoutMs);
    // The request alone, without any lock: the poller leaves its pass at the next read and stops the
    // child itself, giving it at most `timeoutMs` (-1: stopTimeout) from now.
    void AskToStop(bool mayKill, int timeoutMs);
    // A stop asked for from another thread than the poller: AskToStop, then the stop itself when the
    // poller's lock is free within kStopLockWaitMs; otherwise the poller makes it. Always true.
    bool RequestStop(bool mayKill, int timeoutMs);
    bool StopRequested() const { return killRequested || detachRequested; }

    void SetPriority(uint32_t priorityClass);
    uint32_t GetPriority() const { return priorityClass.load(); }
    // No short file names on this system: the name is kept.
    void UseShortAppName() {}

    void AddErrorText(const std::string &text);
    // The system's text for errno.
    void AddSystemErrorText(int error);
    // The collected error texts (CR LF between them); empties them.
    std::string TakeErrorText();
    bool HasErrorText() const;

    // Output cutting, exposed for the worker and for tests: lines go to DeliverLine.
    void SplitOutputLines(const char *bytes, size_t count);
    void FlushPartialLine();

    // Settings: set them before a launch, from the thread that launches.
    std::string AppName;
    std::string ComlineArgs;
    std::string EnvironmentStrings;
    std::string CurrentDir;
    bool RedirectStdio = true;
    int32_t showWindow = 1;
    bool killOnExit = true;
    std::atomic<int32_t> stopTimeout{5000};
    std::atomic<int32_t> SleepTime{50};

    // State, readable from any thread.
    std::atomic<bool> running{false};
    std::atomic<bool> killRequested{false};
    std::atomic<bool> detachRequested{false};
    std::atomic<bool> handlesOpen{false};
    std::atomic<uint32_t> exitCode{0};
    std::atomic<int64_t> startTime{0};      // seconds since the epoch; 0 until a start succeeded
    std::atomic<int64_t> lastOutputTime{0}; // 0 until the child's first output
    std::atomic<uint32_t> windowPid{0};     // no window search here: always 0
    // The current child's process id while it is watched, else 0.
    pid_t ChildPid() const { return childPid.load(); }

  protected:
    // The hooks; each does nothing here. A line is valid only during the call.
    virtual void DeliverLine(std::string_view line) { (void)line; }
    virtual void NotifyBegan() {}
    virtual void NotifyEnded() {}
    virtual void NotifyTick() {}
    virtual void NotifyError() {}
    // After every poll pass, without the lock: a subclass that hands the lines on may wait here until
    // there is room for more (the child then waits at its full pipe). It must return once a stop is
    // requested (StopRequested).
    virtual void WaitForRoom() {}

  private:
    using Clock = std::chrono::steady_clock;

    bool Launch(const std::vector<std::string> &argv);
    std::vector<std::string> BuildArgv() const;
    bool StopLocked(bool mayKill, int timeoutMs);
    // Ends the child's process group and reaps the child; the child's exit code when it had ended by
    // itself before the group was signalled.
    void EndGroup(pid_t pid, Clock::time_point deadline);
    // Ends the programs of this run that left its process group, found by the run's tag in their
    // environment: SIGTERM until `deadline`, then stopped and killed.
    void EndTagged(Clock::time_point deadline);
    // Reads what the pipe holds now, at most `maxReads` reads (a stop request ends them early unless
    // `atStop`); the number of reads that brought bytes.
    int DrainReadable(int maxReads, bool atStop);
    // Waits until the child has ended (not reaped) or the deadline; true when it has ended.
    bool WaitForExit(Clock::time_point deadline);
    bool ChildHasExited(bool *failed = nullptr);
    void Reap(pid_t pid, bool stoppedByUs);
    // The earlier of `deadline` and the one a stop request asked for.
    Clock::time_point StopDeadline(Clock::time_point deadline) const;

    std::atomic<uint32_t> priorityClass{0x20};
    std::atomic<pid_t> childPid{0};
    std::atomic<bool> polling{false}; // RunUntilExit is running
    // When a requested stop must be over (steady clock, nanoseconds); the maximum when none was asked.
    std::atomic<int64_t> requestedDeadline{INT64_MAX};
    int outputFd = -1;
    bool outputAtEnd = false;
    bool beganNotified = false;
    bool lastWasLineBreak = false;
    int readsSinceExit = -1; // reads since the child was seen to have exited; -1 while it runs
    std::string lineBuffer;
    std::string runTag; // "NY_RUN_TAG=<our pid>.<run>", in the environment of this run's child

    mutable std::mutex errorLock;
    std::string errorText;
    // Serialises the poll passes and the stops of both threads.
    std::recursive_timed_mutex stopLock;
};
