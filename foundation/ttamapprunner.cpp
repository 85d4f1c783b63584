// The process runner component and its worker thread; see ttamapprunner.h for the why.
#include "foundation/ttamapprunner.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QTimer>

namespace {

constexpr int kIdleWaitMs = 100;
constexpr int kStopNowTimeoutMs = 100;
constexpr int kAsyncSettleMs = 100;
// How long a run left by a quitting application waits for its worker to report the end of the run.
constexpr int kQuitDrainSteps = 10;
constexpr int kQuitDrainStepMs = 5;
// The clock is read once per this many lines handed on.
constexpr size_t kLinesPerClockRead = 64;

struct WindowStateRow {
    TTAR_WindowState state;
    int32_t raw;
};
constexpr WindowStateRow kWindowStates[] = {
    {ShowWindow_Normal, 1}, {ShowWindow_Minimized, 7},  {ShowWindow_Maximized, 3},
    {ShowWindow_Hidden, 0}, {ShowWindow_Paneled, 9872},
};

struct PriorityRow {
    TTAR_Priority priority;
    uint32_t raw;
};
constexpr PriorityRow kPriorities[] = {
    {ProcessPriority_Normal, 0x20},
    {ProcessPriority_Idle, 0x40},
    {ProcessPriority_High, 0x80},
    {ProcessPriority_Realtime, 0x100},
};

const char kBusyMessage[] = "Not allowed to execute a new thread until current one is stopped.";

} // namespace

int32_t RawWindowShowStateOf(TTAR_WindowState state) {
    for (const WindowStateRow &row : kWindowStates)
        if (row.state == state)
            return row.raw;
    return kWindowStates[0].raw;
}

TTAR_WindowState WindowShowStateOfRaw(int32_t raw) {
    for (const WindowStateRow &row : kWindowStates)
        if (row.raw == raw)
            return row.state;
    return kWindowStates[0].state;
}

uint32_t RawPriorityOf(TTAR_Priority priority) {
    for (const PriorityRow &row : kPriorities)
        if (row.priority == priority)
            return row.raw;
    return kPriorities[0].raw;
}

TTAR_Priority PriorityOfRaw(uint32_t raw) {
    for (const PriorityRow &row : kPriorities)
        if (row.raw == raw)
            return row.priority;
    return kPriorities[0].priority;
}

// ---------------------------------------------------------------------------------------------------------

void TamAppRunnerWrapper::DeliverLine(std::string_view line) {
    worker_.DoProcessLine(line);
}

void TamAppRunnerWrapper::NotifyBegan() {
    worker_.DoProcessBegins();
}

void TamAppRunnerWrapper::NotifyEnded() {
    // The last lines, flushed by the stop, go before the end is reported.
    worker_.HandOverLines();
    worker_.DoProcessExits();
}

void TamAppRunnerWrapper::NotifyTick() {
    worker_.HandOverLines();
    // A worker told to terminate stops polling; the stop that follows ends the run.
    if (worker_.Terminated()) {
        AskToStop(worker_.KillThreadOnExit, kStopNowTimeoutMs);
        running = false;
    }
    if (running)
        worker_.DoTick();
}

void TamAppRunnerWrapper::NotifyError() {
    worker_.DoError();
}

void TamAppRunnerWrapper::WaitForRoom() {
    worker_.WaitForRoom();
}

// ---------------------------------------------------------------------------------------------------------

TamAppRunnerThreadWrapper::TamAppRunnerThreadWrapper(TTamAppRunner &owner)
    : owner_(owner), core(std::make_unique<TamAppRunnerWrapper>(*this)) {}

TamAppRunnerThreadWrapper::~TamAppRunnerThreadWrapper() {
    terminated_ = true;
    { std::lock_guard<std::mutex> guard(busyLock); }
    wake_.notify_all();
    owner_.WakeWorker();
    if (thread_.joinable())
        thread_.join();
    else
        Cleanup();
}

void TamAppRunnerThreadWrapper::Resume() {
    if (!thread_.joinable() && !terminated_)
        thread_ = std::thread([this] { Execute(); });
}

bool TamAppRunnerThreadWrapper::GetBusy() const {
    std::lock_guard<std::mutex> guard(busyLock);
    return busy;
}

void TamAppRunnerThreadWrapper::SetBusy(bool value) {
    std::lock_guard<std::mutex> guard(busyLock);
    busy = value;
}

