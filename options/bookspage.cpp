// The books page; see bookspage.h.
#include "options/bookspage.h"

#include <vector>

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QTextEdit>
#include <QUrl>

#include "catalogue/nybookmanager.h"
#include "foundation/brwsfldr.h"
#include "options/optionsform.h"

namespace {

QString Q(const std::string &text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string S(const QString &text) {
    return text.toUtf8().toStdString();
}

std::string FileNameOf(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class DesktopBooksPageEnv : public NyBooksPageEnv {
  public:
    bool AskExportFile(QWidget *parent, const std::string &title, const std::string &proposedName,
                       std::string &chosen) override {
        QFileDialog dialog(parent, Q(title));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix("txt");
        dialog.setNameFilters({"Text Files (*.txt)", "All Files (*)"});
        dialog.setDirectory(QDir::home());
        dialog.selectFile(Q(proposedName));
        dialog.setSizeGripEnabled(true);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        chosen = S(dialog.selectedFiles().first());
        return true;
    }

    bool BrowseForFolder(QWidget *, const std::string &title, std::string &path) override {
        TMyBrowseForFolder browse;
        browse.Title = title;
        browse.Path = path;
        browse.NewDialogStyle = true;
        browse.EditBox = false;
        browse.OnTop = true;
        if (!browse.Execute())
            return false;
        path = browse.Path;
        return true;
    }

    void OpenFile(const std::string &path) override {
        QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
    }
    void OpenUrl(const std::string &url) override {
        QDesktopServices::openUrl(QUrl(Q(url), QUrl::StrictMode));
    }
    void ShowError(QWidget *parent, const std::string &text) override {
        QMessageBox::warning(parent, "Quote Books", Q(text));
    }
};

} // namespace

std::unique_ptr<NyBooksPageEnv> MakeDesktopBooksPageEnv() {
    return std::make_unique<DesktopBooksPageEnv>();
}

std::string CheckBookWebAddress(const std::string &address) {
    const QUrl url(Q(address).trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty())
        return {};
    return "Only web addresses starting with http:// or https:// are opened. This book's web address is \"" +
           address + "\", so it was not opened.";
}

// ---------------------------------------------------------------------------------------------------------

TBooksPage::TBooksPage(TOptionsForm &form, QWidget *page, QLineEdit *bookDir, QWidget *browseButton,
                       QListWidget *books, QTextEdit *info)
    : QObject(&form), form_(form), page_(page), bookDir_(bookDir), books_(books), info_(info) {
    menu_ = new QMenu(books_);
    menu_->setObjectName("PopupMenuBooks");
    auto add = [this](QMenu *menu, const char *name, const QString &caption, void (TBooksPage::*handler)()) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    add(menu_, "EditThisBookItem", "&Edit This Book", &TBooksPage::EditThisBookItemClick);
    add(menu_, "VisitWebpageforBookItem", "Visit Webpage for Book",
        &TBooksPage::VisitWebpageforBookItemClick);
    menu_->addSeparator();
    QMenu *exportMenu = menu_->addMenu("E&xport this Book");
    add(exportMenu, "MenuItemExportMultilinePercents", "&Multiline entries separated by % (Fortune)",
        &TBooksPage::MenuItemExportMultilinePercentsClick);
    add(exportMenu, "MenuItemExportSingleLines", "&Single line entires with embedded \\n",
        &TBooksPage::MenuItemExportSingleLinesClick);
    menu_->addSeparator();
    add(menu_, "RescanBookDirectoryItem", "&Rescan Book Directory",
        &TBooksPage::RescanBookDirectoryItemClick);

    books_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(books_, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { menu_->popup(books_->viewport()->mapToGlobal(at)); });
    connect(books_, &QListWidget::itemChanged, this, &TBooksPage::CheckListBoxBooksClickCheck);
    connect(books_, &QListWidget::currentRowChanged, this, [this](int) { CheckListBoxBooksClick(); });
    if (auto *button = qobject_cast<QAbstractButton *>(browseButton))
        connect(button, &QAbstractButton::clicked, this, [this] { ButtonBrowseBookDirClick(); });
    if (page_)
        page_->installEventFilter(this);
}

TBooksPage::~TBooksPage() = default;

void TBooksPage::SetEnv(NyBooksPageEnv *env) {
    env_ = env;
}

NyBookManager *TBooksPage::Manager() const {
    return form_.BookManager();
}

NyBooksPageEnv &TBooksPage::Env() {
    if (env_)
        return *env_;
    if (!desktop_)
        desktop_ = MakeDesktopBooksPageEnv();
    return *desktop_;
}

QWidget *TBooksPage::DialogParent() const {
    return &form_;
}

bool TBooksPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == page_ && event->type() == QEvent::Show)
        TabSheetBooksShow();
    return QObject::eventFilter(watched, event);
}

void TBooksPage::FillBooksPageOnce() {
    if (booksFilled_)
        return;
    FillBooksList();
    booksFilled_ = true;
}

void TBooksPage::ApplyDisabledBooks() {
    NyBookManager *manager = Manager();
    if (!manager)
        return;
    manager->ClearDisabledBooks();
    for (const std::string &name : form_.Lines(nyoption::MemoDisabledBooks))
        manager->AddDisabledBook(name);
}

