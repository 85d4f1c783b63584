// What the options dialog does: showing it with its result, the four buttons along its bottom, the
// font boxes, the date-format help, the update button, the drops on the two image-folder memos, the
// desktop-extent label, the credits text, the emergency keys and the Menu key. What happens around it
// (applying, saving, restoring the main screen) is the host's (app/main_options.h).
#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "foundation/dropper.h"
#include "options/fontchooser.h"
#include "options/optionsform.h"
#include "options/optionwidgets.h"

namespace {

// The fields of C's strftime that the custom date texts understand.
const std::pair<const char *, const char *> kDateFields[] = {
    {"%a", "Abbreviated weekday name"},
    {"%A", "Full weekday name"},
    {"%b", "Abbreviated month name"},
    {"%B", "Full month name"},
    {"%c", "Date and time representation appropriate for locale"},
    {"%d", "Day of month as decimal number (01 \u2013 31) [%e no leading 0]"},
    {"%H", "Hour in 24-hour format (00 \u2013 23)"},
    {"%I", "Hour in 12-hour format (01 \u2013 12)"},
    {"%l", "Hour in 12-hour format (1 \u2013 12 no leading space)"},
    {"%j", "Day of year as decimal number (001 \u2013 366)"},
    {"%m", "Month as decimal number (01 \u2013 12)"},
    {"%M", "Minute as decimal number (00 \u2013 59)"},
    {"%p", "Current locale's A.M./P.M. indicator for 12-hour clock"},
    {"%S", "Second as decimal number (00 \u2013 59)"},
    {"%U", "Week of year as decimal number, with Sunday as first day of week (00 \u2013 53)"},
    {"%w", "Weekday as decimal number (0 \u2013 6; Sunday is 0)"},
    {"%W", "Week of year as decimal number, with Monday as first day of week (00 \u2013 53)"},
    {"%x", "Date representation for current locale"},
    {"%X", "Time representation for current locale"},
    {"%y", "Year without century, as decimal number (00 \u2013 99)"},
    {"%Y", "Year with century, as decimal number"},
    {"%z", "Time-zone name (%Z for abbreviation)"},
};

} // namespace

std::string DateFormatHelpText() {
    std::string text = "Fields for use in custom date format (from strftime function in c library):\r\n";
    for (const auto &[field, description] : kDateFields)
        text += std::string("  ") + field + "\t" + description + "\r\n";
    return text;
}

void TOptionsForm::ConnectOperations() {
    auto button = [this](const char *name) { return findChild<QPushButton *>(name); };
    connect(button("ButtonAccept"), &QPushButton::clicked, this, &TOptionsForm::ButtonAcceptClick);
    connect(button("ButtonCancel"), &QPushButton::clicked, this, &TOptionsForm::ButtonCancelClick);
    connect(button("ButtonApply"), &QPushButton::clicked, this, &TOptionsForm::ButtonApplyClick);
    connect(button("ButtonHelp"), &QPushButton::clicked, this, &TOptionsForm::ButtonHelpClick);
    connect(button("ButtonCheckUpdates"), &QPushButton::clicked, this, &TOptionsForm::ButtonCheckUpdatesClick);
    connect(button("ButtonRestoreDefaultFont"), &QPushButton::clicked, this,
            &TOptionsForm::ButtonRestoreDefaultFontClick);
    connect(button("ButtonShowFormattingHelp"), &QPushButton::clicked, this,
            &TOptionsForm::ButtonShowFormattingHelpClick);
    const std::pair<const char *, NyOptionName> fontButtons[] = {
        {"ButtonFontModify1", nyoption::LabelFont1},
        {"ButtonFontModify2", nyoption::LabelFont2},
        {"ButtonFontModify3", nyoption::LabelFont3},
        {"ButtonFontModify4", nyoption::LabelFont4},
        {"ButtonFontModifyDate", nyoption::LabelFontDate}};
    for (const auto &[buttonName, label] : fontButtons)
        connect(button(buttonName), &QPushButton::clicked, this, [this, label] { ModifyLabelFont(label); });
    // Every way of closing reports once: Accept, Cancel, Escape, the close box, the emergency keys.
    connect(this, &QDialog::finished, this, &TOptionsForm::FormClose);
    // The emergency keys are looked for in every key of the program rather than by a window shortcut:
    // once a drop-down list or a menu has held the keyboard under the key lock, the dialog still gets
    // the keys but is no longer Qt's active window, and a window shortcut would stay silent.
    if (qApp)
        qApp->installEventFilter(this);

    // Files and folders dropped from a file manager become new last lines of the two image-folder memos.
    auto makeDropper = [this](NyOptionName memo) {
        auto *dropper = new TFileDropper(this);
        dropper->AllowDir = true;
        dropper->OnlyDirs = true;
        dropper->OnDrop = [this, memo](TFileDropper *, const std::string &name) {
            AppendDroppedName(memo, name);
        };
        dropper->SetDropSite(Control(memo.Control()));
        return dropper;
    };
    dropperDefaultImages_ = makeDropper(nyoption::MemoAdditionalDefaultDirectories);
    dropperDefaultImages_->setObjectName("FileDropperDefaultImages");
    dropperRejectImageDirs_ = makeDropper(nyoption::MemoIgnoreImagePatterns);
    dropperRejectImageDirs_->setObjectName("FileDropperRejectImageDirs");
}

