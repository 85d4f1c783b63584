// The options dialog. Its controls are the option model of the whole program: every option another
// part obeys is the live state of one named control here, read through the accessors below by the
// names of optionnames.h (there is no separate options record). The saved-option table (optiontable.h) gives
// the controls their captions, ranges, item lists and defaults; the object names are the saved entries'
// control names, so the settings file can find each control by name. Created once at start-up and kept until
// the program ends. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <QDialog>

#include "catalogue/nyproduct.h"
#include "options/nyfontrecord.h"
#include "options/optionreader.h"
#include "options/optiontable.h"

class NyBookManager;
class TFileDropper;
class THvOptionsTree_Connector;
class TBooksPage;
class QBoxLayout;
class QCheckBox;
class QComboBox;
class QContextMenuEvent;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QShowEvent;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QTreeWidget;
class TFontLabel;
class TRadioGroup;

// What the dialog asks of the program that shows it (the main form).
class NyOptionsFormHost {
  public:
    virtual ~NyOptionsFormHost() = default;
    // The dialog closed, by any means; accepted only after Accept.
    virtual void OptionsClosed(bool accepted) = 0;
    // Apply (save false): the options take effect at once and are not saved.
    virtual void ApplyAcceptedOptions(bool save) = 0;
    virtual bool IsMainFormVisible() const = 0;
    virtual void HideMainForm() = 0;
    // The help file that ShowHelp opens, as a full path; Help says so instead when it is not there.
    virtual std::string HelpFile() const = 0;
    virtual void ShowHelp() = 0;
    virtual void RunUpdater(const std::string &options) = 0;
    // Ctrl+Alt+Escape or Ctrl+Alt+Delete in the dialog: the program is to end. The dialog closes
    // (as cancelled) right after, unless the host closed it.
    virtual void RequestExit() = 0;
};

// The font dialog of the font boxes: true with the font changed when the user confirmed it.
using NyFontPicker = std::function<bool(QWidget *parent, NyFontRecord &font)>;
// Shows a text to the user and waits until it is read.
using NyMessageSink = std::function<void(const std::string &text)>;

// The text of the "Date Formatting Help" box, line by line with CR LF.
std::string DateFormatHelpText();

class TOptionsForm : public QDialog, public NyOptionReader {
    Q_OBJECT
  public:
    explicit TOptionsForm(NyProduct product, QWidget *parent = nullptr);

    NyProduct Product() const { return product_; }

    // Not owned; given once at start-up, before the books list is first filled.
    void SetBookManager(NyBookManager *manager) { bookManager_ = manager; }
    NyBookManager *BookManager() const { return bookManager_; }
    // The "Quote Books" page's operations (bookspage.h).
    TBooksPage *BooksPage() const { return booksPage_; }
    void SetImageDirsChanged(bool changed) { imageDirsChanged_ = changed; }
    bool GetImageDirsChanged() const { return imageDirsChanged_; }

    // Readers, by the control's object name. A name that is not an option control of the kind asked
    // for gives false, 0, -1 or empty and a warning "TOptionsForm: no option control ..." on the debug
    // output, on which the tests fail.
    bool Checked(NyOptionName name) const override;                   // check box or check group box
    int Value(NyOptionName name) const override;                      // number edit
    int ItemIndex(NyOptionName name) const override;                  // combo box or radio group; -1 for none
    std::vector<std::string> Lines(NyOptionName name) const override; // memo
    std::string Text(NyOptionName name) const;                        // edit
    NyFontRecord LabelFont(NyOptionName name) const override;         // font label

    // Writers, for the few options the program itself changes and for loading settings.
    void SetChecked(NyOptionName name, bool checked);
    void SetValue(NyOptionName name, int value); // kept within the option's range
    void SetItemIndex(NyOptionName name, int index);
    void SetLines(NyOptionName name, const std::vector<std::string> &lines);
    void SetText(NyOptionName name, const std::string &text);
    void SetLabelFont(NyOptionName name, const NyFontRecord &font);

    // One saved entry as the settings file sees it. False for an entry that names no control of this
    // form (it is skipped) and for a value of an unknown font property.
    bool EntryValue(const NyOptionRow &row, NyOptionValue &value) const;
    bool SetEntryValue(const NyOptionRow &row, const NyOptionValue &value);

    // The named option control, or nullptr.
    QWidget *Control(std::string_view name) const;

    // ---- showing the dialog and its result ----
    // Not owned; without a host the buttons only close the dialog.
    void SetHost(NyOptionsFormHost *host) { host_ = host; }
    // Reset the result and the image-folder flag, then show the dialog: modal returns the result
    // once it is closed (1 after Accept, 0 otherwise); modeless returns at once.
    int ShowModalDialog();
    void ShowModelessDialog();
    int DialogResult() const { return dialogResult_; }
    // free: a framed, sizeable tool window; otherwise no frame at all. Only while the dialog is hidden
    // (a new frame recreates the window).
    void SetDialogFrameStyle(bool free);
    void ShowDesktopExtent(int width, int height);
    // The credits on the about page, scrolled to their start; lines may end in CR LF.
    void ShowCreditsText(const std::string &text);
    // Widens the dialog until its widest page needs no sideways scrolling, and makes that its least
    // width; never beyond the screen's free width, where the pages scroll sideways instead. Each
    // showing does it again: the font may have changed in between.
    void FitWidestPage();

