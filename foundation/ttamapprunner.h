// The process runner component: what a form drops in to run an external program and receive its
// output line by line on the GUI thread. It owns a worker thread that polls the child (through the
// core of tamapprunner.h) and hands the output lines to the GUI thread through a queue, in order and
// in batches (what one poll pass read), followed by a marker that the run is over; an eventfd watched
// by a socket notifier wakes the GUI thread for them.
//
// The queue is bounded: while it holds more than kMaxQueuedLines lines or kMaxQueuedBytes bytes, the
// worker reads no more, so a child that writes faster than the GUI thread takes its lines waits at its
// full pipe instead of filling our memory. The GUI thread hands the lines on for a few milliseconds at
// a time and then lets its other events (keys, paints, timers) through, so no flood holds it. The worker
// waits for the GUI thread only for that room, and stops waiting when a stop is asked for or the
// component is destroyed: a GUI thread that stops the runner, or destroys it, never waits on the
// worker for more than a few tens of milliseconds. A run still going when the component is destroyed
// ends as a stop ends it (KillThreadOnExit), and the lines still queued are dropped with the component.
// Everything the two threads share is behind our own locks or atomic.
//
// A synchronous run keeps the GUI thread in a local event loop until the marker of its run arrived:
// the screen keeps painting and keys are answered meanwhile. It may be given a time limit, after which
// the child's process group is ended and the lines read so far are kept.
//
// Threads: everything here is called on the GUI thread. OnProcessLine runs on the GUI thread; OnTick,
// and OnProcessExits and OnError when the worker raises them, run on the worker: set the handlers
// before the first run and keep them thread-safe.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QObject>

#include "foundation/tamapprunner.h"

class QEventLoop;
class QSocketNotifier;
class TTamAppRunner;
class TamAppRunnerThreadWrapper;

enum TTAR_WindowState {
    ShowWindow_Normal,
    ShowWindow_Minimized,
    ShowWindow_Maximized,
    ShowWindow_Hidden,
    ShowWindow_Paneled,
};

enum TTAR_Priority {
    ProcessPriority_Normal,
    ProcessPriority_Idle,
    ProcessPriority_High,
    ProcessPriority_Realtime,
};

// The raw values the states stand for, and back; a raw value not in the table reads as the first state.
int32_t RawWindowShowStateOf(TTAR_WindowState state);
TTAR_WindowState WindowShowStateOfRaw(int32_t raw);
uint32_t RawPriorityOf(TTAR_Priority priority);
TTAR_Priority PriorityOfRaw(uint32_t raw);

// Every event handler gets the worker as its sender.
using TTamNotifyEvent = std::function<void(TamAppRunnerThreadWrapper *sender)>;

// Lines handed over together: their bytes back to back and where each one ends; or the marker that
// run `serial` is over.
struct TamAppRunnerLines {
    std::string bytes;
    std::vector<size_t> ends;
    bool finished = false;
    uint64_t serial = 0;
};

// The core with its hooks forwarded to the worker.
class TamAppRunnerWrapper : public TamAppRunner {
  public:
    explicit TamAppRunnerWrapper(TamAppRunnerThreadWrapper &worker) : worker_(worker) {}

  protected:
    void DeliverLine(std::string_view line) override;
    void NotifyBegan() override;
    void NotifyEnded() override;
    void NotifyTick() override;
    void NotifyError() override;
    void WaitForRoom() override;

  private:
    TamAppRunnerThreadWrapper &worker_;
};

class TamAppRunnerThreadWrapper {
  public:
    explicit TamAppRunnerThreadWrapper(TTamAppRunner &owner);
    // Tells the thread to terminate and waits for its end.
    ~TamAppRunnerThreadWrapper();
    TamAppRunnerThreadWrapper(const TamAppRunnerThreadWrapper &) = delete;
    TamAppRunnerThreadWrapper &operator=(const TamAppRunnerThreadWrapper &) = delete;

    // Launches on the calling thread; the run's number in `serial`. False when busy or not started.
    bool Start(const std::vector<std::string> *argv, const char *commandLine, uint64_t *serial);
    bool GetBusy() const;
    void SetBusy(bool value);
    // Starts the thread once; later calls do nothing.
    void Resume();
    bool Terminated() const { return terminated_; }

    TamAppRunnerWrapper &Core() { return *core; }

    std::atomic<bool> KillThreadOnExit{true};
    TTamNotifyEvent OnTick, OnProcessLine, OnProcessExits, OnProcessBegins, OnError;
    // Stored and read back; nothing docks a child's window here.
    bool PanelCaption = false;
    int32_t PanelClient_MinWidth = 0, PanelClient_MaxWidth = 0, PanelClient_MinHeight = 0,
            PanelClient_MaxHeight = 0;
    bool PanelClient_GuessSizeLimits = false, PanelClient_DisableSizing = false;

  protected:
    friend class TamAppRunnerWrapper;
    virtual void Execute();
    virtual void Cleanup();
    virtual void DoTick();
    virtual void DoProcessLine(std::string_view line);
    virtual void DoProcessBegins();
    virtual void DoProcessExits();
    virtual void DoError();

  private:
    // The lines of the current pass go to the owner's queue; called where the core's lock is held.
    void HandOverLines();
    // Without the core's lock: waits while the owner's queue is full.
    void WaitForRoom();
    // Stops the core's run as the component's own stop does: the child's group is ended
    // (KillThreadOnExit) or let go.
    void StopCore();

