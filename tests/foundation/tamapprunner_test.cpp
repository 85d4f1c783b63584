// The process runner core with real children: /bin/sh scripts written by the tests.
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/tamapprunner.h"
#include "tests/support/patience.h"
#include "tests/support/programids.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::EndProgramsIn;
using testsupport::PidsIn;
using testsupport::SandBoxDir;

// Records what the core reports.
class RecordingRunner : public TamAppRunner {
  public:
    std::vector<std::string> lines;
    std::atomic<int> began{0};
    std::atomic<int> ended{0};
    std::atomic<int> errors{0};
    std::atomic<int> linesSeen{0};

    // Launches, polls to the end and stops, on this thread.
    bool RunToEnd(const std::vector<std::string> &argv) {
        if (!LaunchArgs(argv))
            return false;
        RunUntilExit();
        StopProcess(true, -1);
        return true;
    }

  protected:
    void DeliverLine(std::string_view line) override {
        // A flood is counted, not kept.
        if (lines.size() < kKeptLines)
            lines.emplace_back(line);
        ++linesSeen;
    }
    static constexpr size_t kKeptLines = 10000;
    void NotifyBegan() override { ++began; }
    void NotifyEnded() override { ++ended; }
    void NotifyError() override { ++errors; }
};

std::vector<std::string> Sh(const std::string &script) {
    return {"/bin/sh", "-c", script};
}

// A script file of the test's own, run by its path.
std::string Script(const SandBoxDir &box, const std::string &name, const std::string &body) {
    const std::string path = box.WriteFile(name, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0755);
    return path;
}

// The child is gone and reaped: nothing is left to wait for.
bool Reaped(pid_t pid) {
    return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// Any process with that id still runs; one that has ended and waits to be reaped by whoever took it
// over (a zombie) does not.
bool Alive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size())
        return false;
    const char state = text[close + 2];
    return state != 'Z' && state != 'X';
}

// Polls on this thread until the run ends or `ms` have passed: a run that never ends fails the test
// instead of hanging it. True when the run ended by itself.
bool PollUntilEnd(TamAppRunner &runner, int ms, const std::function<bool()> &enough = {}) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (enough && enough())
            return true;
        if (!runner.PollProcessOutput())
            return true;
    }
    return false;
}

// Polls until the child has written "pid=<id>", the process id of a program it left behind, or `ms`
// have passed; that id, or 0.
pid_t PollForLeftPid(RecordingRunner &runner, int ms) {
    pid_t left = 0;
    PollUntilEnd(runner, ms, [&] {
        for (const std::string &line : runner.lines)
            if (line.rfind("pid=", 0) == 0)
                left = static_cast<pid_t>(std::stol(line.substr(4)));
        return left > 0;
    });
    return left;
}

// Polls `done` until it holds or the patience for a real program is over.
bool Eventually(const std::function<bool()> &done, int ms = 10000) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Patience(ms));
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The test's own standard input, for its length: a pipe that holds a line and whose writer stays open,
// as when the programs are started from a pipeline or a service.
class StdinFromOpenPipe {
  public:
    StdinFromOpenPipe() {
        saved_ = dup(STDIN_FILENO);
        if (pipe(fds_) == 0) {
            [[maybe_unused]] const ssize_t n = write(fds_[1], "leaked\n", 7);
            dup2(fds_[0], STDIN_FILENO);
        }
    }
    ~StdinFromOpenPipe() {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
        close(fds_[0]);
        close(fds_[1]);
    }
    StdinFromOpenPipe(const StdinFromOpenPipe &) = delete;
    StdinFromOpenPipe &operator=(const StdinFromOpenPipe &) = delete;

  private:
    int saved_ = -1;
    int fds_[2] = {-1, -1};
};

// ---------------------------------------------------------------------------------------------------------
// Cutting output into lines

struct CutCase {
    const char *name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines; // the last one comes from the flush at the end
};

void PrintTo(const CutCase &c, std::ostream *os) {
    *os << c.name;
}

class LineCutter : public ::testing::TestWithParam<CutCase> {};

