// The program entry; see programentry.h. Exceptions never travel through Qt's event loop: the
// application catches them where events are delivered, shows the message and goes on; one that
// reaches the entry itself is shown and ends the program.
#include "app/programentry.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>

#include "app/displaycheck.h"
#include "app/kioskmodecode.h"
#include "app/mainformunit.h"
#include "app/signalexit.h"
#include "app/tapplication.h"
#include "app/windowsystem_x11.h"
#include "foundation/tamapprunner.h"
#include "options/optionsform.h"
#include "options/quickawayform.h"
#include "platform/fontcheck.h"
#include "platform/programfile.h"

namespace {

// The exit code of a start that could not run; 0 otherwise, also for a start the user abandoned.
constexpr int kExitCouldNotRun = 1;

// Why the program cannot run, on one line of standard error beside its message box, so that a start
// from a terminal or a script shows it too.
void SayCouldNotRun(const NyBranding &branding, std::string why) {
    for (char &c : why)
        if (c == '\n' || c == '\r')
            c = ' ';
    std::fprintf(stderr, "%s: %s\n", branding.title, why.c_str());
}

// An exception that reaches the entry itself: shown by the application when there is one.
void ShowFatal(const NyBranding &branding, TApplication *app, const char *what) {
    SayCouldNotRun(branding, what && *what ? what : "An unexpected error occurred.");
    if (app)
        app->ShowException(what);
}

int Run(const NyBranding &branding, std::vector<std::string> args) {
    NyX11WindowSystem windows;
    NyQtMessageBoxes messages;
    std::unique_ptr<TOptionsForm> options; // outlives the main form, which reads it to the end
    // Armed before the main form exists: its constructor may already show a message box.
    TMainForm *running = nullptr;
    NySignalExit signalExit([&running] {
        if (running)
            running->EndWithoutSaving();
    });
    TMainForm form(branding, {programfile::ExecutablePath(), std::move(args)}, windows, messages);
    running = &form;
    // Posted: a quit asked for while no event loop runs would otherwise be lost.
    form.SetQuitHandler(
        [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); });
    if (!form.StartFailure().empty()) {
        SayCouldNotRun(branding, form.StartFailure());
        return kExitCouldNotRun;
    }
    if (form.IsExitRequested() || NySignalExit::Received())
        return 0;
    options = std::make_unique<TOptionsForm>(branding.product);
    form.SetOptionsForm(options.get());
    const int dpi = GetScreenDpi();
    FixFormFontForDpi(&form, dpi);
    FixFormFontForDpi(options.get(), dpi);
    TQuickAwayForm quickaway(*options);
    form.SetQuickAwayForm(&quickaway);
    FixFormFontForDpi(&quickaway, dpi);
    form.StartupAfterFormsCreated();
    // A machine without any usable font would show every text as empty boxes: said once, plainly.
    std::vector<std::string> families;
    for (const NyOptionName label :
         {nyoption::LabelFont1, nyoption::LabelFont2, nyoption::LabelFont3, nyoption::LabelFont4})
        families.push_back(options->LabelFont(label).name);
    NySayWhenNoFont(families);
    if (form.IsExitRequested())
        return 0;

    if (form.IsConfigOnly()) {
        // Only the options dialog, never the main form; closing the dialog ends the program.
        form.OptionsHost().ShowOptions(false);
    } else {
        form.show();
        form.raise();
        form.activateWindow();
    }
    QApplication::exec();
    return 0;
}

} // namespace

int RunProgram(const NyBranding &branding, int argc, char **argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    // Geometry in device pixels, so that cells cover the physical monitors exactly: a desktop's scale
    // factors would make Qt's window geometry logical while the monitors stay in device pixels. The
    // programs the quotes start get the user's values back.
    NyRestoredVariables restored;
    for (const char *name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR",
                             "QT_SCALE_FACTOR_ROUNDING_POLICY", "QT_ENABLE_HIGHDPI_SCALING"}) {
        const char *value = std::getenv(name);
        restored.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        if (std::string_view(name) != "QT_ENABLE_HIGHDPI_SCALING")
            qunsetenv(name);
    }
    SetVariablesRestoredForChildren(std::move(restored));
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING"))
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Qt would end the process with abort() when it cannot reach the X server.
    std::optional<NyX11DisplayProbe> probe;
    if (const std::optional<std::string> display =
            NyX11DisplayToOpen(args, std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"))) {
        probe.emplace(*display);
        if (!probe->Problem().empty()) {
            SayCouldNotRun(branding, probe->Problem());
            return kExitCouldNotRun;
        }
    }
    std::unique_ptr<TApplication> app;
    try {
        app = std::make_unique<TApplication>(argc, argv);
        probe.reset(); // Qt holds its own connection now
        // The program ends when the main form closes, not when its last visible window does.
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication::setApplicationName(branding.title);
        return Run(branding, std::move(args));
    } catch (const std::exception &e) {
        // The locks go first: the message box must not sit under a locked desktop.
        UnInitializeKioskCode();
        ShowFatal(branding, app.get(), e.what());
    } catch (...) {
        UnInitializeKioskCode();
        ShowFatal(branding, app.get(), nullptr);
    }
    return kExitCouldNotRun;
}
