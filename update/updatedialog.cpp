// Result dialog, message box and the responsive wait; see updatedialog.h for the why.
#include "update/updatedialog.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/nyutils_mini.h"
#include "foundation/tamapprunner.h"
#include "platform/processending.h"
#include "update/webdownload.h"

namespace {

// How often the wait for the network looks whether the work is done or the program is ending.
constexpr int kWorkLookMs = 10;
// How long a cancelled worker is waited for before it is left to end on its own.
constexpr int kCancelledWorkWaitMs = 200;

QPlainTextEdit *ReadOnlyText(const std::string &text, size_t maxBytes, const char *name, QWidget *parent) {
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setPlainText(UpdateTextForDisplay(text, maxBytes));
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

QString UpdateTextForDisplay(const std::string &text, size_t maxBytes) {
    size_t shown = std::min(text.size(), maxBytes);
    // Not inside a UTF-8 sequence: a text cut there would no longer read as UTF-8.
    while (shown > 0 && shown < text.size() && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80)
        --shown;
    const std::string decoded = DecodeTextFileBytes(shown < text.size() ? text.substr(0, shown) : text);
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
    if (shown < text.size())
        out += out.empty() || out.back() == '\n' ? "[...]" : "\n[...]";
    return QString::fromStdString(out);
}

NyUpdateResultDialog::NyUpdateResultDialog(const std::string &webPage, const std::string &updaterPage,
                                           const std::string &title, const std::string &message,
                                           const std::string &whatsNew, PageOpener opener, QWidget *owner)
    : QDialog(owner), opener_(std::move(opener)) {
    setWindowTitle(QString::fromStdString(title));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    QPlainTextEdit *messageText = ReadOnlyText(message, kShownMessageMaxBytes, "message", this);
    messageText->setMaximumHeight(messageText->fontMetrics().lineSpacing() * 6);
    layout->addWidget(messageText);
    auto *label = new QLabel(QStringLiteral("WHAT'S NEW:"), this);
    label->setObjectName("whatsNewLabel");
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    layout->addWidget(ReadOnlyText(whatsNew, kShownWhatsNewMaxBytes, "whatsNew", this), 1);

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

void NyUpdateResultDialog::reject() {
    done(kUpdateDialogCancel);
}

bool NyQtUpdateUi::RunWhileResponsive(const std::function<void()> &work,
                                      const std::function<void()> &cancel) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return true;
    }
    // Shared with the worker, which may outlive this call: nothing of this frame is handed to it.
    struct Shared {
        std::function<void()> work;
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        bool Done() {
            std::lock_guard<std::mutex> lock(mutex);
            return done;
        }
    };
    auto shared = std::make_shared<Shared>();
    shared->work = work;
    const bool widgets = qobject_cast<QApplication *>(app) != nullptr;
    if (widgets)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    std::thread worker([shared] {
        shared->work();
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->done = true;
        }
        shared->finished.notify_all();
    });
    // The wait ends when the work is done, when a signal ends the program (it only sets a flag: the
    // quit it leads to does nothing before the program's own event loop runs), or when the
    // application quits, which ends every event loop. The worker posts nothing into this frame.
    QEventLoop loop;
    QTimer look;
    look.setInterval(kWorkLookMs);
    QObject::connect(&look, &QTimer::timeout, &loop, [&loop, &shared] {
        if (shared->Done() || IsProcessEnding())
            loop.quit();
    });
    look.start();
    if (!IsProcessEnding())
        loop.exec();
    look.stop();
    // Done before the wait ended: otherwise the program is ending and nothing more is shown.
    const bool finished = shared->Done();
    bool done = finished;
    if (!done) {
        cancel(); // the worker gives up its download at once
        std::unique_lock<std::mutex> lock(shared->mutex);
        done = shared->finished.wait_for(lock, std::chrono::milliseconds(kCancelledWorkWaitMs),
                                         [&shared] { return shared->done; });
    }
    if (done)
        worker.join();
    else
        worker.detach(); // stuck where a cancel cannot reach it: the program does not wait for it
    if (widgets)
        QApplication::restoreOverrideCursor();
    if (IsProcessEnding()) {
        // The signal's own handling (ending the program) is carried out before the caller goes on.
        QCoreApplication::processEvents();
        return false;
    }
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
    if (IsProcessEnding())
        return;
    ShowPlainBox(QMessageBox::Information, title, text);
}

void NyQtUpdateUi::ShowResultDialog(const std::string &webPage, const std::string &updaterPage,
                                    const std::string &title, const std::string &message,
                                    const std::string &whatsNew) {
    if (IsProcessEnding())
        return;
    NyUpdateResultDialog dialog(
        webPage, updaterPage, title, message, whatsNew, [this](const std::string &url) { OpenPage(url); },
        Owner());
    dialog.exec();
}
