// The programs' Qt application; see tapplication.h for the why.
#include "app/tapplication.h"

#include <cstdio>
#include <exception>

#include <QMessageBox>

#include "app/windowsystem.h"

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ShowException(e.what());
    } catch (...) {
        ShowException(nullptr);
    }
    return false;
}

void TApplication::ShowException(const char *what) {
    const std::string text = what && *what ? what : "An unexpected error occurred.";
    if (showing_) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return;
    }
    showing_ = true;
    if (messages_)
        messages_->ShowMessage(text);
    else
        QMessageBox::critical(activeWindow(), applicationDisplayName(), QString::fromStdString(text));
    showing_ = false;
}
