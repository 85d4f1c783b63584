// A modal "choose a folder" dialog for the forms: Qt's own (non-native) folder dialog, so that the OK
// button can follow the caller's test of the selection and the dialog stacks predictably above a
// stay-on-top window. GUI thread only.
#pragma once

#include <functional>
#include <string>

#include <QObject>

class QFileDialog;
class QWidget;

class TMyBrowseForFolder : public QObject {
    Q_OBJECT
  public:
    using TOnSelChanged = std::function<void(TMyBrowseForFolder *sender, const std::string &path, bool &enableOk)>;
    using TOnSetPosition = std::function<void(TMyBrowseForFolder *sender, int &left, int &top, int width, int height)>;

    explicit TMyBrowseForFolder(QObject *parent = nullptr);

    std::string Path;       // the folder selected first; the chosen folder after a confirmed dialog
    std::string StatusText; // no status line in this dialog: kept only
    std::string Title;
    bool NewDialogStyle = false; // the dialog is always the resizable one
    bool EditBox = false;        // the dialog always has its edit box
    bool OnTop = false;
    TOnSelChanged OnSelChanged;
    TOnSetPosition OnSetPosition;

    // Shows the dialog over the active window and waits; true with Path set when a folder was chosen,
    // false with Path unchanged otherwise.
    bool Execute();

    // For subclasses: called after the events above.
    virtual void SelChanged(const std::string &path, bool &enableOk);
    virtual void SetPosition(int &left, int &top, int width, int height);

    // Whether OK may take this folder: it must exist, then the callbacks have their say.
    bool DoSelChanged(const std::string &path);

  private:
    void DoSetPosition(QFileDialog *dialog);
};
