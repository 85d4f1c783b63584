// The program entry; see programentry.h. Exceptions never travel through Qt's event loop: the
// application catches them where events are delivered, shows the message and goes on; one that
// reaches the entry itself is shown and ends the program.
#include "app/programentry.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "app/mainformunit.h"
#include "app/signalexit.h"
#include "app/tapplication.h"
#include "app/windowsystem_x11.h"
#include "options/optionsform.h"
#include "platform/programfile.h"

namespace {

// An exception that reaches the entry itself: shown by the application when there is one.
void ShowFatal(TApplication *app, const char *what) {
    if (app)
        app->ShowException(what);
    else
        std::fprintf(stderr, "%s\n", what && *what ? what : "An unexpected error occurred.");
}

void Run(const NyBranding &branding, std::vector<std::string> args) {
    NyX11WindowSystem windows;
    NyQtMessageBoxes messages;
    std::unique_ptr<TOptionsForm> options; // outlives the main form, which reads it to the end
    TMainForm form(branding, {programfile::ExecutablePath(), std::move(args)}, windows, messages);
    // Posted: a quit asked for while no event loop runs would otherwise be lost.
    form.SetQuitHandler(
        [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); });
    if (form.IsExitRequested())
        return;

    NySignalExit signalExit([&form] { form.EndWithoutSaving(); });
    options = std::make_unique<TOptionsForm>(branding.product);
    form.SetOptionsForm(options.get());
    const int dpi = GetScreenDpi();
    FixFormFontForDpi(&form, dpi);
    FixFormFontForDpi(options.get(), dpi);
    form.StartupAfterFormsCreated();
    // The options dialog is not hosted by the main form yet, so a configuration-only start has
    // nothing to show: it ends at once.
    if (form.IsConfigOnly() && !form.IsExitRequested())
        form.EndWithoutSaving();
    if (form.IsExitRequested())
        return;

    form.show();
    form.raise();
    form.activateWindow();
    QApplication::exec();
}

} // namespace

int RunProgram(const NyBranding &branding, int argc, char **argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    // Geometry in device pixels, so that cells cover the physical monitors exactly.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    std::unique_ptr<TApplication> app;
    try {
        app = std::make_unique<TApplication>(argc, argv);
        // The program ends when the main form closes, not when its last visible window does.
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setApplicationName(branding.title);
        Run(branding, std::move(args));
    } catch (const std::exception &e) {
        ShowFatal(app.get(), e.what());
    } catch (...) {
        ShowFatal(app.get(), nullptr);
    }
    return 0;
}
