// The pages of the options dialog, laid out by hand. Saved controls take their caption, range, items and
// hint from the option table; only the texts of unsaved controls and notes are written here.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "options/bookspage.h"
#include "options/optionsform.h"
#include "options/optionwidgets.h"
#include "options/settingsfile.h"

namespace {

constexpr int kButtonPanelHeight = 32;

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

QFormLayout *NewFormLayout(QWidget *parent) {
    auto *layout = new QFormLayout(parent);
    layout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    return layout;
}

QPlainTextEdit *NewReadOnlyMemo(QWidget *parent, const QStringList &lines) {
    auto *memo = new QPlainTextEdit(parent);
    memo->setReadOnly(true);
    memo->setPlainText(lines.join('\n'));
    return memo;
}

} // namespace

// ---- control makers ----

QWidget *TOptionsForm::AddPage(const NyOptionPage &page) {
    auto *sheet = new QWidget;
    sheet->setObjectName(Q(page.name));
    pages_->addTab(sheet, Q(PageCaption(page, product_)));
    return sheet;
}

QGroupBox *TOptionsForm::AddGroup(QBoxLayout *layout, const QString &caption) {
    auto *group = new QGroupBox(caption);
    layout->addWidget(group);
    return group;
}

QGroupBox *TOptionsForm::AddCheckGroup(QBoxLayout *layout, const char *name) {
    const NyOptionRow &row = RowOf(name);
    auto *group = new QGroupBox(Q(row.caption));
    group->setCheckable(true);
    Register(group, name);
    layout->addWidget(group);
    return group;
}

QCheckBox *TOptionsForm::AddCheck(QLayout *layout, const char *name) {
    const NyOptionRow &row = RowOf(name);
    if (!RowInProduct(row, product_))
        return nullptr;
    auto *box = new QCheckBox(Q(row.caption));
    Register(box, name);
    layout->addWidget(box);
    return box;
}

QSpinBox *TOptionsForm::AddNumber(QFormLayout *layout, const char *name) {
    const NyOptionRow &row = RowOf(name);
    auto *edit = new QSpinBox;
    // Never below 1 for the split counts: the cells of a monitor are divided by them.
    edit->setRange(OptionMinimum(row), row.maximum);
    edit->setToolTip(Q(row.hint));
    Register(edit, name);
    auto *label = new QLabel(Q(row.caption));
    label->setBuddy(edit);
    label->setToolTip(Q(row.hint));
    layout->addRow(label, edit);
    return edit;
}

QComboBox *TOptionsForm::AddCombo(QFormLayout *layout, const char *name) {
    const NyOptionRow &row = RowOf(name);
    auto *combo = new QComboBox;
    combo->setEditable(false);
    // Its width follows its longest item in the font it has now, also before it was first shown, so
    // the dialog can be made wide enough for it (FitWidestPage).
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const std::string &item : row.items)
        combo->addItem(Q(item));
    Register(combo, name);
    if (row.caption.empty()) {
        layout->addRow(combo);
    } else {
        auto *label = new QLabel(Q(row.caption));
        label->setBuddy(combo);
        layout->addRow(label, combo);
    }
    return combo;
}

QLineEdit *TOptionsForm::AddEdit(QFormLayout *layout, const char *name) {
    const NyOptionRow &row = RowOf(name);
    auto *edit = new QLineEdit;
    Register(edit, name);
    auto *label = new QLabel(Q(row.caption));
    label->setBuddy(edit);
    layout->addRow(label, edit);
    return edit;
}

QPlainTextEdit *TOptionsForm::AddMemo(QLayout *layout, const char *name, NyMemoTabs tabs) {
    RowOf(name);
    auto *memo = new TMemo(tabs);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Register(memo, name);
    layout->addWidget(memo);
    return memo;
}

TFontLabel *TOptionsForm::AddFontLabel(QLayout *layout, const char *name) {
    auto *label = new TFontLabel(Q(RowOf(name).caption));
    label->setMinimumHeight(60);
    Register(label, name);
    layout->addWidget(label);
    return label;
}

