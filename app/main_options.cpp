// Hosting the options dialog; see main_options.h for the why.
#include "app/main_options.h"

#include <vector>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "options/bookspage.h"

TMainOptions::TMainOptions(NyLifecycle &life, const NyRunMode &mode, const NyFolders &folders,
                           NyOptionsHost &host)
    : life_(life), mode_(mode), folders_(folders), host_(host) {}

TMainOptions::~TMainOptions() {
    if (hosted_)
        hosted_->SetHost(nullptr);
}

void TMainOptions::ShowOptions(bool modal) {
    TOptionsForm *dialog = host_.OptionsForm();
    if (!dialog || life_.exitrequested)
        return;
    if (life_.optionsshowing || dialog->isVisible()) {
        dialog->raise();
        dialog->activateWindow();
        return;
    }
    dialog->SetHost(this);
    hosted_ = dialog;
    if (mode_.previewparent != 0) {
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        dialog->SetDialogFrameStyle(false);
    } else if (!mode_.configonly) {
        // Over a stay-on-top form the dialog must stay on top too, or the form would cover it.
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, host_.IsStayOnTop());
        dialog->SetDialogFrameStyle(true);
    }
    if (!mode_.configonly) {
        // Owned by the main form, so that it stacks above it, and centred on the screen.
        QWidget *main = host_.MainWidget();
        dialog->winId();
        if (main && mode_.previewparent == 0 && main->windowHandle() && dialog->windowHandle())
            dialog->windowHandle()->setTransientParent(main->windowHandle());
        // At the width it will show with, so that it is centred as shown.
        dialog->FitWidestPage();
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = dialog->frameGeometry();
            frame.moveCenter(screen->geometry().center());
            dialog->move(frame.topLeft());
        }
    }
    PrepareScreenForOptions();
    life_.optionsshowing = true;
    const NyRect desktop = host_.VirtualDesktop();
    dialog->ShowDesktopExtent(desktop.Width(), desktop.Height());
    opened_ = TakeSnapshot(*dialog);
    if (modal) {
        dialog->ShowModalDialog();
    } else {
        dialog->ShowModelessDialog();
    }
}

void TMainOptions::PrepareScreenForOptions() {
    host_.SetCursorVisible(true);
}

void TMainOptions::OptionsClosed(bool accepted) {
    life_.optionsshowing = false;
    if (accepted)
        ApplyAcceptedOptions(true);
    else
        RevertOptions();
    if (mode_.configonly || life_.exitrequested || exitpending_) {
        exitpending_ = false;
        host_.RequestExit();
        return;
    }
    host_.CheckParentWindowGone(false);
    if (!life_.exitrequested)
        RestoreMainScreen();
}

void TMainOptions::ApplyAcceptedOptions(bool save) {
    if (save) {
        life_.settingsdirty = true;
        host_.SaveSettings();
    }
    host_.ApplyOptions();
}

void TMainOptions::RevertOptions() {
    TOptionsForm *dialog = host_.OptionsForm();
    if (!dialog)
        return;
    // The dirty flag stays as it is: what was changed before the dialog opened still needs saving.
    RestoreSnapshot(*dialog, opened_);
    if (TBooksPage *books = dialog->BooksPage()) {
        books->ApplyDisabledBooks();
        // The rescan command refills the list as well, so its check marks show the restored books.
        books->RescanBookDirectoryItemClick();
    }
    dialog->SetImageDirsChanged(true);
    host_.ApplyOptions();
}

void TMainOptions::RestoreMainScreen() {
    if (QWidget *main = host_.MainWidget(); main && !main->isVisible())
        main->show();
    host_.SetCursorVisible(false);
    if (life_.startedontop)
        host_.RestoreTopMostWindows();
    if (!mode_.windowed && !mode_.previewmode)
        host_.FitToVirtualDesktop();
    host_.ResetWakeupArming();
    if (QWidget *main = host_.MainWidget()) {
        main->activateWindow();
        main->setFocus();
    }
}

void TMainOptions::KeepDialogOnTop() {
    TOptionsForm *dialog = host_.OptionsForm();
    if (dialog && dialog->isVisible())
        dialog->raise();
    // A window opened over the dialog or the form (the font chooser and its colours, the folder dialog,
    // a message such as a failed save's) is modal: left below them it could be neither seen nor
    // answered. Raised lowest first, up to the dialog.
    std::vector<QWidget *> above;
    for (QWidget *window = QApplication::activeModalWidget(); window && window != dialog;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr)
        above.push_back(window);
    for (auto it = above.rbegin(); it != above.rend(); ++it)
        if ((*it)->isVisible())
            (*it)->raise();
}

void TMainOptions::RequestExit() {
    TOptionsForm *dialog = host_.OptionsForm();
    if (dialog && dialog->isVisible()) {
        // Cancelled first, so that what is saved at the exit is what was saved or applied before.
        exitpending_ = true;
        dialog->done(QDialog::Rejected);
        return;
    }
    host_.RequestExit();
}

void TMainOptions::HideMainForm() {
    if (QWidget *main = host_.MainWidget())
        main->hide();
}

std::string TMainOptions::HelpFile() const {
    return folders_.appdir + folders_.programname + ".chm";
}

void TMainOptions::ShowHelp() {
    host_.OpenDocument(HelpFile());
}
