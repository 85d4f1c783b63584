#include "tests/support/qtstateguard.h"

#include <QApplication>
#include <QCursor>
#include <QFont>
#include <QLocale>
#include <QWidget>

#include "tests/support/stateguard.h"

namespace testsupport {

void GuardQtApplicationState() {
    GuardState("Qt's application-wide settings", [] {
        std::string text = "name " + QCoreApplication::applicationName().toStdString() + "\n";
        text += "organisation " + QCoreApplication::organizationName().toStdString() + "\n";
        text += "locale " + QLocale().name().toStdString() + "\n";
        text += std::string("quit on last window closed ") +
                (QGuiApplication::quitOnLastWindowClosed() ? "yes" : "no") + "\n";
        text += "font " + QApplication::font().toString().toStdString() + "\n";
        text += std::string("override cursor ") + (QGuiApplication::overrideCursor() ? "set" : "none") + "\n";
        return text;
    });
    // A window a test leaves open takes part in the next test's focus and activation.
    GuardState("the open windows", [] {
        std::string text;
        for (const QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible())
                text += std::string(window->metaObject()->className()) + " \"" +
                        window->windowTitle().toStdString() + "\"\n";
        return text;
    });
}

} // namespace testsupport