TRadioGroup *TOptionsForm::AddRadioGroup(QLayout *layout, const char *name) {
    const NyOptionRow &row = RowOf(name);
    auto *group = new TRadioGroup(Q(row.caption), row.items);
    Register(group, name);
    layout->addWidget(group);
    return group;
}

QLabel *TOptionsForm::AddNote(QLayout *layout, const QString &text, bool warning) {
    auto *note = new QLabel(text);
    note->setWordWrap(true);
    if (warning) {
        QPalette colours = note->palette();
        colours.setColor(QPalette::WindowText, Qt::red);
        note->setPalette(colours);
    }
    layout->addWidget(note);
    return note;
}

QPushButton *TOptionsForm::AddButton(QLayout *layout, const char *name, const QString &caption) {
    auto *button = new QPushButton(caption);
    button->setObjectName(name);
    button->setAutoDefault(false);
    layout->addWidget(button);
    return button;
}

// Images, quotes and date cells have the same spanning controls under their own prefix.
void TOptionsForm::AddSpanningControls(QBoxLayout *layout, const char *prefix) {
    QGroupBox *group = AddGroup(layout, " Cell Spanning Options ");
    auto *inner = new QVBoxLayout(group);
    const std::string p = prefix;
    for (const char *suffix : {"SpanMonitors", "SpanEvenCells", "SpanUnequalMonitors"})
        AddCheck(inner, ("Checkbox" + p + suffix).c_str());
    auto *numbers = NewFormLayout(nullptr);
    inner->addLayout(numbers);
    for (const char *suffix : {"MinXCells", "MaxXCells", "MinYCells", "MaxYCells", "MinHorizVertRatioPercent",
                               "MaxHorizVertRatioPercent"})
        AddNumber(numbers, ("acNumberEdit" + p + suffix).c_str());
}

// Image and date cells: a group with the minimum and maximum counts, then whatever the page adds.
QBoxLayout *TOptionsForm::AddItemCountGroup(QBoxLayout *layout, const char *prefix) {
    auto *items = new QVBoxLayout(AddGroup(layout, " Items to Display "));
    auto *counts = NewFormLayout(nullptr);
    items->addLayout(counts);
    const std::string p = prefix;
    AddNumber(counts, ("acNumberEdit" + p + "ItemsMin").c_str());
    AddNumber(counts, ("acNumberEdit" + p + "ItemsMax").c_str());
    return items;
}

// ---- pages ----

void TOptionsForm::BuildGeneralPage(QBoxLayout *layout) {
    auto *changes = NewFormLayout(AddGroup(layout, " Automated Changes "));
    AddNumber(changes, "acNumberEditAutoAdvanceSeconds");

    auto *wakeup = new QVBoxLayout(AddGroup(layout, " Screensaver Wakeup Options "));
    AddCheck(wakeup, "acCheckBoxWakeupOnMouse");
    AddCheck(wakeup, "acCheckBoxWakupOnKey");
    AddCheck(wakeup, "acCheckBoxOnLoseForeground");

    auto *keys = new QVBoxLayout(AddGroup(layout, " Response to Normal Keypress "));
    AddCheck(keys, "CheckBoxExitOnEscape");
    AddCheck(keys, "CheckBoxRespondToOptionKeys");
    AddNote(keys, "NOTE:Ctrl+Alt+Escape will always exit; and Ctrl+Alt+O will always show options.");

    auto *locks = new QVBoxLayout(AddCheckGroup(layout, "acCheckGroupBoxKiosLocks"));
    // Experimental: shown, saved and obeyed, but not offered for change.
    AddCheck(locks, "acCheckBoxKioskBlockTaskbar")->setEnabled(false);
    AddCheck(locks, "acCheckBoxKioskBlockStartMenuKeys")->setEnabled(false);
    QCheckBox *cad = AddCheck(locks, "acCheckBoxKioskBlockCAD");
    cad->setEnabled(false);
    cad->hide();
    AddNote(locks, "ATTENTION: This is experimental and may be unstable.", true);

    QGroupBox *password = AddCheckGroup(layout, "acCheckGroupBoxPasswordProtect");
    auto *passwordLayout = new QVBoxLayout(password);
    auto *passwordForm = NewFormLayout(nullptr);
    passwordLayout->addLayout(passwordForm);
    QLineEdit *passphrase = AddEdit(passwordForm, "acEditPassword");
    passphrase->setEchoMode(QLineEdit::Password);
    passphrase->setEnabled(false);
    AddNote(passwordLayout, "ATTENTION: Password protection is not implemented yet.", true);

    auto *misc = new QVBoxLayout(AddGroup(layout, " Miscellaneous"));
    AddCheck(misc, "CheckBoxDoCellFixups");
    AddCheck(misc, "CheckBoxExpandIntoEmpty");
}