bool TamAppRunnerThreadWrapper::Start(const std::vector<std::string> *argv, const char *commandLine,
                                      uint64_t *serial) {
    if (terminated_ || !core)
        return false;
    bool alreadyBusy = false;
    {
        std::lock_guard<std::mutex> guard(busyLock);
        alreadyBusy = busy;
        if (!busy) {
            busy = true;
            *serial = ++serial_;
        }
    }
    if (alreadyBusy) {
        // Shown outside the lock: a message box runs an event loop.
        if (owner_.message_)
            owner_.message_(kBusyMessage);
        return false;
    }
    lastResult = argv ? core->LaunchArgs(*argv) : core->LaunchProcess(commandLine);
    if (!lastResult) {
        SetBusy(false);
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(busyLock);
        runPending = true;
    }
    wake_.notify_all();
    return true;
}

void TamAppRunnerThreadWrapper::Execute() {
    for (;;) {
        uint64_t serial = 0;
        {
            std::unique_lock<std::mutex> lock(busyLock);
            wake_.wait_for(lock, std::chrono::milliseconds(kIdleWaitMs),
                           [this] { return runPending || terminated_; });
            if (terminated_ && !runPending)
                break;
            if (!runPending)
                continue;
            runPending = false;
            serial = serial_;
        }
        core->RunUntilExit();
        // What the program left behind in its group is ended with the short time-out: the caller (a screen
        // being built) is waiting for this marker.
        core->StopProcess(true, kStopNowTimeoutMs);
        SetBusy(false);
        // After every line of the run: the marker that it is over.
        TamAppRunnerLines marker;
        marker.finished = true;
        marker.serial = serial;
        owner_.Queue(std::move(marker));
    }
    Cleanup();
    SetBusy(false);
}

void TamAppRunnerThreadWrapper::StopCore() {
    const bool kill = KillThreadOnExit;
    core->AskToStop(kill, kStopNowTimeoutMs);
    core->StopProcess(kill, kStopNowTimeoutMs);
}

void TamAppRunnerThreadWrapper::Cleanup() {
    if (!core)
        return;
    // A run still going when the component goes ends with it, as any other run does (or is let go
    // without KillThreadOnExit).
    StopCore();
    core.reset();
}

void TamAppRunnerThreadWrapper::WaitForRoom() {
    owner_.WaitForRoom(*core, terminated_);
}

void TamAppRunnerThreadWrapper::HandOverLines() {
    if (pendingLines_.ends.empty())
        return;
    owner_.Queue(std::move(pendingLines_));
    pendingLines_ = {};
}

void TamAppRunnerThreadWrapper::DoTick() {
    if (OnTick)
        OnTick(this);
}

void TamAppRunnerThreadWrapper::DoProcessLine(std::string_view line) {
    if (terminated_)
        return;
    pendingLines_.bytes.append(line);
    pendingLines_.ends.push_back(pendingLines_.bytes.size());
}

void TamAppRunnerThreadWrapper::DoProcessBegins() {
    if (OnProcessBegins)
        OnProcessBegins(this);
}

void TamAppRunnerThreadWrapper::DoProcessExits() {
    if (OnProcessExits)
        OnProcessExits(this);
}

void TamAppRunnerThreadWrapper::DoError() {
    if (OnError)
        OnError(this);
}

// ---------------------------------------------------------------------------------------------------------

TTamAppRunner::TTamAppRunner(QObject *owner) : QObject(owner) {
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ >= 0) {
        wakeNotifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
        QObject::connect(wakeNotifier_.get(), &QSocketNotifier::activated, this,
                         [this] { DrainDeliveries(); });
    }
    EnsureWorker();
}

TTamAppRunner::~TTamAppRunner() {
    // The worker ends before the queue and the wake-up: nothing is posted after this, and what is
    // still queued goes with this object.
    worker_.reset();
    wakeNotifier_.reset();
    if (wakeFd_ >= 0)
        close(wakeFd_);
}

void TTamAppRunner::WakeGuiThread() {
    const uint64_t one = 1;
    if (wakeFd_ >= 0)
        (void)!write(wakeFd_, &one, sizeof one);
    else // no eventfd to be had: Qt's own queue wakes the GUI thread
        QMetaObject::invokeMethod(
            this, [this] { DrainDeliveries(); }, Qt::QueuedConnection);
}

void TTamAppRunner::Queue(TamAppRunnerLines &&lines) {
    {
        std::lock_guard<std::mutex> guard(deliveriesLock_);
        queuedLines_ += lines.ends.size();
        queuedBytes_ += lines.bytes.size();
        queue_.push_back(std::move(lines));
    }
    WakeGuiThread();
}