TEST_P(LineCutter, DeliversTheLines) {
    struct Cutter : RecordingRunner {
        using TamAppRunner::FlushPartialLine;
        using TamAppRunner::SplitOutputLines;
    };
    Cutter cutter;
    for (const std::string &chunk : GetParam().chunks)
        cutter.SplitOutputLines(chunk.data(), chunk.size());
    cutter.FlushPartialLine();
    EXPECT_EQ(cutter.lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Output, LineCutter,
                         ::testing::ValuesIn(std::vector<CutCase>{
                             {"CrLfAndDoubleLf", {"a\r\nb\n\nc"}, {"a", "b", "c"}},
                             {"TwoCrsGiveAnEmptyLine", {"a\r\rb"}, {"a", "", "b"}},
                             {"CrLfSplitAcrossReads", {"a\r", "\nb\n"}, {"a", "b"}},
                             {"LineSplitAcrossReads", {"ab", "c", "d\n"}, {"abcd"}},
                             {"LongLineKeepsEveryCharacter",
                              {std::string(1500, 'x'), std::string(500, 'x') + "y" + std::string(498, 'z')},
                              {std::string(2000, 'x'), "y" + std::string(498, 'z')}},
                             {"NothingToFlush", {""}, {}},
                             {"NulBytesKept", {std::string("abc\0def\n", 8)}, {std::string("abc\0def", 7)}},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------------------
// Command lines and environments

struct SplitCase {
    const char *name;
    std::string commandLine;
    std::vector<std::string> args;
};

void PrintTo(const SplitCase &c, std::ostream *os) {
    *os << c.commandLine;
}

class CommandLineSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplit, GivesTheArguments) {
    EXPECT_EQ(SplitCommandLineArgs(GetParam().commandLine), GetParam().args);
}

INSTANTIATE_TEST_SUITE_P(Args, CommandLineSplit,
                         ::testing::ValuesIn(std::vector<SplitCase>{
                             {"Plain", "prog -x \"a b\"", {"prog", "-x", "a b"}},
                             {"QuotedProgramPath", "\"/opt/My Apps/tool\" -q", {"/opt/My Apps/tool", "-q"}},
                             {"EscapedQuote", "echo \\\"hi\\\"", {"echo", "\"hi\""}},
                             {"BackslashesKept", "printf \"a\\nb\"", {"printf", "a\\nb"}},
                             {"EmptyQuotedArgument", "prog \"\" x", {"prog", "", "x"}},
                             {"ExtraBlanks", "  a   b  ", {"a", "b"}},
                             {"Semicolons are data", "echo a;rm x", {"echo", "a;rm", "x"}},
                             {"Empty", "", {}},
                         }),
                         [](const auto &info) {
                             std::string n = info.param.name;
                             for (char &c : n)
                                 if (c == ' ')
                                     c = '_';
                             return n;
                         });

TEST(Environment, LinesBecomeVariablesAndAnEmptyLineEndsThem) {
    using V = std::vector<std::string>;
    EXPECT_EQ(BuildEnvironmentList("A=1\r\nB=2"), (V{"A=1", "B=2"}));
    EXPECT_EQ(BuildEnvironmentList("A=1\r\n\r\nB=2"), (V{"A=1"}));
    EXPECT_EQ(BuildEnvironmentList("A=1\n\nB=2"), (V{"A=1", "B=2"}));
    EXPECT_EQ(BuildEnvironmentList(""), V{});
}

// The program sets the desktop's scale factors aside for itself; a program it starts gets them as the
// user had them: a value back, and a variable that was not set not set.
TEST(Environment, AStartedProgramGetsTheUsersVariablesBack) {
    setenv("NY_TEST_FACTOR", "1", 1);
    setenv("NY_TEST_ADDED", "0", 1);
    SetVariablesRestoredForChildren({{"NY_TEST_FACTOR", "2"}, {"NY_TEST_ADDED", std::nullopt}});
    RecordingRunner runner;
    const bool ran = runner.RunToEnd({"sh", "-c", "echo \"${NY_TEST_FACTOR}|${NY_TEST_ADDED-unset}\""});
    SetVariablesRestoredForChildren({});
    unsetenv("NY_TEST_FACTOR");
    unsetenv("NY_TEST_ADDED");
    ASSERT_TRUE(ran);
    EXPECT_EQ(runner.lines, std::vector<std::string>{"2|unset"});
}

TEST(ErrorTexts, StayBelowTheLimitAndAreHandedOutOnce) {
    RecordingRunner runner;
    for (int i = 0; i < 30; ++i)
        runner.AddErrorText(std::string(40, 'e'));
    EXPECT_EQ(runner.errors, 30);
    const std::string text = runner.TakeErrorText();
    EXPECT_LE(text.size(), TamAppRunner::kMaxErrorText);
    EXPECT_EQ(text.substr(0, 42), std::string(40, 'e') + "\r\n");
    EXPECT_EQ(runner.TakeErrorText(), "");
}

// ---------------------------------------------------------------------------------------------------------
// Real children

TEST(RealChild, LinesInOrderAcrossPartialReadsAndTheExitCode) {
    SandBoxDir box;
    const std::string script = Script(box, "out.sh",
                                      "printf 'a\\r'; sleep 0.2; printf '\\nb\\n'; sleep 0.1;"
                                      " printf '\\nc'; exit 3");
    RecordingRunner runner;
    ASSERT_TRUE(runner.RunToEnd({script}));
    EXPECT_EQ(runner.lines, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(runner.exitCode, 3u);
    EXPECT_EQ(runner.began, 1);
    EXPECT_EQ(runner.ended, 1);
    EXPECT_EQ(runner.TakeErrorText(), "");
}

TEST(RealChild, ALongLineKeepsEveryCharacter) {
    RecordingRunner runner;
    ASSERT_TRUE(runner.RunToEnd(Sh("i=0; while [ $i -lt 25 ]; do printf '%0100d' $i; i=$((i+1)); done")));
    ASSERT_EQ(runner.lines.size(), 2u);
    EXPECT_EQ(runner.lines[0].size(), 2000u);
    EXPECT_EQ(runner.lines[0] + runner.lines[1], [] {
        std::string all;
        for (int i = 0; i < 25; ++i) {
            const std::string n = std::to_string(i);
            all += std::string(100 - n.size(), '0') + n;
        }
        return all;
    }());
}

TEST(RealChild, ALongCommandLineIsPassedWhole) {
    // Longer than any fixed buffer of the design: nothing is cut, so no other command runs.
    std::string word;
    for (int i = 0; i < 1000; ++i)
        word += "w" + std::to_string(i % 10);
    RecordingRunner runner;
    ASSERT_TRUE(runner.LaunchProcess(("printf %s " + word + " ;tail").c_str()));
    runner.RunUntilExit();
    runner.StopProcess(true, -1);
    std::string all;
    for (const std::string &line : runner.lines)
        all += line;
    EXPECT_EQ(all, word + ";tail");
}

TEST(RealChild, ExitingWith259EndsTheRun) {
    // The exit code is never taken for "still running"; the system keeps its low eight bits.
    RecordingRunner runner;
    ASSERT_TRUE(runner.RunToEnd(Sh("echo bye; exit 259")));
    EXPECT_EQ(runner.lines, std::vector<std::string>{"bye"});
    EXPECT_EQ(runner.exitCode, 259u & 0xffu);
    EXPECT_EQ(runner.ended, 1);
}

TEST(RealChild, AMissingProgramIsReportedAtOnceWithTheReason) {
    RecordingRunner runner;
    EXPECT_FALSE(runner.RunToEnd({"/nonexistent/tindrel-no-such-program", "x"}));
    EXPECT_EQ(runner.TakeErrorText(), std::string("Unable to create process:\r\n") + std::strerror(ENOENT));
    EXPECT_EQ(runner.began, 0);
    EXPECT_EQ(runner.errors, 2);
    EXPECT_FALSE(runner.running);
}

TEST(RealChild, AFolderThatIsAFileIsReportedAsTheWorkingFolder) {
    SandBoxDir box;
    RecordingRunner runner;
    runner.CurrentDir = box.WriteFile("plain", "x");
    EXPECT_FALSE(runner.RunToEnd(Sh("pwd")));
    EXPECT_EQ(runner.TakeErrorText(), std::string("Unable to create process:\r\n") + std::strerror(ENOTDIR));
}

TEST(RealChild, StandardInputIsAtItsEnd) {
    // Even when ours is a pipe that stays open: a child reading it would wait for ever, or read
    // what was meant for us.
    StdinFromOpenPipe ours;
    RecordingRunner runner;
    ASSERT_TRUE(runner.LaunchArgs(Sh("cat; read x || echo eof")));
    EXPECT_TRUE(PollUntilEnd(runner, 5000));
    runner.StopProcess(true, 0);
    EXPECT_EQ(runner.lines, std::vector<std::string>{"eof"});
}

TEST(RealChild, WorkingFolderAndEnvironment) {
    SandBoxDir box;
    RecordingRunner runner;
    runner.CurrentDir = box.Path();
    runner.EnvironmentStrings = "X=1\r\nPATH=/usr/bin:/bin";
    ASSERT_TRUE(runner.RunToEnd(Sh("pwd; echo \"[$X][$HOME]\"")));
    EXPECT_EQ(runner.lines, (std::vector<std::string>{box.Path(), "[1][]"}));
}

TEST(RealChild, InheritsNoDescriptorButItsStandardOnes) {
    // A descriptor of ours that is not marked close-on-exec (a library's device or lock file) must
    // not live on in a child, which may outlive this program and keep it busy.
    const int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 3);
    const std::string probe = "[ -e /proc/self/fd/" + std::to_string(fd) + " ] && echo leaked || echo closed";
    RecordingRunner runner;
    ASSERT_TRUE(runner.RunToEnd(Sh(probe)));
    EXPECT_EQ(runner.lines, std::vector<std::string>{"closed"});

    SandBoxDir box;
    const std::string marker = box / "marker";
    ASSERT_TRUE(StartDetachedProgram(Sh("{ " + probe + "; } > '" + marker + "'"), true));
    for (int i = 0; i < 500 && testsupport::ReadWholeFile(marker).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(testsupport::ReadWholeFile(marker), "closed\n");
    close(fd);
}

TEST(RealChild, TwoRunsInARowCarryNoOutputOver) {
    RecordingRunner runner;
    // The first run ends with its shell; a child it left behind writes later, into that run's pipe.
    ASSERT_TRUE(runner.RunToEnd(Sh("(sleep 0.4; echo late) & echo now")));
    EXPECT_EQ(runner.lines, std::vector<std::string>{"now"});
    runner.lines.clear();
    ASSERT_TRUE(runner.RunToEnd(Sh("sleep 0.8; echo second")));
    EXPECT_EQ(runner.lines, std::vector<std::string>{"second"});
}

TEST(RealChild, LaunchWhileRunningIsRefused) {
    RecordingRunner runner;
    ASSERT_TRUE(runner.LaunchArgs(Sh("sleep 30")));
    const pid_t pid = runner.ChildPid();
    EXPECT_FALSE(runner.LaunchArgs(Sh("echo second")));
    EXPECT_EQ(runner.TakeErrorText(), "Unable to spawn new process because prior process is still running.");
    runner.StopProcess(true, 0);
    EXPECT_TRUE(Reaped(pid));
    EXPECT_EQ(runner.exitCode, 0u);
    EXPECT_EQ(runner.ended, 1);
}

TEST(RealChild, AChildIgnoringTermIsKilledAfterTheTimeOut) {
    RecordingRunner runner;
    runner.stopTimeout = 300;
    ASSERT_TRUE(runner.LaunchArgs(Sh("trap '' TERM; echo ready; sleep 30; echo survived")));
    const pid_t pid = runner.ChildPid();
    while (runner.linesSeen == 0 && runner.PollProcessOutput()) {
    }
    runner.StopProcess(true, -1);
    EXPECT_TRUE(Reaped(pid));
    EXPECT_EQ(runner.lines, std::vector<std::string>{"ready"});
    EXPECT_EQ(runner.exitCode, 0u);
    EXPECT_FALSE(runner.handlesOpen);
}

TEST(RealChild, AStopFromAnotherThreadWhileThePollerPolls) {
    RecordingRunner runner;
    runner.stopTimeout = 5000;
    ASSERT_TRUE(runner.LaunchArgs(Sh("trap '' TERM; echo ready; while :; do sleep 0.05; echo tick; done")));
    const pid_t pid = runner.ChildPid();
    std::thread worker([&] {
        runner.RunUntilExit();
        runner.StopProcess(true, -1);
    });
    while (runner.linesSeen < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    runner.RequestStop(true, 100);
    worker.join();
    EXPECT_TRUE(Reaped(pid));
    EXPECT_EQ(runner.ended, 1);
    EXPECT_EQ(runner.lines.front(), "ready");
    EXPECT_FALSE(runner.running);
}

// The poller holds its lock while it hands on a line. A stop asked for meanwhile (from the GUI thread)
// waits for that lock only briefly and leaves the stop to the poller: it returns while the handler is
// still busy. The handler gives up after a long while, so a stop that waited for the lock would come
// back only after that, and the test would see it.
class SlowHandlerRunner : public TamAppRunner {
  public:
    std::atomic<bool> inHandler{false};
    std::atomic<bool> release{false};
    std::atomic<bool> gaveUp{false};

  protected:
    void DeliverLine(std::string_view) override {
        if (inHandler.exchange(true))
            return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!release && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gaveUp = !release;
    }
};

TEST(RealChild, AStopWaitsOnlyBrieflyForAPollerHandingOnALine) {
    SlowHandlerRunner runner;
    ASSERT_TRUE(runner.LaunchArgs(Sh("echo ready; sleep 30")));
    const pid_t pid = runner.ChildPid();
    std::thread worker([&] {
        runner.RunUntilExit();
        runner.StopProcess(true, -1);
    });
    while (!runner.inHandler)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    runner.RequestStop(true, 100);
    const bool stillInHandler = !runner.gaveUp;
    runner.release = true;
    worker.join();
    EXPECT_TRUE(stillInHandler) << "the stop waited for the poller's lock";
    EXPECT_TRUE(Reaped(pid));
    EXPECT_FALSE(runner.running);
}

// Whatever way a run ends, the programs its child started end with it. Each script prints the process
// id of the program it leaves behind as "pid=<id>" (among whatever that program writes).
struct LeftBehindCase {
    const char *name;
    const char *script;
    bool stopWhileRunning; // stopped by a request, not ended by itself
};

void PrintTo(const LeftBehindCase &c, std::ostream *os) {
    *os << c.name;
}

class LeftBehind : public ::testing::TestWithParam<LeftBehindCase> {};

// A program the test found left behind is ended when the test ends, also when it fails: a writer that
// ignores SIGTERM would otherwise run on long after the test program.
struct EndWhatIsLeft {
    pid_t pid = 0;
    ~EndWhatIsLeft() {
        if (pid <= 0)
            return;
        kill(pid, SIGKILL);
        // A program that made its own session leads its group: whatever it started goes with it.
        if (getpgid(pid) == pid)
            kill(-pid, SIGKILL);
    }
};

TEST_P(LeftBehind, NothingOfTheRunOutlivesIt) {
    RecordingRunner runner;
    runner.stopTimeout = 300;
    ASSERT_TRUE(runner.LaunchArgs(Sh(GetParam().script)));
    EndWhatIsLeft guard;
    pid_t &left = guard.pid;
    left = PollForLeftPid(runner, 10000);
    ASSERT_GT(left, 0);
    if (!GetParam().stopWhileRunning) {
        EXPECT_TRUE(PollUntilEnd(runner, 10000)) << "the run ends once its child has exited";
    }
    runner.StopProcess(true, -1);
    EXPECT_FALSE(Alive(left));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LeftBehind,
    ::testing::ValuesIn(std::vector<LeftBehindCase>{
        {"ASleepAfterItsParentExited", "sleep 30 & echo pid=$!", false},
        {"AWriterIgnoringSigpipeAfterItsParentExited",
         "(trap '' PIPE; sleep 0.3; while :; do echo x; done) & echo pid=$!", false},
        {"AFloodIgnoringTermAfterItsParentExited",
         "(trap '' PIPE TERM; sleep 0.2; while :; do echo x; done) & echo pid=$!", false},
        {"ASleepOfAStoppedChild", "sleep 30 & echo pid=$!; wait", true},
        {"ASleepIgnoringTermOfAStoppedChild", "(trap '' TERM; sleep 30) & echo pid=$!; wait", true},
        // Out of the run's process group: found by the tag in its environment.
        {"ASessionOfItsOwnIgnoringTermAfterItsParentExited",
         "setsid sh -c 'trap \"\" TERM; echo pid=$$; sleep 30' & sleep 0.2", false},
        {"ASessionOfItsOwnIgnoringTermOfAStoppedChild",
         "setsid sh -c 'trap \"\" TERM; echo pid=$$; while :; do sleep 1; done' & wait", true},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// The processes, not ended, whose command line holds `needle`.
std::vector<pid_t> ProcessesWith(const std::string &needle) {
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    if (!proc)
        return found;
    while (const dirent *entry = readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(entry->d_name));
        std::string cmdline = testsupport::ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline");
        if (cmdline.find(needle) != std::string::npos && Alive(pid))
            found.push_back(pid);
    }
    closedir(proc);
    return found;
}

// A program that leaves the run's group, ignores SIGTERM and starts a fresh copy of itself in a session
// of its own, then exits, again and again as fast as it can: a walk over /proc that finds a copy may
// find it gone by the time it signals it, and its successor elsewhere. Each copy writes its number
// (they count down), and goes on only while the sandbox lasts, so that a copy that escaped ends with the
// test. Whether a walk meets the copy in time is a matter of chance: the program is run and stopped
// several times, each with a count of its own.
TEST(RealChild, AProgramThatKeepsForkingAFreshCopyOfItselfIsEnded) {
    constexpr int kRuns = 5;
    constexpr long kCopies = 100000;
    SandBoxDir box;
    std::string body = "trap '' TERM\n";
    body += "[ -e '" + box.Path() + "' ] || exit 0\n";
    body += "echo $2 > '" + box.Path() + "/copies.'$1\n";
    body += "setsid \"$0\" $1 $(($2 - 1)) </dev/null >/dev/null 2>&1 &\n";
    const std::string hop = Script(box, "hop.sh", body);
    const auto copiesLeft = [&](int run) {
        return testsupport::ReadWholeFile(box / ("copies." + std::to_string(run)));
    };
    std::string last;
    for (int run = 1; run <= kRuns; ++run) {
        RecordingRunner runner;
        runner.stopTimeout = 100;
        ASSERT_TRUE(runner.LaunchArgs({hop, std::to_string(run), std::to_string(kCopies)}));
        // Some copies later it runs on as a copy of a copy, out of the run's group.
        EXPECT_TRUE(Eventually([&] {
            const std::string n = copiesLeft(run);
            return !n.empty() && std::stol(n) < kCopies - 10;
        }));
        runner.StopProcess(true, -1);
        EXPECT_EQ(ProcessesWith(hop), std::vector<pid_t>{})
            << "run " << run << ": copies left running or stopped";
        last += copiesLeft(run);
    }
    testsupport::Pause(300);
    std::string now;
    for (int run = 1; run <= kRuns; ++run)
        now += copiesLeft(run);
    EXPECT_EQ(now, last) << "a copy still runs";
}

// A process of the test's own with an environment of its choice, in a session of its own (out of
// every run's group), ended and reaped with the test.
class Bystander {
  public:
    explicit Bystander(const std::string &variable) {
        std::vector<std::string> env = {"PATH=/usr/bin:/bin", variable};
        std::vector<char *> cenv;
        for (std::string &e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            execle("/bin/sleep", "sleep", "30", static_cast<char *>(nullptr), cenv.data());
            _exit(127);
        }
    }
    ~Bystander() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Bystander(const Bystander &) = delete;
    Bystander &operator=(const Bystander &) = delete;
    pid_t Pid() const { return pid_; }
    // Started and running its program (its environment is the one given, not a copy of ours).
    bool Ready() const {
        return testsupport::ReadWholeFile("/proc/" + std::to_string(pid_) + "/cmdline").rfind("sleep", 0) ==
               0;
    }

  private:
    pid_t pid_ = -1;
};

// The run's tag, as its child carries it (once its exec is complete).
std::string RunTagOf(pid_t child) {
    std::string tag;
    Eventually([&] {
        const std::string environment =
            testsupport::ReadWholeFile("/proc/" + std::to_string(child) + "/environ");
        const size_t at = environment.find("NY_RUN_TAG=");
        if (at != std::string::npos)
            tag = environment.substr(at, environment.find('\0', at) - at);
        return !tag.empty();
    });
    return tag;
}

// The tag is matched whole: the stop of run 1 leaves alone what carries run 10's (or 12's) tag.
TEST(RunTag, AStopEndsNoProgramWhoseTagOnlyBeginsWithItsOwn) {
    RecordingRunner runner;
    ASSERT_TRUE(runner.LaunchArgs(Sh("sleep 30")));
    const std::string tag = RunTagOf(runner.ChildPid());
    ASSERT_FALSE(tag.empty());
    Bystander longer(tag + "0");
    ASSERT_GT(longer.Pid(), 0);
    ASSERT_TRUE(Eventually([&] { return longer.Ready(); }));
    runner.StopProcess(true, 100);
    EXPECT_TRUE(Alive(longer.Pid())) << "the stop of " << tag << " ended a program of " << tag << "0";
}

// Each run has a tag of its own, also in two runners side by side: stopping one leaves the other's
// programs, also those that left its group, running.
TEST(RunTag, StoppingOneRunnerLeavesAnothersProgramsRunning) {
    RecordingRunner first;
    RecordingRunner second;
    ASSERT_TRUE(first.LaunchArgs(Sh("sleep 30")));
    ASSERT_TRUE(second.LaunchArgs(Sh("setsid sh -c 'echo pid=$$; exec sleep 30' & wait")));
    EndWhatIsLeft guard;
    pid_t &left = guard.pid;
    left = PollForLeftPid(second, testsupport::Patience(10000));
    ASSERT_GT(left, 0);
    const pid_t secondChild = second.ChildPid();
    EXPECT_NE(RunTagOf(first.ChildPid()), RunTagOf(secondChild));
    first.StopProcess(true, 100);
    EXPECT_TRUE(Alive(secondChild)) << "the other runner's child was ended";
    EXPECT_TRUE(Alive(left)) << "the other runner's program out of its group was ended";
    second.StopProcess(true, 100);
    EXPECT_FALSE(Alive(left));
}

// Orphans come to this test process while it lives, and are reaped only at its end: the ended members
// of a run's group stay zombies, whatever the machine's init does with its own.
class AdoptOrphans {
  public:
    AdoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~AdoptOrphans() {
        prctl(PR_SET_CHILD_SUBREAPER, 0);
        for (pid_t pid : adopted)
            waitpid(pid, nullptr, WNOHANG);
    }
    AdoptOrphans(const AdoptOrphans &) = delete;
    AdoptOrphans &operator=(const AdoptOrphans &) = delete;
    std::vector<pid_t> adopted;
};

// A member of the run's group that has ended, waiting to be reaped, is nothing left to end: the stop
// does not wait for it to go. The stop's time-out is far beyond the test's patience, so a stop that
// waited for the member would not come back in time; it is then cut short, and the test fails.
TEST(RealChild, EndedMembersOfTheGroupAreNotWaitedFor) {
    AdoptOrphans orphans;
    RecordingRunner runner;
    runner.stopTimeout = 600000;
    // The group's leader never reaps the member: it becomes a zombie when the stop ends it.
    ASSERT_TRUE(runner.LaunchArgs(Sh("sleep 30 & echo pid=$!; exec sleep 60")));
    const pid_t member = PollForLeftPid(runner, testsupport::Patience(10000));
    ASSERT_GT(member, 0);
    orphans.adopted.push_back(member);
    std::atomic<bool> returned{false};
    std::thread stop([&] {
        runner.StopProcess(true, -1);
        returned = true;
    });
    const bool inTime = Eventually([&] { return returned.load(); }, 20000);
    runner.AskToStop(true, 0);
    stop.join();
    EXPECT_TRUE(inTime) << "the stop waited for a member that had ended";
    EXPECT_FALSE(Alive(member));
}

TEST(RealChild, AStopWithoutKillLetsTheChildGo) {
    SandBoxDir box;
    const std::string marker = box / "marker";
    RecordingRunner runner;
    // Written aside and renamed: the marker appears only with its text.
    ASSERT_TRUE(runner.LaunchArgs(
        Sh("sleep 0.3; echo done > '" + marker + ".tmp' && mv '" + marker + ".tmp' '" + marker + "'")));
    runner.RequestStop(false, 100);
    EXPECT_FALSE(runner.handlesOpen);
    for (int i = 0; i < 500 && access(marker.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(testsupport::ReadWholeFile(marker), "done\n");
}

TEST(RealChild, DestroyingTheRunnerEndsItsChild) {
    pid_t pid = 0;
    {
        RecordingRunner runner;
        runner.stopTimeout = 300;
        ASSERT_TRUE(runner.LaunchArgs(Sh("trap '' TERM; sleep 30")));
        pid = runner.ChildPid();
    }
    EXPECT_TRUE(Reaped(pid));
}

TEST(DetachedProgram, StartsAndIsReaped) {
    SandBoxDir box;
    const std::string marker = box / "marker";
    const std::string script = Script(box, "touch.sh", "echo started > '" + marker + "'");
    ASSERT_TRUE(StartDetachedProgram({script}, true));
    for (int i = 0; i < 500 && testsupport::ReadWholeFile(marker).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(testsupport::ReadWholeFile(marker), "started\n");
    std::string error;
    EXPECT_FALSE(StartDetachedProgram({"/nonexistent/none"}, true, &error));
    EXPECT_EQ(error, std::strerror(ENOENT));
}

int ThreadsOfThisProcess() {
    int threads = 0;
    if (DIR *tasks = opendir("/proc/self/task")) {
        while (const dirent *entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                ++threads;
        closedir(tasks);
    }
    return threads;
}

// Programs started without waiting are reaped by one thread for all of them, and their tally counts
// them from the start until the reaper has reaped them.
TEST(DetachedProgram, OneThreadReapsThemAllAndTheTallyCountsThem) {
    constexpr size_t kPrograms = 20;
    SandBoxDir box;
    const std::string started = box / "started";
    EndProgramsIn guard{started};
    auto tally = std::make_shared<NyDetachedTally>();
    const int threadsBefore = ThreadsOfThisProcess();
    for (size_t i = 0; i < kPrograms; ++i)
        ASSERT_TRUE(StartDetachedProgram(Sh("echo $$ >> '" + started + "'; exec sleep 30"), true, nullptr, "",
                                         tally));
    EXPECT_EQ(tally->Running(), kPrograms);
    EXPECT_LE(ThreadsOfThisProcess() - threadsBefore, 1) << "more than one thread for the programs";
    ASSERT_TRUE(Eventually([&] { return PidsIn(started).size() == kPrograms; }));
    for (pid_t pid : PidsIn(started))
        kill(pid, SIGKILL);
    EXPECT_TRUE(Eventually([&] { return tally->Running() == 0; })) << tally->Running() << " still counted";
    for (pid_t pid : PidsIn(started))
        EXPECT_TRUE(Reaped(pid)) << pid;
}

// A program that starts another in its process group and exits counts while that one runs.
TEST(DetachedProgram, CountsWhileAProgramItLeftInItsGroupRuns) {
    SandBoxDir box;
    const std::string started = box / "started";
    EndProgramsIn guard{started};
    auto tally = std::make_shared<NyDetachedTally>();
    // The program's own id, then the one it leaves behind.
    ASSERT_TRUE(
        StartDetachedProgram(Sh("sleep 30 & echo $$ >> '" + started + "'; echo $! >> '" + started + "'"),
                             true, nullptr, "", tally));
    ASSERT_TRUE(Eventually([&] { return PidsIn(started).size() == 2; }));
    const pid_t program = PidsIn(started)[0];
    const pid_t left = PidsIn(started)[1];
    // Reaped: gone from /proc. The count taken at the reap is read after it.
    ASSERT_TRUE(Eventually([&] { return access(("/proc/" + std::to_string(program)).c_str(), F_OK) != 0; }));
    EXPECT_EQ(tally->Running(), 1u);
    kill(left, SIGKILL);
    EXPECT_TRUE(Eventually([&] { return tally->Running() == 0; }));
}

TEST(DetachedProgram, AFolderIsOpenedByTheDesktop) {
    // As a document is: a folder is no program, but the desktop's file manager shows it.
    SandBoxDir box;
    const std::string marker = box / "marker";
    Script(box, "bin/xdg-open", "echo \"$1\" > '" + marker + "'");
    testsupport::ScopedEnv path("PATH", box / "bin:/usr/bin:/bin");
    box.MakeDir("my pictures");
    ASSERT_TRUE(StartDetachedProgram({box / "my pictures"}, true));
    for (int i = 0; i < 500 && testsupport::ReadWholeFile(marker).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(testsupport::ReadWholeFile(marker), box / "my pictures\n");
}

} // namespace