void TOptionsForm::BuildMissingNodePage(QBoxLayout *layout) {
    AddNote(layout, "Choose one of the sub-pages on the left for specific options..");
}

void TOptionsForm::BuildQuickMessagePage(QBoxLayout *layout) {
    auto *override = new QVBoxLayout(AddCheckGroup(layout, "acCheckGroupBoxCustomOveride"));
    AddNote(override,
            "If checked and this text blox is non-empty it will be used instead of a quote; this is "
            "useful for quick away messages, etc.");
    AddMemo(override, "MemoCutomQuoteOveride");
    AddCheck(override, "CheckBoxHideDateOnQuickMessage");

    auto *history = new QVBoxLayout(
        AddGroup(layout, " Quick Away Message Scratch Pad History (use with -away commandline option) "));
    AddMemo(history, "MemoQuickAwayHistory");
}

void TOptionsForm::BuildTransitionsPage(QBoxLayout *layout) {
    auto *changes = new QVBoxLayout(AddGroup(layout, "General Screen Changes"));
    AddCheck(changes, "CheckBoxClearPreviousFirst");
    AddCheck(changes, "CheckBoxPreloadPanelsFirst");
}

void TOptionsForm::BuildMonitorsPage(QBoxLayout *layout) {
    auto *split = NewFormLayout(AddCheckGroup(layout, "GroupBoxMonitorSplitting"));
    AddNumber(split, "NumberEditSplitRows");
    AddNumber(split, "NumberEditSplitColumns");

    auto *display = new QVBoxLayout(AddGroup(layout, " General Display "));
    AddCheck(display, "acCheckBoxHideMouse");
    AddCheck(display, "acCheckBoxDontMergeCells");
    auto *indented = new QHBoxLayout;
    indented->addSpacing(20);
    display->addLayout(indented);
    AddCheck(indented, "acCheckBoxNoMergeNotEvenFull");

    auto *margins = new QHBoxLayout(AddCheckGroup(layout, "acCheckGroupBoxMonitorMargins"));
    auto *marginNumbers = NewFormLayout(nullptr);
    margins->addLayout(marginNumbers);
    AddNumber(marginNumbers, "acNumberEditMonMarginX");
    AddNumber(marginNumbers, "acNumberEditMonMarginY");
    AddNote(margins, "Letterbox:\nLarge top+bottom, 0 left+right");

    auto *tiling = new QVBoxLayout(AddCheckGroup(layout, "acCheckGroupBoxAdvancedMonitorTiling"));
    AddNote(tiling, "One tile per line: monitor, left, top, width, height, columns, rows, name\n"
                    "(monitor -1 means the number of the line, counted from 0; lines starting with // are "
                    "ignored).\nExample: 0, 0, 0, 1920, 1080, 2, 1, left screen");
    AddMemo(tiling, "MemoAdvancedCustomTiling");
    AddNote(tiling, "")->setObjectName("LabelInfoDesktopExtent");
}

void TOptionsForm::BuildInternalPage(QBoxLayout *layout) {
    AddCheck(layout, "CheckBoxFirstUse")->hide();
    QPlainTextEdit *disabledBooks = AddMemo(layout, "MemoDisabledBooks");
    disabledBooks->setEnabled(false);
    disabledBooks->hide();
}