    TTamAppRunner &owner_;
    std::unique_ptr<TamAppRunnerWrapper> core;
    // The lines read in the current pass; only touched with the core's lock held.
    TamAppRunnerLines pendingLines_;
    std::thread thread_;
    std::atomic<bool> terminated_{false};
    mutable std::mutex busyLock;
    std::condition_variable wake_;
    bool busy = false;
    bool runPending = false;
    uint64_t serial_ = 0; // under busyLock
    bool lastResult = true;
};

class TTamAppRunner : public QObject {
  public:
    // The queue's bound (see above).
    static constexpr size_t kMaxQueuedLines = 16384;
    static constexpr size_t kMaxQueuedBytes = 1 << 20;
    // How long the GUI thread hands lines on before it lets its other events through.
    static constexpr int kDeliveryTurnMs = 5;

    explicit TTamAppRunner(QObject *owner = nullptr);
    ~TTamAppRunner() override;

    void EnsureWorker();
    // Starts the command line; with `async` false returns once the child has ended and its lines were
    // handed to OnProcessLine. True when the child was started.
    bool RunApp(const char *commandLine, bool async = false);
    bool RunAppAsync(const char *commandLine) { return RunApp(commandLine, true); }
    // The same from an argument vector used as it is. `timeLimitMs` > 0 bounds a synchronous run: then
    // the child is stopped and the lines so far are kept.
    bool RunArgs(const std::vector<std::string> &argv, bool async, int timeLimitMs = 0);
    // Stops the child now: SIGTERM to its group and SIGKILL after 100 ms (KillThreadOnExit), or only
    // stops watching it. Made here when the worker's lock is free within a few tens of milliseconds,
    // else by the worker as soon as it has read its current block.
    bool StopRunningApp();

    // The busy message ("Not allowed to execute ..."); without a handler nothing is shown.
    void SetMessageHandler(std::function<void(const std::string &)> handler) {
        message_ = std::move(handler);
    }

    // Properties.
    std::string GetAppName() const;
    void SetAppName(const std::string &value);
    std::string GetComlineArgs() const;
    void SetComlineArgs(const std::string &value);
    std::string GetEnvironmentStrings() const;
    void SetEnvironmentStrings(const std::string &value);
    std::string GetCurrentDir() const;
    void SetCurrentDir(const std::string &value);
    bool GetRedirectStdio() const;
    void SetRedirectStdio(bool value);
    TTAR_WindowState GetWindowShowState() const;
    void SetWindowShowState(TTAR_WindowState value);
    void SetRawWindowShowState(int32_t value);
    TTAR_Priority GetPriority() const;
    void SetPriority(TTAR_Priority value);
    void SetRawPriority(uint32_t value);
    int32_t GetSleepTime() const;
    void SetSleepTime(int32_t value);
    bool GetKillThreadOnExit() const;
    void SetKillThreadOnExit(bool value);
    // During OnProcessLine: the line being handed over.
    const std::string &CurrentLine() const { return currentLine_; }
    double roRunningTime() const;
    double roTimeSinceLastOutput() const;
    bool roIsRunning() const;
    // Reading empties the collected error texts.
    std::string roErrorStrings();
    bool roAnyErrors() const;
    uint32_t roExitCode() const;
    uint32_t roProcessId() const;

    void SetOnTick(TTamNotifyEvent handler);
    void SetOnProcessLine(TTamNotifyEvent handler);
    void SetOnProcessBegins(TTamNotifyEvent handler);
    void SetOnProcessExits(TTamNotifyEvent handler);
    void SetOnError(TTamNotifyEvent handler);

    TamAppRunnerThreadWrapper *Worker() { return worker_.get(); }

  private:
    friend class TamAppRunnerThreadWrapper;

    bool Run(const std::vector<std::string> *argv, const char *commandLine, bool async, int timeLimitMs);
    // From the worker: queues lines, or the marker that a run is over, and wakes the GUI thread.
    void Queue(TamAppRunnerLines &&lines);
    // From the worker: waits while the queue is full, until there is room, a stop is asked for or the
    // worker is told to terminate.
    void WaitForRoom(const TamAppRunner &core, const std::atomic<bool> &terminated);
    // Wakes a worker waiting for room (after a stop request or the termination was set).
    void WakeWorker();
    void WakeGuiThread();
    // On the GUI thread: hands the queued lines to OnProcessLine, in order, for one turn.
    void DrainDeliveries();

    std::unique_ptr<TamAppRunnerThreadWrapper> worker_;
    std::function<void(const std::string &)> message_;
    std::string currentLine_;
    uint64_t finishedSerial_ = 0;
    QEventLoop *waitLoop_ = nullptr;
    std::mutex deliveriesLock_;
    std::condition_variable room_;
    std::deque<TamAppRunnerLines> queue_;
    // Lines queued or in the inbox and not handed on yet; under deliveriesLock_.
    size_t queuedLines_ = 0;
    size_t queuedBytes_ = 0;
    // GUI thread: the batch being handed on, and its next line.
    TamAppRunnerLines inbox_;
    size_t inboxNext_ = 0;
    int wakeFd_ = -1;
    std::unique_ptr<QSocketNotifier> wakeNotifier_;
};
