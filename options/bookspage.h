// The "Quote Books" page of the options dialog: lists the books the quote-book manager found, lets the
// user switch them on and off (kept as names in the hidden MemoDisabledBooks, which the settings save),
// shows the selected book's summary, opens the book or its web page, exports it, and changes or
// rescans the books folder.
//
// What the page asks of the desktop (file dialogs, the shell, error messages) goes through
// NyBooksPageEnv, so tests drive every operation with a fake and no modal loop. GUI thread only.
#pragma once

#include <memory>
#include <string>

#include <QObject>

class ConfigEntryBook;
class NyBookManager;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QTextEdit;
class QWidget;
class TOptionsForm;

class NyBooksPageEnv {
  public:
    virtual ~NyBooksPageEnv() = default;
    // The save dialog of an export; true with the chosen file when the user confirms.
    virtual bool AskExportFile(QWidget *parent, const std::string &title, const std::string &proposedName,
                               std::string &chosen) = 0;
    // The folder dialog; path in: the folder to start in; true with the chosen folder.
    virtual bool BrowseForFolder(QWidget *parent, const std::string &title, std::string &path) = 0;
    // The shell's "open" on a local file, and on a web address.
    virtual void OpenFile(const std::string &path) = 0;
    virtual void OpenUrl(const std::string &url) = 0;
    virtual void ShowError(QWidget *parent, const std::string &text) = 0;
};

// The real desktop: Qt's save dialog, TMyBrowseForFolder, QDesktopServices and a message box.
std::unique_ptr<NyBooksPageEnv> MakeDesktopBooksPageEnv();

// Only http and https addresses are handed to the shell: a book file from anywhere could otherwise make
// "Visit Webpage" run a program or open a local file. The reason when refused, empty when opened.
std::string CheckBookWebAddress(const std::string &address);

inline constexpr const char *kMultiLineSeparator = "\n%\n";
inline constexpr const char *kSingleLineSeparator = "\n";

class TBooksPage : public QObject {
    Q_OBJECT
  public:
    // The controls are the page's, made by the dialog; `page` is the widget whose showing is the
    // page's show event.
    TBooksPage(TOptionsForm &form, QWidget *page, QLineEdit *bookDir, QWidget *browseButton,
               QListWidget *books, QTextEdit *info);
    ~TBooksPage() override;

    // Not owned; null restores the desktop.
    void SetEnv(NyBooksPageEnv *env);
    // The main form, hidden while the folder dialog is up so that it cannot cover it; not owned.
    void SetMainWindow(QWidget *mainWindow) { mainWindow_ = mainWindow; }

    void FillBooksPageOnce();
    void ApplyDisabledBooks();
    void FillBooksList();
    void CollectDisabledBooks();
    void RescanBookFolder();
    void ExportBook(bool multiLine, const std::string &separator);
    // The book of the list's selected line; null when none is selected.
    ConfigEntryBook *SelectedBook() const;
    QMenu *PopupMenu() const { return menu_; }

    // Handlers.
    void CheckListBoxBooksClickCheck(QListWidgetItem *item);
    void CheckListBoxBooksClick();
    void TabSheetBooksShow();
    void EditThisBookItemClick();
    void VisitWebpageforBookItemClick();
    void MenuItemExportMultilinePercentsClick();
    void MenuItemExportSingleLinesClick();
    void RescanBookDirectoryItemClick();
    void ButtonBrowseBookDirClick();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    NyBookManager *Manager() const;
    NyBooksPageEnv &Env();
    QWidget *DialogParent() const;

    TOptionsForm &form_;
    QWidget *page_;
    QLineEdit *bookDir_;
    QListWidget *books_;
    QTextEdit *info_;
    QMenu *menu_ = nullptr;
    QWidget *mainWindow_ = nullptr;
    NyBooksPageEnv *env_ = nullptr;
    std::unique_ptr<NyBooksPageEnv> desktop_;
    bool fillingBooks_ = false;
    bool booksFilled_ = false;
};
