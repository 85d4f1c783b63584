// The self-pipe of the signal exit; see signalexit.h for the why.
#include "app/signalexit.h"

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QWidget>

#include "platform/processending.h"

namespace {

int pipeFds[2] = {-1, -1};

// Modal windows nest event loops; each must be left for the program's own loop to end. A window
// that refuses to close is left alone rather than looped on.
void CloseModalWindows() {
    for (int guard = 0; guard < 32; ++guard) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
    }
}

// Only async-signal-safe calls here. The byte goes first: a wait that sees the flag and gives up
// finds the pipe readable, so the request is carried out before anything else is shown.
void OnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(pipeFds[1], &byte, 1);
    MarkProcessEnding(); // waits on the GUI thread give up, so the pipe is read at once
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
    // What a signal started has ended with this object (in the program, with the event loop).
    gNyProcessEnding = false;
    close(pipeFds[0]);
    close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void NySignalExit::Drain() {
    char buffer[64];
    bool signalled = false;
    while (read(pipeFds[0], buffer, sizeof buffer) > 0)
        signalled = true;
    if (!signalled)
        return;
    if (onSignal_)
        onSignal_();
    CloseModalWindows();
}

bool NySignalExit::Received() {
    return IsProcessEnding();
}
