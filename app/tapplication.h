// The programs' Qt application. An exception thrown by an event or timer handler never travels into
// Qt's event loop: it is caught where the event is delivered, its message is shown, and the program
// goes on. GUI thread only.
#pragma once

#include <QApplication>

class NyMessageBoxes;

class TApplication : public QApplication {
  public:
    TApplication(int &argc, char **argv);

    // Where exception messages are shown; not owned. Without one, a message box.
    void SetMessageBoxes(NyMessageBoxes *messages) { messages_ = messages; }
    bool notify(QObject *receiver, QEvent *event) override;
    // Shows an exception's message (a general one for an empty text); while one is on screen, or
    // without an application, further ones go to standard error.
    void ShowException(const char *what);

  private:
    NyMessageBoxes *messages_ = nullptr;
    bool showing_ = false;
};