void TOptionsForm::BuildImageCellsPage(QBoxLayout *layout) {
    QBoxLayout *itemsLayout = AddItemCountGroup(layout, "Image");
    AddCheck(itemsLayout, "acCheckBoxImageCellFill");
    AddCheck(itemsLayout, "acCheckBoxRepeatSingleImage");
    AddCheck(itemsLayout, "acCheckBoxAtLeastOneFullScreen");

    auto *crop = NewFormLayout(AddGroup(layout, " Cropping vs. Stretching "));
    AddCombo(crop, "ComboBoxCropOrStretch");
    AddCombo(crop, "ComboBoxCropRatioLimits");
    AddCombo(crop, "ComboBoxCropSizing");
    AddCombo(crop, "ComboBoxSizeTo");

    auto *processing = NewFormLayout(AddGroup(layout, " Image Processing Options "));
    AddCombo(processing, "ComboBoxImageRescaleFilter");
    AddCombo(processing, "ComboBoxRescaleMemoryMode");

    AddSpanningControls(layout, "Image");
}

void TOptionsForm::BuildImageDirectoriesPage(QBoxLayout *layout) {
    auto *source = NewFormLayout(nullptr);
    layout->addLayout(source);
    AddCombo(source, "ComboBoxImageCellImageDir");

    auto *additional = new QVBoxLayout(AddCheckGroup(layout, "CheckGroupBoxAdditionalDefaultDirectories"));
    AddMemo(additional, "MemoAdditionalDefaultDirectories", NyMemoTabs::LineBreak);
    auto *ignore = new QVBoxLayout(AddCheckGroup(layout, "CheckGroupBoxIgnoreImagePatterns"));
    AddMemo(ignore, "MemoIgnoreImagePatterns", NyMemoTabs::LineBreak);
    AddNote(layout, "Prefix lines with // to disable them");
}

void TOptionsForm::BuildQuoteCellsPage(QBoxLayout *layout) {
    AddRadioGroup(layout, "RadioGroupShowQuote");
    auto *cells = NewFormLayout(AddGroup(layout, " Quote Cell Options "));
    AddNumber(cells, "acNumberEditMaxQuoteCells");
    AddSpanningControls(layout, "Quote");
}

void TOptionsForm::BuildQuoteFontsPage(QBoxLayout *layout) {
    auto *restore = new QHBoxLayout;
    layout->addLayout(restore);
    AddButton(restore, "ButtonRestoreDefaultFont", "Restore Default Font Now");
    restore->addStretch(1);

    auto *boxes = new QGridLayout;
    layout->addLayout(boxes);
    for (int i = 1; i <= 4; ++i) {
        const std::string n = std::to_string(i);
        auto *group = new QGroupBox(Q(RowOf(("acCheckGroupBoxFont" + n).c_str()).caption));
        group->setCheckable(true);
        Register(group, "acCheckGroupBoxFont" + n);
        boxes->addWidget(group, (i - 1) / 2, (i - 1) % 2);
        auto *inner = new QVBoxLayout(group);
        AddFontLabel(inner, ("LabelFont" + n).c_str());
        AddButton(inner, ("ButtonFontModify" + n).c_str(), "Modify");
    }
}

void TOptionsForm::BuildBooksPage(QBoxLayout *layout) {
    auto *folderRow = new QHBoxLayout;
    layout->addLayout(folderRow);
    auto *folderForm = NewFormLayout(nullptr);
    folderForm->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    folderRow->addLayout(folderForm, 1);
    QLineEdit *bookDir = AddEdit(folderForm, "EditBookDir");
    auto *browse = new QToolButton;
    browse->setObjectName("ButtonBrowseBookDir");
    browse->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    folderRow->addWidget(browse);

    AddNote(layout, "Books Available (check one or more):");
    auto *books = new QListWidget;
    books->setObjectName("CheckListBoxBooks");
    layout->addWidget(books, 10);

    AddNote(layout, "Select book for more info (right-click for options)");
    auto *info = new QTextEdit;
    info->setObjectName("RichEditBookInfo");
    info->setReadOnly(true);
    info->setMaximumHeight(4 * info->fontMetrics().lineSpacing() + 12);
    layout->addWidget(info);
    booksPage_ = new TBooksPage(*this, layout->parentWidget(), bookDir, browse, books, info);
}

