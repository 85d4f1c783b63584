#include "foundation/dropper.h"

#include <QAbstractScrollArea>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

std::vector<std::string> LocalDropNames(const QMimeData *mime) {
    std::vector<std::string> names;
    if (!mime || !mime->hasUrls())
        return names;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile()) {
            const QString path = url.toLocalFile();
            if (!path.isEmpty())
                names.push_back(path.toStdString());
        }
    return names;
}

TFileDropper::TFileDropper(QObject *parent) : QObject(parent) {}

TFileDropper::~TFileDropper() {
    Detach();
}

void TFileDropper::SetDropSite(QWidget *site) {
    Detach();
    site_ = site;
    Attach();
}

void TFileDropper::Attach() {
    if (!site_)
        return;
    QWidget *target = site_;
    if (auto *scroller = qobject_cast<QAbstractScrollArea *>(site_.data()))
        target = scroller->viewport();
    site_->setAcceptDrops(true);
    target->setAcceptDrops(true);
    target->installEventFilter(this);
    filtered_ = target;
}

void TFileDropper::Detach() {
    if (filtered_)
        filtered_->removeEventFilter(this);
    filtered_ = nullptr;
    site_ = nullptr;
}

bool TFileDropper::eventFilter(QObject *watched, QEvent *event) {
    if (watched != filtered_)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (LocalDropNames(drag->mimeData()).empty())
            return false;
        drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const std::vector<std::string> names = LocalDropNames(drop->mimeData());
        if (names.empty())
            return false;
        drop->acceptProposedAction();
        DropFile(names);
        return true;
    }
    default:
        return false;
    }
}

void TFileDropper::DropFile(const std::vector<std::string> &names) {
    MultiDropTotal = static_cast<int>(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        MultiDropIndex = static_cast<int>(i);
        Add(names[i]);
    }
}

void TFileDropper::Add(const std::string &name) {
    // A name that cannot be looked at counts as a folder.
    const QFileInfo info(QString::fromStdString(name));
    const bool folder = OnlyDirs || info.isDir() || !info.exists();
    if (folder && !AllowDir)
        return;
    if (OnDrop)
        OnDrop(this, name);
}
