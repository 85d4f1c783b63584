// Files and folders dragged from the desktop or a file manager onto a control, reported to the form one
// name at a time. Drops arrive over XDND as "text/uri-list"; only local files count. On a scrolling
// editor (QPlainTextEdit and the like) the drops are taken on its viewport, so the editor never pastes
// the file's URL as text. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QWidget>

class TFileDropper : public QObject {
    Q_OBJECT
  public:
    using TOnDrop = std::function<void(TFileDropper *sender, const std::string &name)>;

    explicit TFileDropper(QObject *parent = nullptr);
    ~TFileDropper() override;

    // Attaches at once (the form exists when the dropper is given its site); nullptr detaches.
    void SetDropSite(QWidget *site);
    QWidget *DropSite() const { return site_; }

    TOnDrop OnDrop;
    bool AllowDir = true;
    bool OnlyDirs = false;
    // Kept for the form's settings; nothing here depends on them.
    bool OnlyLeafs = false;
    bool RecurseAllSubFolders = false;
    bool RecurseOneSubFolder = false;
    std::string FileMaskText;
    // The name being reported and the number of names in the current drop.
    int MultiDropIndex = 0;
    int MultiDropTotal = 0;

    // One drop of these names, in the order given. Names are reported whole, however long.
    void DropFile(const std::vector<std::string> &names);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void Add(const std::string &name);
    void Attach();
    void Detach();

    QPointer<QWidget> site_;
    QPointer<QWidget> filtered_; // the widget that gets the drag events: the site or its viewport
};

// The local file names carried by a drop, in order; other URLs are left out.
std::vector<std::string> LocalDropNames(const class QMimeData *mime);