    // The font dialog of the font boxes and the text box; by default our font chooser and a Qt
    // message box. Tests give their own.
    void SetFontPicker(NyFontPicker picker) { fontPicker_ = std::move(picker); }
    void SetMessageSink(NyMessageSink sink) { messageSink_ = std::move(sink); }
    // The font dialog on a font label; the label keeps its font unless the user confirms a new one.
    void ModifyLabelFont(NyOptionName labelName);

    THvOptionsTree_Connector &OptionsTreeConnector() const { return *treeConnector_; }
    TFileDropper &FileDropperDefaultImages() const { return *dropperDefaultImages_; }
    TFileDropper &FileDropperRejectImageDirs() const { return *dropperRejectImageDirs_; }

  protected:
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private slots:
    void ImageDirsChangeEvent();
    void ButtonAcceptClick();
    void ButtonCancelClick();
    void ButtonApplyClick();
    void ButtonHelpClick();
    void ButtonCheckUpdatesClick();
    void ButtonRestoreDefaultFontClick();
    void ButtonShowFormattingHelpClick();
    void FormClose();
    void FormKeyDown(); // Ctrl+Alt+Escape or Ctrl+Alt+Delete

  private:
    template <typename T> T *Find(std::string_view name) const;
    void Register(QWidget *control, std::string_view name);
    const NyOptionRow &RowOf(const char *name) const;

    QWidget *AddPage(const NyOptionPage &page);
    QGroupBox *AddGroup(QBoxLayout *layout, const QString &caption);
    QGroupBox *AddCheckGroup(QBoxLayout *layout, const char *name);
    QCheckBox *AddCheck(QLayout *layout, const char *name);
    QSpinBox *AddNumber(QFormLayout *layout, const char *name);
    QComboBox *AddCombo(QFormLayout *layout, const char *name);
    QLineEdit *AddEdit(QFormLayout *layout, const char *name);
    QPlainTextEdit *AddMemo(QLayout *layout, const char *name, NyMemoTabs tabs = NyMemoTabs::Blank);
    TFontLabel *AddFontLabel(QLayout *layout, const char *name);
    TRadioGroup *AddRadioGroup(QLayout *layout, const char *name);
    QLabel *AddNote(QLayout *layout, const QString &text, bool warning = false);
    QPushButton *AddButton(QLayout *layout, const char *name, const QString &caption);
    void AddSpanningControls(QBoxLayout *layout, const char *prefix);
    QBoxLayout *AddItemCountGroup(QBoxLayout *layout, const char *prefix);

    void BuildGeneralPage(QBoxLayout *layout);
    void BuildMissingNodePage(QBoxLayout *layout);
    void BuildQuickMessagePage(QBoxLayout *layout);
    void BuildTransitionsPage(QBoxLayout *layout);
    void BuildMonitorsPage(QBoxLayout *layout);
    void BuildInternalPage(QBoxLayout *layout);
    void BuildImageCellsPage(QBoxLayout *layout);
    void BuildImageDirectoriesPage(QBoxLayout *layout);
    void BuildQuoteCellsPage(QBoxLayout *layout);
    void BuildQuoteFontsPage(QBoxLayout *layout);
    void BuildBooksPage(QBoxLayout *layout);
    void BuildDateTimePage(QBoxLayout *layout);
    void BuildDateDetailsPage(QBoxLayout *layout);
    void BuildUpdatesPage(QBoxLayout *layout);
    void BuildAboutPage(QBoxLayout *layout);
    void BuildSpeechModePage(QBoxLayout *layout);
    void BuildButtonPanel(QBoxLayout *layout);
    void BuildOptionTree();
    void ApplyDefaults();
    void ConnectOperations();
    bool IsOwnWidget(const QObject *object) const;
    void HideMainFormForHelper();
    void AppendDroppedName(NyOptionName memoName, const std::string &name);
    void ShowText(const std::string &text);

    NyProduct product_;
    std::int32_t dialogResult_ = 0; // 1 after Accept
    bool passingMenuKey_ = false;   // a Menu key's event is on its way to the focused control
    bool imageDirsChanged_ = false;
    NyBookManager *bookManager_ = nullptr;
    TBooksPage *booksPage_ = nullptr; // a child of the form

    NyOptionsFormHost *host_ = nullptr;
    NyFontPicker fontPicker_;
    NyMessageSink messageSink_;
    THvOptionsTree_Connector *treeConnector_ = nullptr;
    TFileDropper *dropperDefaultImages_ = nullptr;
    TFileDropper *dropperRejectImageDirs_ = nullptr;

    QTreeWidget *optionTree_ = nullptr;
    QSplitter *splitter_ = nullptr;
    QTabWidget *pages_ = nullptr;
    std::vector<QScrollArea *> pageScrollers_; // one per page, holding its controls
    std::map<std::string, QWidget *, std::less<>> controls_;
};