void TTamAppRunner::WaitForRoom(const TamAppRunner &core, const std::atomic<bool> &terminated) {
    std::unique_lock<std::mutex> lock(deliveriesLock_);
    room_.wait(lock, [&] {
        return (queuedLines_ < kMaxQueuedLines && queuedBytes_ < kMaxQueuedBytes) || core.StopRequested() ||
               terminated;
    });
}

void TTamAppRunner::WakeWorker() {
    { std::lock_guard<std::mutex> guard(deliveriesLock_); }
    room_.notify_all();
}

void TTamAppRunner::DrainDeliveries() {
    uint64_t count = 0;
    if (wakeFd_ >= 0)
        (void)!read(wakeFd_, &count, sizeof count);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeliveryTurnMs);
    size_t lines = 0;
    size_t bytes = 0;
    bool more = false;
    // Members, not locals, hold the place: a handler may run an event loop that hands on further lines,
    // and the order stays.
    for (;;) {
        if (inboxNext_ < inbox_.ends.size()) {
            if (lines > 0 && lines % kLinesPerClockRead == 0 && std::chrono::steady_clock::now() >= until) {
                more = true;
                break;
            }
            const size_t start = inboxNext_ == 0 ? 0 : inbox_.ends[inboxNext_ - 1];
            const size_t end = inbox_.ends[inboxNext_];
            ++inboxNext_;
            currentLine_.assign(inbox_.bytes, start, end - start);
            ++lines;
            bytes += end - start;
            if (worker_ && worker_->OnProcessLine)
                worker_->OnProcessLine(worker_.get());
            continue;
        }
        TamAppRunnerLines next;
        {
            std::lock_guard<std::mutex> guard(deliveriesLock_);
            if (queue_.empty())
                break;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        if (next.finished) {
            if (next.serial > finishedSerial_)
                finishedSerial_ = next.serial;
            if (waitLoop_)
                waitLoop_->exit(1);
            continue;
        }
        inbox_ = std::move(next);
        inboxNext_ = 0;
    }
    if (inboxNext_ >= inbox_.ends.size()) {
        inbox_ = {};
        inboxNext_ = 0;
    }
    if (lines > 0) {
        {
            std::lock_guard<std::mutex> guard(deliveriesLock_);
            queuedLines_ -= std::min(queuedLines_, lines);
            queuedBytes_ -= std::min(queuedBytes_, bytes);
        }
        room_.notify_all();
    }
    // The rest in a later turn, after the events that came meanwhile.
    if (more)
        WakeGuiThread();
}

void TTamAppRunner::EnsureWorker() {
    if (!worker_)
        worker_ = std::make_unique<TamAppRunnerThreadWrapper>(*this);
}

bool TTamAppRunner::RunApp(const char *commandLine, bool async) {
    return Run(nullptr, commandLine, async, 0);
}

bool TTamAppRunner::RunArgs(const std::vector<std::string> &argv, bool async, int timeLimitMs) {
    return Run(&argv, nullptr, async, timeLimitMs);
}

bool TTamAppRunner::Run(const std::vector<std::string> *argv, const char *commandLine, bool async,
                        int timeLimitMs) {
    EnsureWorker();
    uint64_t serial = 0;
    if (!worker_->Start(argv, commandLine, &serial))
        return false;
    worker_->Resume();
    if (async) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kAsyncSettleMs));
        return true;
    }

    // The loop ends with the marker of this run; meanwhile the GUI thread handles its events.
    QEventLoop loop;
    QEventLoop *outer = waitLoop_;
    waitLoop_ = &loop;
    QTimer limit;
    if (timeLimitMs > 0) {
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, this, [this] { StopRunningApp(); });
        limit.start(timeLimitMs);
    }
    while (finishedSerial_ < serial) {
        if (loop.exec() == 1)
            continue;
        // Left early: the application is quitting, and no event loop runs again until it has. The
        // child is stopped now, and what has come of its lines is taken here; the worker is not
        // waited for beyond a few milliseconds.
        StopRunningApp();
        for (int i = 0; i < kQuitDrainSteps && finishedSerial_ < serial; ++i) {
            DrainDeliveries();
            if (finishedSerial_ < serial)
                std::this_thread::sleep_for(std::chrono::milliseconds(kQuitDrainStepMs));
        }
        break;
    }
    waitLoop_ = outer;
    return true;
}

