// SIGTERM and SIGINT end the program like the end of a session: at once and without saving anything.
// The signal handler only writes a byte into a pipe; a socket notifier on the pipe's other end brings
// the request to the GUI thread, where the callback runs inside Qt's event loop. One instance at a time;
// the default handlers come back when it is destroyed.
// A signal must end the program in every state, also while a message box or a modal dialog runs
// its own event loop (a start-up warning nobody is there to answer would otherwise hold the
// program for ever): every modal window is closed after the callback, and message boxes asked for
// afterwards are not shown.
#pragma once

#include <functional>
#include <memory>

#include <QObject>

class QSocketNotifier;

class NySignalExit : public QObject {
  public:
    explicit NySignalExit(std::function<void()> onSignal);
    ~NySignalExit() override;
    NySignalExit(const NySignalExit &) = delete;
    NySignalExit &operator=(const NySignalExit &) = delete;

    // False when the pipe could not be made; the signals then keep their default action.
    bool IsActive() const { return notifier_ != nullptr; }

    // True once SIGTERM or SIGINT has arrived, until this object is destroyed.
    static bool Received();

  private:
    void Drain();

    std::function<void()> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