// ---- showing ----

int TOptionsForm::ShowModalDialog() {
    dialogResult_ = 0;
    imageDirsChanged_ = false;
    // The keyboard starts on the page tree, the dialog's way around.
    optionTree_->setFocus();
    exec();
    return dialogResult_;
}

void TOptionsForm::ShowModelessDialog() {
    dialogResult_ = 0;
    imageDirsChanged_ = false;
    optionTree_->setFocus();
    show();
    raise();
    activateWindow();
}

void TOptionsForm::SetDialogFrameStyle(bool free) {
    // Qt hides a shown window when its flags change, and a hidden modal dialog ends its loop without
    // reporting: never while shown.
    if (isVisible())
        return;
    const bool onTop = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    Qt::WindowFlags flags = free ? (Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                    Qt::WindowCloseButtonHint)
                                 : (Qt::Dialog | Qt::FramelessWindowHint);
    if (onTop)
        flags |= Qt::WindowStaysOnTopHint;
    if (windowFlags() != flags)
        setWindowFlags(flags);
}

void TOptionsForm::ShowDesktopExtent(int width, int height) {
    if (auto *label = findChild<QLabel *>("LabelInfoDesktopExtent"))
        label->setText(QString("Total Extent of Desktop Window: %1 x %2").arg(width).arg(height));
}

void TOptionsForm::ShowCreditsText(const std::string &text) {
    auto *memo = findChild<QPlainTextEdit *>("MemoExtraAboutInfo");
    if (!memo)
        return;
    QString shown = QString::fromStdString(text);
    shown.replace("\r\n", "\n");
    memo->setPlainText(shown);
    memo->moveCursor(QTextCursor::Start);
}

// ---- the buttons ----

void TOptionsForm::ButtonAcceptClick() {
    dialogResult_ = 1;
    done(QDialog::Accepted);
}

void TOptionsForm::ButtonCancelClick() {
    dialogResult_ = 0;
    done(QDialog::Rejected);
}

void TOptionsForm::ButtonApplyClick() {
    if (host_)
        host_->ApplyAcceptedOptions(false);
}

void TOptionsForm::HideMainFormForHelper() {
    if (host_ && (host_->IsMainFormVisible() || isVisible()))
        host_->HideMainForm();
}

void TOptionsForm::ButtonHelpClick() {
    if (!host_)
        return;
    // Without the file nothing would open: the screens stay where they are and the user learns which
    // file is missing.
    const std::string help = host_->HelpFile();
    std::error_code error;
    if (!std::filesystem::is_regular_file(help, error)) {
        ShowText("The help file " + help + " was not found.");
        return;
    }
    HideMainFormForHelper();
    host_->ShowHelp();
}

