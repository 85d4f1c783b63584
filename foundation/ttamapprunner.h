// The process runner component: what a form drops in to run an external program and receive its
// output line by line on the GUI thread. It owns a worker thread that polls the child (through the
// core of tamapprunner.h) and hands every output line to the GUI thread through a queue, in order,
// followed by a marker that the run is over; an eventfd watched by a socket notifier wakes the GUI
// thread for them. The worker never waits for the GUI thread, so a GUI thread that stops the runner,
// or destroys it, can never deadlock with it; lines still queued when the component is destroyed are
// dropped with it. Everything the two threads share is behind our own locks or atomic.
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

// The core with its hooks forwarded to the worker.
class TamAppRunnerWrapper : public TamAppRunner {
  public:
    explicit TamAppRunnerWrapper(TamAppRunnerThreadWrapper &worker) : worker_(worker) {}

  protected:
    void DeliverLine(const char *line) override;
    void NotifyBegan() override;
    void NotifyEnded() override;
    void NotifyTick() override;
    void NotifyError() override;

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
    virtual void DoProcessLine(const char *line);
    virtual void DoProcessBegins();
    virtual void DoProcessExits();
    virtual void DoError();

  private:
    TTamAppRunner &owner_;
    std::unique_ptr<TamAppRunnerWrapper> core;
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
    // stops watching it.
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
    // A line, or the marker that run `serial` is over.
    struct Delivery {
        bool finished = false;
        uint64_t serial = 0;
        std::string line;
    };

    bool Run(const std::vector<std::string> *argv, const char *commandLine, bool async, int timeLimitMs);
    // From the worker: queues the delivery and wakes the GUI thread.
    void Post(Delivery delivery);
    // On the GUI thread: hands over what is queued, one at a time and in order.
    void DrainDeliveries();

    std::unique_ptr<TamAppRunnerThreadWrapper> worker_;
    std::function<void(const std::string &)> message_;
    std::string currentLine_;
    uint64_t finishedSerial_ = 0;
    QEventLoop *waitLoop_ = nullptr;
    std::mutex deliveriesLock_;
    std::deque<Delivery> deliveries_;
    int wakeFd_ = -1;
    std::unique_ptr<QSocketNotifier> wakeNotifier_;
};