void TOptionsForm::BuildDateTimePage(QBoxLayout *layout) {
    QBoxLayout *itemsLayout = AddItemCountGroup(layout, "Date");
    AddNote(itemsLayout, "This version shows no date/time or custom message cells: the options on this page "
                         "are kept with the settings but have no effect.");
    AddSpanningControls(layout, "Date");
}

void TOptionsForm::BuildDateDetailsPage(QBoxLayout *layout) {
    auto *messages = new QVBoxLayout(AddCheckGroup(layout, "acCheckGroupBoxDateMessages"));
    AddMemo(messages, "MemoCustomTexts");
    AddNote(messages, "One message per line. This version shows no date/time or custom message cells: "
                      "these messages and the font below are kept with the settings but never shown.");
    auto *help = new QHBoxLayout;
    messages->addLayout(help);
    AddButton(help, "ButtonShowFormattingHelp", "Date Formatting Help");
    help->addStretch(1);

    auto *font = new QVBoxLayout(AddCheckGroup(layout, "acCheckGroupBoxFontDate"));
    AddFontLabel(font, "LabelFontDate");
    AddButton(font, "ButtonFontModifyDate", "Modify");
}

void TOptionsForm::BuildUpdatesPage(QBoxLayout *layout) {
    auto *tips = new QVBoxLayout(AddGroup(layout, " Usage Tips "));
    tips->addWidget(NewReadOnlyMemo(nullptr, {"Hit the ESCAPE Key to exit screensaver.",
                                              "Hit the SPACEBAR to randomize display.",
                                              "Hit the 'O' key to show options at runtime."}));
    auto *updates = new QHBoxLayout;
    layout->addLayout(updates);
    AddButton(updates, "ButtonCheckUpdates", "Check for updates on the web now..");
    updates->addStretch(1);
}

void TOptionsForm::BuildAboutPage(QBoxLayout *layout) {
    QPlainTextEdit *about = NewReadOnlyMemo(
        nullptr, {"This screensaver is powered by the Solvane system developed by Halvarn.",
                  "https://www.halvarn.example/", "", "Visit the Halvarn website for more information."});
    about->setObjectName("MemoHVAboutInfo");
    layout->addWidget(about);

    QLabel *credits = AddNote(layout, "Additional Credits:");
    QFont bold = credits->font();
    bold.setBold(true);
    credits->setFont(bold);

    QPlainTextEdit *extra = NewReadOnlyMemo(nullptr, {});
    extra->setObjectName("MemoExtraAboutInfo");
    extra->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(extra, 1);
}

void TOptionsForm::BuildSpeechModePage(QBoxLayout *layout) {
    auto *general = new QVBoxLayout(AddGroup(layout, " Speech Recognition Mode - General Options "));
    AddCheck(general, "CheckBoxEnableSpeechRecognition"); // none in Solvane
    AddCheck(general, "CheckBoxSpeechModeLetterKeyImages");
    AddNote(general, "NOTE: When enabled, use Ctrl+Alt+O for options and Ctrl+Alt+Escape to exit.\n"
                     "See General Options to disable other key commands.");
    AddCheck(general, "CheckBoxShowSpeechInstructionsOnStart");
    AddCheck(general, "CheckBoxSpeakWords"); // none in Solvane
}

void TOptionsForm::BuildButtonPanel(QBoxLayout *layout) {
    auto *panel = new QWidget;
    panel->setObjectName("ButtonControlPanel");
    panel->setFixedHeight(kButtonPanelHeight);
    auto *buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(4, 2, 4, 2);
    buttons->addStretch(1);
    AddButton(buttons, "ButtonAccept", "Accept");
    AddButton(buttons, "ButtonCancel", "Cancel");
    AddButton(buttons, "ButtonApply", "Apply");
    AddButton(buttons, "ButtonHelp", "&Help");
    layout->addWidget(panel);
}