void TOptionsForm::ButtonCheckUpdatesClick() {
    HideMainFormForHelper();
    if (host_)
        host_->RunUpdater("-show");
}

void TOptionsForm::FormClose() {
    if (host_)
        host_->OptionsClosed(dialogResult_ == 1);
}

namespace {

bool IsEmergencyKey(const QKeyEvent &event) {
    const Qt::KeyboardModifiers mods = event.modifiers();
    return mods.testFlag(Qt::ControlModifier) && mods.testFlag(Qt::AltModifier) &&
           (event.key() == Qt::Key_Escape || event.key() == Qt::Key_Delete);
}

} // namespace

// A widget of the dialog's: inside it, or in a window it opened (a drop-down list, a menu, a box).
bool TOptionsForm::IsOwnWidget(const QObject *object) const {
    for (auto *widget = qobject_cast<const QWidget *>(object); widget; widget = widget->parentWidget())
        if (widget == this)
            return true;
    return false;
}

bool TOptionsForm::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::KeyPress && isVisible() && IsOwnWidget(watched) &&
        IsEmergencyKey(*static_cast<QKeyEvent *>(event))) {
        // A list or menu that is open closes first, so that its grab is let go before the program ends.
        if (QWidget *popUp = QApplication::activePopupWidget())
            popUp->close();
        FormKeyDown();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The Menu key opens the menu of the control that has the keyboard. Qt gives its event to the focus
// widget of the window it counts as active; after a pop-up closed under the key lock it counts none,
// and the event comes to the dialog itself, while the keys still go to its focused control: the event
// goes on to that control, as it would in the active window.
void TOptionsForm::contextMenuEvent(QContextMenuEvent *event) {
    QWidget *focused = focusWidget();
    if (event->reason() != QContextMenuEvent::Keyboard || passingMenuKey_ || !focused || focused == this ||
        !isAncestorOf(focused)) {
        QDialog::contextMenuEvent(event);
        return;
    }
    const QPoint at = focused->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, at, focused->mapToGlobal(at), event->modifiers());
    // A control without a menu hands the event back up to the dialog: it ends here then.
    passingMenuKey_ = true;
    QApplication::sendEvent(focused, &menuKey);
    passingMenuKey_ = false;
    event->accept();
}

void TOptionsForm::FormKeyDown() {
    // The host learns of the exit first, so that closing does not put the main screen back; the
    // dialog closes as cancelled either way.
    if (host_)
        host_->RequestExit();
    if (isVisible())
        done(QDialog::Rejected);
}

// ---- fonts ----

void TOptionsForm::ModifyLabelFont(NyOptionName labelName) {
    auto *label = Find<TFontLabel>(labelName.Control());
    if (!label)
        return;
    NyFontRecord font = label->FontRecord();
    const bool chosen = fontPicker_ ? fontPicker_(this, font) : ChooseLabelFont(this, font);
    if (chosen)
        label->SetFontRecord(font);
}

void TOptionsForm::ButtonRestoreDefaultFontClick() {
    NyFontRecord font = LabelFont(nyoption::LabelFont1);
    font.name = "Arial";
    font.SetSize(96);
    font.color = clWhite;
    font.style = fsBold;
    SetLabelFont(nyoption::LabelFont1, font);
}

// ---- texts and drops ----

void TOptionsForm::ShowText(const std::string &text) {
    if (messageSink_) {
        messageSink_(text);
        return;
    }
    QString shown = QString::fromStdString(text);
    shown.replace("\r\n", "\n");
    QMessageBox::information(this, windowTitle(), shown);
}

void TOptionsForm::ButtonShowFormattingHelpClick() {
    ShowText(DateFormatHelpText());
}

void TOptionsForm::AppendDroppedName(NyOptionName memoName, const std::string &name) {
    std::vector<std::string> lines = Lines(memoName);
    lines.push_back(name);
    SetLines(memoName, lines);
}