void TBooksPage::FillBooksList() {
    fillingBooks_ = true;
    books_->clear();
    if (NyBookManager *manager = Manager()) {
        for (int i = 0; i < manager->GetCount(); ++i) {
            ConfigEntryBook *book = manager->GetEntry(i);
            auto *item = new QListWidgetItem(Q(NyBookManager::DisplayName(*book)));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(book->GetBookStore()->IsEnabled() ? Qt::Checked : Qt::Unchecked);
            books_->addItem(item);
        }
    }
    fillingBooks_ = false;
}

void TBooksPage::CollectDisabledBooks() {
    NyBookManager *manager = Manager();
    if (manager)
        manager->ClearDisabledBooks();
    std::vector<std::string> lines;
    for (int i = 0; i < books_->count(); ++i) {
        QListWidgetItem *item = books_->item(i);
        if (item->checkState() == Qt::Checked)
            continue;
        const std::string name = S(item->text());
        if (manager)
            manager->AddDisabledBook(name);
        lines.push_back(name);
    }
    form_.SetLines(nyoption::MemoDisabledBooks, lines);
}

void TBooksPage::CheckListBoxBooksClickCheck(QListWidgetItem *) {
    if (fillingBooks_)
        return;
    CollectDisabledBooks();
    if (NyBookManager *manager = Manager())
        manager->SetNeedsRefresh(true);
}

ConfigEntryBook *TBooksPage::SelectedBook() const {
    NyBookManager *manager = Manager();
    const int row = books_->currentRow();
    if (!manager || row < 0 || row >= manager->GetCount())
        return nullptr;
    return manager->GetEntry(row);
}

void TBooksPage::CheckListBoxBooksClick() {
    info_->clear();
    ConfigEntryBook *book = SelectedBook();
    if (!book)
        return;
    BookStore *store = book->GetBookStore();
    // A book never read in full is counted now, so a disabled book shows its true size.
    const int count = store->GetQuoteCount();
    const std::string text = NyBookManager::DisplayName(*book) + " (" + std::to_string(count) + " entries)" +
                             (store->IsLoaded() ? " - cached" : " - on disk") + "\n" +
                             store->GetWebAddress() + "\n" + store->GetDescription();
    // Plain text: a header is no markup.
    info_->setPlainText(Q(text));
}

void TBooksPage::TabSheetBooksShow() {
    CheckListBoxBooksClick();
}

void TBooksPage::EditThisBookItemClick() {
    if (ConfigEntryBook *book = SelectedBook())
        Env().OpenFile(book->GetPath());
}

void TBooksPage::VisitWebpageforBookItemClick() {
    ConfigEntryBook *book = SelectedBook();
    if (!book)
        return;
    const std::string address = book->GetBookStore()->GetWebAddress();
    if (address.empty())
        return;
    NyBooksPageEnv &env = Env();
    if (const std::string refused = CheckBookWebAddress(address); !refused.empty())
        env.ShowError(DialogParent(), refused);
    else
        env.OpenUrl(address);
}

void TBooksPage::MenuItemExportMultilinePercentsClick() {
    ExportBook(true, kMultiLineSeparator);
}

void TBooksPage::MenuItemExportSingleLinesClick() {
    ExportBook(false, kSingleLineSeparator);
}

void TBooksPage::ExportBook(bool multiLine, const std::string &separator) {
    ConfigEntryBook *book = SelectedBook();
    if (!book)
        return;
    NyBooksPageEnv &env = Env();
    const std::string title = "Exported " + NyBookManager::DisplayName(*book) + " As..";
    std::string chosen;
    if (!env.AskExportFile(DialogParent(), title, "exported_" + FileNameOf(book->GetPath()), chosen))
        return;
    if (!book->GetBookStore()->ExportToFile(chosen, multiLine, separator))
        env.ShowError(DialogParent(), "Could not write " + chosen + ".");
    // The export may have read the book: the info box shows whether it is in memory.
    CheckListBoxBooksClick();
}

void TBooksPage::RescanBookFolder() {
    NyBookManager *manager = Manager();
    if (!manager)
        return;
    manager->SetFolders(S(bookDir_->text()));
    manager->RescanBooks();
}

void TBooksPage::RescanBookDirectoryItemClick() {
    RescanBookFolder();
    FillBooksList();
}

void TBooksPage::ButtonBrowseBookDirClick() {
    NyBooksPageEnv &env = Env();
    // Only the main form is hidden: it may cover the whole desktop above the folder dialog. Hiding the
    // modal options dialog would end its modal loop.
    const bool hideMain = mainWindow_ && mainWindow_->isVisible();
    if (hideMain)
        mainWindow_->hide();
    std::string path = Manager() ? Manager()->GetFolders() : std::string();
    if (env.BrowseForFolder(DialogParent(), "Browse for Book/Quote Folder..", path))
        bookDir_->setText(Q(path));
    RescanBookDirectoryItemClick();
    if (hideMain)
        mainWindow_->show();
    if (form_.isVisible()) {
        form_.raise();
        form_.activateWindow();
    }
}
