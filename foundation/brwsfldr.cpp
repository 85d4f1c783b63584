#include "foundation/brwsfldr.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

namespace {

// The folder dialog refuses a selection the caller does not allow, whichever way it is confirmed
// (button, Enter in the edit box, double click).
class FolderDialog : public QFileDialog {
  public:
    FolderDialog(QWidget *parent, TMyBrowseForFolder &owner) : QFileDialog(parent), owner_(owner) {}

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (chosen.isEmpty() || !owner_.DoSelChanged(chosen.front().toStdString()))
            return;
        QFileDialog::accept();
    }

  private:
    TMyBrowseForFolder &owner_;
};

QPushButton *AcceptButton(QFileDialog *dialog) {
    auto *box = dialog->findChild<QDialogButtonBox *>();
    if (!box)
        return nullptr;
    for (QAbstractButton *button : box->buttons())
        if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
            return qobject_cast<QPushButton *>(button);
    return nullptr;
}

} // namespace

TMyBrowseForFolder::TMyBrowseForFolder(QObject *parent) : QObject(parent) {}

void TMyBrowseForFolder::SelChanged(const std::string &, bool &) {}

void TMyBrowseForFolder::SetPosition(int &, int &, int, int) {}

bool TMyBrowseForFolder::DoSelChanged(const std::string &path) {
    bool enableOk = !path.empty() && QFileInfo(QString::fromStdString(path)).isDir();
    if (OnSelChanged)
        OnSelChanged(this, path, enableOk);
    SelChanged(path, enableOk);
    return enableOk;
}

void TMyBrowseForFolder::DoSetPosition(QFileDialog *dialog) {
    const QRect frame = dialog->frameGeometry();
    int left = frame.left();
    int top = frame.top();
    if (OnSetPosition)
        OnSetPosition(this, left, top, frame.width(), frame.height());
    SetPosition(left, top, frame.width(), frame.height());
    if (left != frame.left() || top != frame.top())
        dialog->move(left, top);
}

bool TMyBrowseForFolder::Execute() {
    // Owned by the window it is shown over, so that it stacks above it; one that stays on top (the
    // full-screen form, the options dialog over it) passes that on.
    QWidget *owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    FolderDialog dialog(owner, *this);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!Title.empty())
        dialog.setWindowTitle(QString::fromStdString(Title));
    if (owner && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);

    // The tree starts at the root of the file system; the initial folder is selected in it.
    const QFileInfo start(QString::fromStdString(Path));
    if (!Path.empty() && start.isDir()) {
        QDir parent(start.absoluteFilePath());
        if (parent.cdUp()) {
            dialog.setDirectory(parent);
            dialog.selectFile(start.absoluteFilePath());
        } else {
            dialog.setDirectory(start.absoluteFilePath());
        }
    } else if (!Path.empty() && start.absoluteDir().exists()) {
        dialog.setDirectory(start.absoluteDir());
    }

    connect(&dialog, &QFileDialog::currentChanged, &dialog, [this, &dialog](const QString &path) {
        const bool enable = DoSelChanged(path.toStdString());
        if (QPushButton *ok = AcceptButton(&dialog))
            ok->setEnabled(enable);
    });
    QTimer::singleShot(0, &dialog, [this, &dialog] { DoSetPosition(&dialog); });

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    Path = chosen.front().toStdString();
    return true;
}
