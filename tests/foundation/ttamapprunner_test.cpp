// The process runner component: lines on the GUI thread, synchronous runs, stops and destruction.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "foundation/ttamapprunner.h"
#include "tests/support/patience.h"
#include "tests/support/sandbox.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

std::vector<std::string> Sh(const std::string &script) {
    return {"/bin/sh", "-c", script};
}

// A runner set up as the main forms set theirs, recording the lines it hands over.
struct Rig {
    TTamAppRunner runner;
    std::vector<std::string> lines;
    std::vector<bool> onGuiThread;
    std::vector<std::string> messages;

    Rig() {
        runner.SetRedirectStdio(true);
        runner.SetWindowShowState(ShowWindow_Hidden);
        runner.SetSleepTime(50);
        runner.SetKillThreadOnExit(true);
        runner.SetOnProcessLine([this](TamAppRunnerThreadWrapper *) {
            lines.push_back(runner.CurrentLine());
            onGuiThread.push_back(QThread::currentThread() == qApp->thread());
        });
        runner.SetMessageHandler([this](const std::string &text) { messages.push_back(text); });
    }
};

TEST(Component, ASynchronousRunHandsEveryLineToTheGuiThreadInOrder) {
    Rig rig;
    EXPECT_FALSE(rig.runner.roIsRunning());
    ASSERT_TRUE(rig.runner.RunApp("printf \"a\\nb\\nc\""));
    EXPECT_EQ(rig.lines, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(rig.onGuiThread, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE(rig.runner.roIsRunning());
    EXPECT_EQ(rig.runner.roExitCode(), 0u);
    EXPECT_EQ(rig.runner.roProcessId(), 0u);

    // A second run on the same runner starts clean.
    rig.lines.clear();
    ASSERT_TRUE(rig.runner.RunArgs(Sh("echo again; exit 4"), false));
    EXPECT_EQ(rig.lines, std::vector<std::string>{"again"});
    EXPECT_EQ(rig.runner.roExitCode(), 4u);
}

TEST(Component, AFailedStartReportsItsErrorsOnce) {
    Rig rig;
    int errors = 0;
    int begins = 0;
    rig.runner.SetOnError([&](TamAppRunnerThreadWrapper *) { ++errors; });
    rig.runner.SetOnProcessBegins([&](TamAppRunnerThreadWrapper *) { ++begins; });
    EXPECT_FALSE(rig.runner.RunApp("/nonexistent/tindrel-none"));
    EXPECT_TRUE(rig.runner.roAnyErrors());
    EXPECT_EQ(rig.runner.roErrorStrings(),
              std::string("Unable to create process:\r\n") + std::strerror(ENOENT));
    EXPECT_EQ(rig.runner.roErrorStrings(), "");
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(begins, 0);
    EXPECT_FALSE(rig.runner.roIsRunning());
    EXPECT_EQ(rig.runner.roRunningTime(), 0.0);
}

TEST(Component, ASecondRunWhileBusyIsRefusedWithTheMessage) {
    Rig rig;
    ASSERT_TRUE(rig.runner.RunArgs(Sh("echo first; sleep 30"), true));
    EXPECT_TRUE(rig.runner.roIsRunning());
    EXPECT_FALSE(rig.runner.RunApp("echo second"));
    EXPECT_EQ(rig.messages,
              std::vector<std::string>{"Not allowed to execute a new thread until current one is stopped."});
    EXPECT_TRUE(rig.runner.roIsRunning());
    rig.runner.StopRunningApp();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.runner.roIsRunning(); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.lines, std::vector<std::string>{"first"});
}

TEST(Component, AStopFromTheGuiThreadWhileTheWorkerPolls) {
    Rig rig;
    int exits = 0;
    rig.runner.SetOnProcessExits([&](TamAppRunnerThreadWrapper *) { ++exits; });
    ASSERT_TRUE(rig.runner.RunArgs(Sh("trap '' TERM; echo ready; while :; do sleep 0.05; done"), true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.lines.empty(); }, 10000));
    const pid_t pid = rig.runner.Worker()->Core().ChildPid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(rig.runner.StopRunningApp());
    // The stop ends the child (TERM ignored: killed after 100 ms) and reaps it, made by the GUI thread
    // or, when the poller held its lock longer than the GUI thread waits for it (a busy machine), by the
    // poller.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.runner.roIsRunning(); }, 10000));
    EXPECT_TRUE(waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(rig.lines, std::vector<std::string>{"ready"});
}

TEST(Component, ATimeLimitEndsASynchronousRunAndKeepsItsLines) {
    Rig rig;
    ASSERT_TRUE(rig.runner.RunArgs(Sh("trap '' TERM; echo first; echo second; sleep 3; echo late; exit 7"),
                                   false, 300));
    // Ended by the limit: the child never wrote its last line nor chose its exit code.
    EXPECT_EQ(rig.lines, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(rig.runner.roExitCode(), 0u);
    EXPECT_FALSE(rig.runner.roIsRunning());
}

// The screen waits for a meta quote's run to end: a program it left behind that ignores SIGTERM is
// killed after the short stop time, not after the runner's stop time-out.
TEST(Component, ALeftOverIgnoringTermDoesNotHoldTheEndOfTheRun) {
    Rig rig;
    ASSERT_TRUE(rig.runner.RunArgs({"true"}, false));
    // Far beyond the test's own limit: a run that waited for it could not end in time.
    rig.runner.Worker()->Core().stopTimeout = 600000;
    pid_t left = 0;
    struct EndLeft {
        pid_t &pid;
        ~EndLeft() {
            if (pid > 0)
                kill(pid, SIGKILL);
        }
    } guard{left};
    // The program exits only once its left-over ignores SIGTERM, so that the end of the run cannot
    // come before.
    testsupport::SandBoxDir box;
    const std::string ready = box / "ready";
    ASSERT_TRUE(rig.runner.RunArgs(Sh("(trap '' TERM; : >'" + ready + "'; exec sleep 600) & echo pid=$!; " +
                                      "while [ ! -e '" + ready + "' ]; do sleep 0.01; done"),
                                   true));
    // The left-over is known before anything can fail, so the guard ends it whatever happens.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const std::string &line : rig.lines)
                if (line.rfind("pid=", 0) == 0)
                    left = static_cast<pid_t>(std::stol(line.substr(4)));
            return left > 0;
        },
        30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.runner.roIsRunning(); }, 30000))
        << "the run waited for its left-over";
    // Ended; perhaps not yet reaped by whoever took it over.
    std::ifstream stat("/proc/" + std::to_string(left) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t close = text.rfind(')');
    EXPECT_TRUE(close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z')
        << "the left-over still runs: " << text;
}

TEST(Component, ALineKeepsItsNulBytes) {
    Rig rig;
    ASSERT_TRUE(rig.runner.RunArgs({"printf", "abc\\000def\\nnext"}, false));
    EXPECT_EQ(rig.lines, (std::vector<std::string>{std::string("abc\0def", 7), "next"}));
}

TEST(Component, AFloodIsStoppedFromTheGuiThreadAtOnce) {
    // 20,000,000 bytes in lines of 23: far more than the GUI thread takes before the stop.
    constexpr long kFloodLines = 20000000 / 23;
    // After the stop the GUI thread still gets what was queued (at most kMaxQueuedLines and the pass
    // that went over it) and what the stop read from the pipe (a few hundred reads): some tens of
    // thousands of lines, not the rest of the flood.
    constexpr long kLinesAfterStop = 100000;
    // A GUI thread slower than the flood: each line costs it 20 microseconds.
    TTamAppRunner runner;
    long lines = 0;
    runner.SetOnProcessLine([&](TamAppRunnerThreadWrapper *) {
        ++lines;
        const auto until = steady_clock::now() + std::chrono::microseconds(20);
        while (steady_clock::now() < until) {
        }
    });
    pid_t pid = 0;
    long linesAtStop = -1;
    steady_clock::time_point asked, stopped;
    QTimer::singleShot(300, [&] {
        pid = runner.Worker()->Core().ChildPid();
        linesAtStop = lines;
        asked = steady_clock::now();
        runner.StopRunningApp();
        stopped = steady_clock::now();
    });
    ASSERT_TRUE(runner.RunArgs(Sh("yes 'a flood of short lines' | head -c 20000000"), false));
    ASSERT_GE(linesAtStop, 0) << "the timer never came";
    EXPECT_LT(linesAtStop, kFloodLines) << "the GUI thread answers its timers during the flood, not after it";
    EXPECT_LT(lines - linesAtStop, kLinesAfterStop) << "the run went on after the stop";
    EXPECT_LT(stopped - asked, milliseconds(testsupport::Patience(500))) << "the stop waited for the worker";
    EXPECT_GT(lines, 0);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD);
}

