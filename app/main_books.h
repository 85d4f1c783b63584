// The start-up steps that connect the quote books to the options dialog, and the refresh when the
// options are applied. The books folder is "Books" below the media root's "SolMedia" folder until the
// books page's folder option replaces it. GUI thread only.
#pragma once

#include <string>

class NyBookManager;
class QWidget;
class TOptionsForm;

// The manager's base folder (appdir + "SolMedia") and books folder ("Books"). appdir ends in '/'.
void SetupBooksFolder(NyBookManager &books, const std::string &appdir);

// Gives the dialog the manager and fills its books page the first time. mainForm is hidden while the
// page's folder dialog is up (not owned; may be null).
void SetupBooksList(TOptionsForm *options, NyBookManager &books, QWidget *mainForm);

// After the settings are loaded: the disabled books from the saved list, then the books page's rescan
// of the books folder option. Without a dialog the default folder is scanned.
void StartupBooks(TOptionsForm *options, NyBookManager &books);

// When the options are applied: the enabled books are reloaded when the books page changed them.
void RefreshBooksIfNeeded(NyBookManager &books);