bool TTamAppRunner::StopRunningApp() {
    EnsureWorker();
    const bool kill = worker_->KillThreadOnExit;
    worker_->Resume();
    // The request before any lock, and a worker waiting for room sees it at once.
    worker_->Core().AskToStop(kill, kStopNowTimeoutMs);
    WakeWorker();
    return worker_->Core().RequestStop(kill, kStopNowTimeoutMs);
}

std::string TTamAppRunner::GetAppName() const {
    return worker_->Core().AppName;
}
void TTamAppRunner::SetAppName(const std::string &value) {
    worker_->Core().AppName = value;
    worker_->Core().UseShortAppName();
}
std::string TTamAppRunner::GetComlineArgs() const {
    return worker_->Core().ComlineArgs;
}
void TTamAppRunner::SetComlineArgs(const std::string &value) {
    worker_->Core().ComlineArgs = value;
}
std::string TTamAppRunner::GetEnvironmentStrings() const {
    return worker_->Core().EnvironmentStrings;
}
void TTamAppRunner::SetEnvironmentStrings(const std::string &value) {
    worker_->Core().EnvironmentStrings = value;
}
std::string TTamAppRunner::GetCurrentDir() const {
    return worker_->Core().CurrentDir;
}
void TTamAppRunner::SetCurrentDir(const std::string &value) {
    worker_->Core().CurrentDir = value;
}
bool TTamAppRunner::GetRedirectStdio() const {
    return worker_->Core().RedirectStdio;
}
void TTamAppRunner::SetRedirectStdio(bool value) {
    worker_->Core().RedirectStdio = value;
}
TTAR_WindowState TTamAppRunner::GetWindowShowState() const {
    return WindowShowStateOfRaw(worker_->Core().showWindow);
}
void TTamAppRunner::SetWindowShowState(TTAR_WindowState value) {
    worker_->Core().showWindow = RawWindowShowStateOf(value);
}
void TTamAppRunner::SetRawWindowShowState(int32_t value) {
    worker_->Core().showWindow = value;
}
TTAR_Priority TTamAppRunner::GetPriority() const {
    return PriorityOfRaw(worker_->Core().GetPriority());
}
void TTamAppRunner::SetPriority(TTAR_Priority value) {
    worker_->Core().SetPriority(RawPriorityOf(value));
}
void TTamAppRunner::SetRawPriority(uint32_t value) {
    worker_->Core().SetPriority(value);
}
int32_t TTamAppRunner::GetSleepTime() const {
    return worker_->Core().SleepTime;
}
void TTamAppRunner::SetSleepTime(int32_t value) {
    worker_->Core().SleepTime = value;
}
bool TTamAppRunner::GetKillThreadOnExit() const {
    return worker_->KillThreadOnExit;
}
void TTamAppRunner::SetKillThreadOnExit(bool value) {
    worker_->KillThreadOnExit = value;
}

double TTamAppRunner::roRunningTime() const {
    const int64_t start = worker_->Core().startTime;
    return start == 0 ? 0.0 : static_cast<double>(static_cast<int64_t>(std::time(nullptr)) - start);
}

double TTamAppRunner::roTimeSinceLastOutput() const {
    const int64_t last = worker_->Core().lastOutputTime;
    return last == 0 ? 0.0 : static_cast<double>(static_cast<int64_t>(std::time(nullptr)) - last);
}

bool TTamAppRunner::roIsRunning() const {
    return worker_ && worker_->GetBusy();
}

std::string TTamAppRunner::roErrorStrings() {
    return worker_->Core().TakeErrorText();
}

bool TTamAppRunner::roAnyErrors() const {
    return worker_->Core().HasErrorText();
}

uint32_t TTamAppRunner::roExitCode() const {
    return worker_->Core().exitCode;
}

uint32_t TTamAppRunner::roProcessId() const {
    return worker_->Core().windowPid;
}

void TTamAppRunner::SetOnTick(TTamNotifyEvent handler) {
    worker_->OnTick = std::move(handler);
}
void TTamAppRunner::SetOnProcessLine(TTamNotifyEvent handler) {
    worker_->OnProcessLine = std::move(handler);
}
void TTamAppRunner::SetOnProcessBegins(TTamNotifyEvent handler) {
    worker_->OnProcessBegins = std::move(handler);
}
void TTamAppRunner::SetOnProcessExits(TTamNotifyEvent handler) {
    worker_->OnProcessExits = std::move(handler);
}
void TTamAppRunner::SetOnError(TTamNotifyEvent handler) {
    worker_->OnError = std::move(handler);
}