// Lines are handed to the GUI thread in short turns, with its other events between two turns: a timer
// keeps ticking while a slow handler works through a flood. Counted in lines, not in time: between two
// ticks of a 10 ms timer the handler sees about a hundred lines of 100 microseconds each; handed over in
// one go, it would see the whole queue (thousands).
TEST(Component, TimersTickBetweenTurnsOfAFlood) {
    TTamAppRunner runner;
    int ticks = 0;
    int tickAtLastLine = 0;
    long linesSinceTick = 0;
    long mostLinesBetweenTicks = 0;
    long lines = 0;
    constexpr long kLines = 8000;
    runner.SetOnProcessLine([&](TamAppRunnerThreadWrapper *) {
        if (ticks != tickAtLastLine) {
            tickAtLastLine = ticks;
            linesSinceTick = 0;
        }
        mostLinesBetweenTicks = std::max(mostLinesBetweenTicks, ++linesSinceTick);
        const auto until = steady_clock::now() + std::chrono::microseconds(100);
        while (steady_clock::now() < until) {
        }
        if (++lines == kLines)
            runner.StopRunningApp();
    });
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    ASSERT_TRUE(runner.RunArgs(Sh("yes 'a flood of short lines' | head -n 200000"), false));
    ASSERT_GE(lines, kLines);
    EXPECT_LT(mostLinesBetweenTicks, 3000);
}

