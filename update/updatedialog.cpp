// Result dialog, message box and the responsive wait; see updatedialog.h for the why.
#include "update/updatedialog.h"

#include <atomic>
#include <thread>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "foundation/nyutils_mini.h"
#include "foundation/tamapprunner.h"
#include "update/webdownload.h"

namespace {

QPlainTextEdit *ReadOnlyText(const std::string &text, const char *name, QWidget *parent) {
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setPlainText(UpdateTextForDisplay(text));
    return edit;
}

} // namespace

bool OpenWebPage(const std::string &url, std::string *error) {
    if (!IsWebAddress(url)) {
        if (error)
            *error = "Only web pages (http and https) are opened; this address is not one: " + url;
        return false;
    }
    std::string reason;
    if (StartDetachedProgram({"xdg-open", url}, false, &reason))
        return true;
    if (error)
        *error = "Could not start xdg-open: " + reason;
    return false;
}

QString UpdateTextForDisplay(const std::string &text) {
    const std::string decoded = DecodeTextFileBytes(text);
    std::string out;
    out.reserve(decoded.size());
    for (size_t i = 0; i < decoded.size(); ++i) {
        if (decoded[i] != '\r') {
            out += decoded[i];
            continue;
        }
        size_t j = i;
        while (j < decoded.size() && decoded[j] == '\r')
            ++j;
        // A run of CRs before an LF is one line end; a lone CR is one too.
        if (j < decoded.size() && decoded[j] == '\n') {
            i = j - 1;
        } else {
            out += '\n';
        }
    }
    return QString::fromStdString(out);
}

NyUpdateResultDialog::NyUpdateResultDialog(const std::string &webPage, const std::string &updaterPage,
                                           const std::string &title, const std::string &message,
                                           const std::string &whatsNew, PageOpener opener, QWidget *owner)
    : QDialog(owner), opener_(std::move(opener)) {
    setWindowTitle(QString::fromStdString(title));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    QPlainTextEdit *messageText = ReadOnlyText(message, "message", this);
    messageText->setMaximumHeight(messageText->fontMetrics().lineSpacing() * 6);
    layout->addWidget(messageText);
    auto *label = new QLabel(QStringLiteral("WHAT'S NEW:"), this);
    label->setObjectName("whatsNewLabel");
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    layout->addWidget(ReadOnlyText(whatsNew, "whatsNew", this), 1);

    auto *buttons = new QHBoxLayout;
    auto *webButton = new QPushButton(QStringLiteral("Visit the Program's Web Page"), this);
    webButton->setObjectName("webPageButton");
    webButton->setVisible(!webPage.empty());
    auto *updaterButton = new QPushButton(QStringLiteral("About the Kardon Updater"), this);
    updaterButton->setObjectName("updaterPageButton");
    updaterButton->setVisible(!updaterPage.empty());
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName("okButton");
    ok->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName("closeButton");
    buttons->addWidget(webButton);
    buttons->addWidget(updaterButton);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(webButton, &QPushButton::clicked, this, [this, webPage] { opener_(webPage); });
    connect(updaterButton, &QPushButton::clicked, this, [this, updaterPage] { opener_(updaterPage); });
    connect(ok, &QPushButton::clicked, this, [this] { done(kUpdateDialogOk); });
    connect(close, &QPushButton::clicked, this, [this] { done(kUpdateDialogClose); });
    resize(560, 420);
}

void NyUpdateResultDialog::reject() {}

void NyUpdateResultDialog::closeEvent(QCloseEvent *event) {
    event->ignore();
}

bool NyQtUpdateUi::RunWhileResponsive(const std::function<void()> &work,
                                      const std::function<void()> &cancel) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return true;
    }
    const bool widgets = qobject_cast<QApplication *>(app) != nullptr;
    if (widgets)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::thread worker([&] {
        work();
        done = true;
        // Delivered inside loop.exec() below, however early it is posted.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    const bool finished = done;
    if (!finished)
        cancel(); // the application is quitting: the worker gives up its download at once
    worker.join();
    if (widgets)
        QApplication::restoreOverrideCursor();
    return finished;
}

QWidget *NyQtUpdateUi::Owner() const {
    QWidget *modal = QApplication::activeModalWidget();
    return modal ? modal : parent_;
}

void NyQtUpdateUi::OpenPage(const std::string &url) const {
    std::string error;
    if (!OpenWebPage(url, &error))
        ShowPlainBox(QMessageBox::Warning, "Update Check", error);
}

void NyQtUpdateUi::ShowPlainBox(int icon, const std::string &title, const std::string &text) const {
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), QString::fromStdString(title),
                    UpdateTextForDisplay(text), QMessageBox::Ok, Owner());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void NyQtUpdateUi::ShowInformation(const std::string &title, const std::string &text) {
    ShowPlainBox(QMessageBox::Information, title, text);
}

void NyQtUpdateUi::ShowResultDialog(const std::string &webPage, const std::string &updaterPage,
                                    const std::string &title, const std::string &message,
                                    const std::string &whatsNew) {
    NyUpdateResultDialog dialog(
        webPage, updaterPage, title, message, whatsNew, [this](const std::string &url) { OpenPage(url); },
        Owner());
    dialog.exec();
}
