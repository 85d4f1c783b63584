// The update check's user interface on Qt: the result dialog, the up-to-date message box, opening a
// web page, and the wait for the network during which the program keeps answering.
//
// Texts from the network are shown as plain text only, never as rich text, and a page is opened only
// when its address is http or https (through xdg-open with an argument vector). GUI thread only.
#pragma once

#include <functional>
#include <string>

#include <QDialog>

#include "update/nyutils_hvu.h"

class QPlainTextEdit;
class QPushButton;

// Opens an http or https page in the user's browser; false with a readable error for any other address
// or when xdg-open cannot be started.
bool OpenWebPage(const std::string &url, std::string *error);

// CR LF, CR CR LF and lone CR become LF; bytes that are not UTF-8 are read as Windows-1252.
QString UpdateTextForDisplay(const std::string &text);

// Result codes of the dialog: OK, and the second closing button.
inline constexpr int kUpdateDialogOk = 1;
inline constexpr int kUpdateDialogClose = 8;

class NyUpdateResultDialog : public QDialog {
  public:
    using PageOpener = std::function<void(const std::string &url)>;

    NyUpdateResultDialog(const std::string &webPage, const std::string &updaterPage, const std::string &title,
                         const std::string &message, const std::string &whatsNew, PageOpener opener,
                         QWidget *owner = nullptr);

    // Escape and the window's close box leave the dialog open: only OK and Close end it.
    void reject() override;

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    PageOpener opener_;
};

class NyQtUpdateUi : public NyUpdateUi {
  public:
    explicit NyQtUpdateUi(QWidget *parent) : parent_(parent) {}

    // The work runs on a thread of its own while this thread goes on handling events, under a busy
    // cursor. When the application quits meanwhile (which ends every event loop), the work is cancelled
    // and waited for. Without a Qt application it simply runs.
    bool RunWhileResponsive(const std::function<void()> &work, const std::function<void()> &cancel) override;
    void ShowInformation(const std::string &title, const std::string &text) override;
    void ShowResultDialog(const std::string &webPage, const std::string &updaterPage,
                          const std::string &title, const std::string &message,
                          const std::string &whatsNew) override;

  protected:
    // The window the boxes stack above: the modal window open at the time (the options dialog), else the
    // parent given.
    QWidget *Owner() const;
    void OpenPage(const std::string &url) const;
    // A modal message box of the QMessageBox::Icon given whose text is never read as markup: texts that
    // come from the network (addresses in errors) reach it.
    void ShowPlainBox(int icon, const std::string &title, const std::string &text) const;

  private:
    QWidget *parent_;
};
