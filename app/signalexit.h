// SIGTERM and SIGINT end the program like the end of a session: at once and without saving anything.
// The signal handler only writes a byte into a pipe; a socket notifier on the pipe's other end brings
// the request to the GUI thread, where the callback runs inside Qt's event loop. One instance at a time;
// the default handlers come back when it is destroyed.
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

  private:
    void Drain();

    std::function<void()> onSignal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