TEST(Component, AFullQueueHoldsTheChildAtItsPipeUntilTheGuiThreadTakesIt) {
    testsupport::SandBoxDir box;
    const std::string marker = box / "written";
    TTamAppRunner runner;
    long lines = 0;
    size_t bytes = 0;
    runner.SetOnProcessLine([&](TamAppRunnerThreadWrapper *) {
        ++lines;
        bytes += runner.CurrentLine().size();
    });
    // 8 MB in lines of 100 bytes, far more than the queue holds, then a mark that all was written.
    const std::string line(99, 'q');
    ASSERT_TRUE(runner.RunArgs(Sh("yes " + line + " | head -c 8000000; : > '" + marker + "'"), true));
    // The GUI thread takes nothing for a while: the child cannot write it all.
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(milliseconds(50));
        ASSERT_NE(access(marker.c_str(), F_OK), 0) << "the worker read on while nobody took the lines";
    }
    // Nothing lost on the way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !runner.roIsRunning() && lines >= 80000; }, 30000));
    EXPECT_EQ(access(marker.c_str(), F_OK), 0);
    EXPECT_EQ(lines, 80000);
    EXPECT_EQ(bytes, 80000u * 99u);
}

TEST(Component, DestroyingItDuringARunDropsTheLaterLines) {
    std::vector<std::string> lines;
    {
        TTamAppRunner runner;
        runner.SetOnProcessLine([&](TamAppRunnerThreadWrapper *) { lines.push_back(runner.CurrentLine()); });
        ASSERT_TRUE(runner.RunArgs(Sh("echo one; sleep 0.2; echo two; sleep 0.2; echo three"), true));
    }
    QCoreApplication::processEvents();
    QTest::qWait(600);
    EXPECT_LE(lines.size(), 1u);
}

TEST(Component, AQuittingApplicationEndsASynchronousRun) {
    Rig rig;
    bool returned = false;
    pid_t pid = 0;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(200, [&] {
            pid = rig.runner.Worker()->Core().ChildPid();
            QCoreApplication::quit();
        });
        returned = rig.runner.RunArgs(Sh("echo started; sleep 30"), false);
    });
    QCoreApplication::exec();
    EXPECT_TRUE(returned);
    EXPECT_EQ(rig.lines, std::vector<std::string>{"started"});
    EXPECT_FALSE(rig.runner.roIsRunning());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD);
}

struct StateCase {
    int32_t raw;
    TTAR_WindowState state;
};

void PrintTo(const StateCase &c, std::ostream *os) {
    *os << c.raw;
}

class WindowStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(WindowStates, RawValuesReadThroughTheTable) {
    TTamAppRunner runner;
    runner.SetRawWindowShowState(GetParam().raw);
    EXPECT_EQ(runner.GetWindowShowState(), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(Table, WindowStates,
                         ::testing::ValuesIn(std::vector<StateCase>{{1, ShowWindow_Normal},
                                                                    {7, ShowWindow_Minimized},
                                                                    {3, ShowWindow_Maximized},
                                                                    {0, ShowWindow_Hidden},
                                                                    {9872, ShowWindow_Paneled},
                                                                    {5, ShowWindow_Normal}}));

TEST(Component, PriorityReadsThroughTheTable) {
    TTamAppRunner runner;
    EXPECT_EQ(runner.GetPriority(), ProcessPriority_Normal);
    runner.SetPriority(ProcessPriority_Idle);
    EXPECT_EQ(RawPriorityOf(runner.GetPriority()), 0x40u);
    runner.SetRawPriority(0x4000);
    EXPECT_EQ(runner.GetPriority(), ProcessPriority_Normal);
}

} // namespace
