// The self-pipe of the signal exit; see signalexit.h for the why.
#include "app/signalexit.h"

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

int pipeFds[2] = {-1, -1};

// Only async-signal-safe calls here.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(pipeFds[1], &byte, 1);
}

void SetHandler(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

} // namespace

NySignalExit::NySignalExit(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    if (pipeFds[0] >= 0 || pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipeFds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Drain(); });
    SetHandler(SIGTERM, OnSignal);
    SetHandler(SIGINT, OnSignal);
}

NySignalExit::~NySignalExit() {
    if (!notifier_)
        return;
    SetHandler(SIGTERM, SIG_DFL);
    SetHandler(SIGINT, SIG_DFL);
    notifier_.reset();
    close(pipeFds[0]);
    close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void NySignalExit::Drain() {
    char buffer[64];
    bool signalled = false;
    while (read(pipeFds[0], buffer, sizeof buffer) > 0)
        signalled = true;
    if (signalled && onSignal_)
        onSignal_();
}
