// The update check's user interface on Qt: the result dialog, the up-to-date message box, opening a
// web page, and the wait for the network during which the program keeps answering.
//
// Texts from the network are shown as plain text only, never as rich text, and never longer than the
// bounds below; a page is opened only when its address is http or https (through xdg-open with an
// argument vector). Once a signal is ending the program, nothing more is shown. GUI thread only.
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

// The most of a text the dialog and the message boxes show: texts from the network (addresses in the
// messages, the what's-new text) may be of any length, and laying out a megabyte on one line would
// hold the program for a minute. A longer text is cut at a character and ends with a line "[...]".
inline constexpr size_t kShownMessageMaxBytes = 4096;
inline constexpr size_t kShownWhatsNewMaxBytes = 65536;

// CR LF, CR CR LF and lone CR become LF; bytes that are not UTF-8 are read as Windows-1252. At most
// maxBytes of the text are shown (see above).
QString UpdateTextForDisplay(const std::string &text, size_t maxBytes = kShownMessageMaxBytes);

// Result codes of the dialog: OK, Cancel (Escape or the window's close box), and the second closing
// button.
inline constexpr int kUpdateDialogOk = 1;
inline constexpr int kUpdateDialogCancel = 2;
inline constexpr int kUpdateDialogClose = 8;

class NyUpdateResultDialog : public QDialog {
  public:
    using PageOpener = std::function<void(const std::string &url)>;

    NyUpdateResultDialog(const std::string &webPage, const std::string &updaterPage, const std::string &title,
                         const std::string &message, const std::string &whatsNew, PageOpener opener,
                         QWidget *owner = nullptr);

    // Escape and the window's close box end the dialog as Cancel, the way a user ends any dialog.
    void reject() override;

  private:
    PageOpener opener_;
};

class NyQtUpdateUi : public NyUpdateUi {
  public:
    explicit NyQtUpdateUi(QWidget *parent) : parent_(parent) {}

    // The work runs on a thread of its own while this thread goes on handling events, under a busy
    // cursor. When the application quits meanwhile (which ends every event loop) or a signal ends the
    // program, the work is cancelled and waited for at most a fifth of a second, then left to end on
    // its own. Without a Qt application it simply runs.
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
