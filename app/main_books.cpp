// The quote books at start-up and after the options; see main_books.h.
#include "app/main_books.h"

#include "catalogue/nybookmanager.h"
#include "options/bookspage.h"
#include "options/optionsform.h"

void SetupBooksFolder(NyBookManager &books, const std::string &appdir) {
    books.SetBaseFolder(appdir + "SolMedia");
    books.SetFolders("Books");
}

void SetupBooksList(TOptionsForm *options, NyBookManager &books, QWidget *mainForm) {
    if (!options)
        return;
    options->SetBookManager(&books);
    if (TBooksPage *page = options->BooksPage()) {
        page->SetMainWindow(mainForm);
        page->FillBooksPageOnce();
    }
}

void StartupBooks(TOptionsForm *options, NyBookManager &books) {
    TBooksPage *page = options ? options->BooksPage() : nullptr;
    if (!page) {
        books.RescanBooks();
        return;
    }
    page->ApplyDisabledBooks();
    page->RescanBookDirectoryItemClick();
}

void RefreshBooksIfNeeded(NyBookManager &books) {
    books.RefreshBooksIfNeeded();
}
