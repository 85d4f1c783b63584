#include "options/optionsform.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "options/optionstree.h"
#include "options/optionwidgets.h"

namespace {

constexpr int kClientWidth = 634;
constexpr int kClientHeight = 505;
constexpr int kTreeWidth = 173;

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

// The sizes a page's layouts ask for, computed afresh: a page that was never shown still has those of
// the font it was built with, as its controls tell no layout of a change while they are hidden.
// Innermost first, so that each layout sees its boxes' new sizes.
void RefreshLayouts(QWidget *widget) {
    QList<QWidget *> widgets = widget->findChildren<QWidget *>();
    widgets.prepend(widget);
    for (auto it = widgets.crbegin(); it != widgets.crend(); ++it)
        if (QLayout *layout = (*it)->layout()) {
            layout->invalidate();
            layout->activate();
        }
}

} // namespace

TOptionsForm::TOptionsForm(NyProduct product, QWidget *parent) : QDialog(parent), product_(product) {
    setObjectName("OptionsForm");
    setWindowTitle("Options and Preferences");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The design font; start-up gives the form a font sized for the screen.
    QFont designFont("Tahoma");
    designFont.setPixelSize(11);
    setFont(designFont);

    auto *formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);

    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter_ = splitter;
    splitter->setObjectName("OptionsTreeSplitter");
    splitter->setChildrenCollapsible(false);
    optionTree_ = new QTreeWidget(splitter);
    optionTree_->setObjectName("OptionTreeTreeView");
    pages_ = new QTabWidget(splitter);
    pages_->setObjectName("OptionTreePageControl");
    pages_->setDocumentMode(true);
    // Only the tree selects pages. The hidden tab bar takes no focus: Tab from the tree goes on to the
    // shown page's first control, not into a bar that cannot have the keyboard.
    pages_->tabBar()->hide();
    pages_->tabBar()->setFocusPolicy(Qt::NoFocus);
    pages_->setFocusPolicy(Qt::NoFocus);
    splitter->addWidget(optionTree_);
    splitter->addWidget(pages_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({kTreeWidth, kClientWidth - kTreeWidth});
    formLayout->addWidget(splitter, 1);

    using Builder = void (TOptionsForm::*)(QBoxLayout *);
    static const std::map<std::string, Builder, std::less<>> builders = {
        {"TabSheetGeneralOptions", &TOptionsForm::BuildGeneralPage},
        {"TabSheetDefaultMissingNodePage", &TOptionsForm::BuildMissingNodePage},
        {"TabSheetQuickMessage", &TOptionsForm::BuildQuickMessagePage},
        {"TabSheetTransitions", &TOptionsForm::BuildTransitionsPage},
        {"TabSheetMonitors", &TOptionsForm::BuildMonitorsPage},
        {"TabSheetInternal", &TOptionsForm::BuildInternalPage},
        {"TabSheetImageCells", &TOptionsForm::BuildImageCellsPage},
        {"TabSheetImageDirectories", &TOptionsForm::BuildImageDirectoriesPage},
        {"TabSheetQuoteCells", &TOptionsForm::BuildQuoteCellsPage},
        {"TabSheetQuoteFonts", &TOptionsForm::BuildQuoteFontsPage},
        {"TabSheetBooks", &TOptionsForm::BuildBooksPage},
        {"TabSheetDateTime", &TOptionsForm::BuildDateTimePage},
        {"TabSheetDateDetails", &TOptionsForm::BuildDateDetailsPage},
        {"TabSheetUpdates", &TOptionsForm::BuildUpdatesPage},
        {"TabSheet1", &TOptionsForm::BuildAboutPage},
        {"TabSheetSpeechMode", &TOptionsForm::BuildSpeechModePage},
    };
    for (const NyOptionPage &page : OptionPages()) {
        QWidget *sheet = AddPage(page);
        // Pages scroll rather than squeeze when the platform's controls are larger than designed; the
        // dialog is made wide enough that they need not scroll sideways (FitWidestPage).
        auto *scroller = new QScrollArea(sheet);
        pageScrollers_.push_back(scroller);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidgetResizable(true);
        // Not a Tab stop of its own: Tab goes from the tree straight to the page's first control, and
        // the page scrolls to show whichever control has the keyboard.
        scroller->setFocusPolicy(Qt::NoFocus);
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        (this->*builders.at(page.name))(layout);
        layout->addStretch(1);
        scroller->setWidget(content);
        auto *sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
        sheetLayout->addWidget(scroller);
    }
    pages_->setCurrentWidget(pages_->findChild<QWidget *>(kFirstOptionPage));

    BuildButtonPanel(formLayout);
    BuildOptionTree();

    resize(kClientWidth, kClientHeight);
    // The designed minimum of 640 x 530 counts the dialog frame; the client part of it is the design size.
    setMinimumSize(kClientWidth, kClientHeight);

    ApplyDefaults();

    // Connected after the defaults so that building the form does not count as a change.
    for (const NyOptionName memo :
         {nyoption::MemoAdditionalDefaultDirectories, nyoption::MemoIgnoreImagePatterns})
        connect(Find<QPlainTextEdit>(memo.Control()), &QPlainTextEdit::textChanged, this,
                &TOptionsForm::ImageDirsChangeEvent);
    for (const NyOptionName group :
         {nyoption::CheckGroupBoxAdditionalDefaultDirectories, nyoption::CheckGroupBoxIgnoreImagePatterns})
        connect(Find<QGroupBox>(group.Control()), &QGroupBox::clicked, this,
                &TOptionsForm::ImageDirsChangeEvent);
    ConnectOperations();
}

void TOptionsForm::FitWidestPage() {
    ensurePolished();
    // Each page at the width its controls ask for, so that choice lists show their longest item whole,
    // with room for a vertical scroll bar.
    int page = 0;
    for (QScrollArea *scroller : pageScrollers_) {
        QWidget *content = scroller->widget();
        RefreshLayouts(content);
        page = std::max(page, std::max(content->sizeHint().width(), content->minimumSizeHint().width()) +
                                  scroller->verticalScrollBar()->sizeHint().width() +
                                  2 * scroller->frameWidth());
    }
    const QList<int> sizes = splitter_->sizes();
    const int tree = !sizes.isEmpty() && sizes.front() > 0 ? sizes.front() : kTreeWidth;
    const QMargins margins = layout()->contentsMargins();
    int wanted =
        std::max(kClientWidth, margins.left() + tree + splitter_->handleWidth() + page + margins.right());
    if (const QScreen *shownOn = screen()) {
        const int frame = frameGeometry().width() - width();
        wanted = std::max(kClientWidth, std::min(wanted, shownOn->availableGeometry().width() - frame));
    }
    setMinimumWidth(wanted);
    if (width() < wanted) {
        resize(wanted, height());
        // The tree keeps its width; the pages take what was added.
        splitter_->setSizes(
            {tree, wanted - margins.left() - margins.right() - tree - splitter_->handleWidth()});
    }
}

void TOptionsForm::showEvent(QShowEvent *event) {
    FitWidestPage();
    QDialog::showEvent(event);
}

void TOptionsForm::ApplyDefaults() {
    for (const NyOptionRow *row : SavedOptions(product_))
        SetEntryValue(*row, DefaultValue(*row, product_));
}

void TOptionsForm::ImageDirsChangeEvent() {
    imageDirsChanged_ = true;
}

// ---- look-ups and accessors ----

QWidget *TOptionsForm::Control(std::string_view name) const {
    auto found = controls_.find(name);
    return found == controls_.end() ? nullptr : found->second;
}

namespace {

void WarnNoControl(std::string_view name) {
    qWarning() << "TOptionsForm: no option control" << QString::fromUtf8(name.data(), name.size())
               << "of the kind asked for";
}

} // namespace

template <typename T> T *TOptionsForm::Find(std::string_view name) const {
    T *control = qobject_cast<T *>(Control(name));
    if (!control)
        WarnNoControl(name);
    return control;
}
// The dialog's operations (optionsform_ops.cpp) look up font labels too.
template TFontLabel *TOptionsForm::Find<TFontLabel>(std::string_view name) const;

void TOptionsForm::Register(QWidget *control, std::string_view name) {
    control->setObjectName(QString::fromUtf8(name.data(), name.size()));
    controls_.emplace(std::string(name), control);
}

const NyOptionRow &TOptionsForm::RowOf(const char *name) const {
    const NyOptionRow *row = FindOptionRow(name);
    Q_ASSERT_X(row, "TOptionsForm", name);
    return *row;
}

bool TOptionsForm::Checked(NyOptionName name) const {
    QWidget *control = Control(name.Control());
    if (auto *box = qobject_cast<QCheckBox *>(control))
        return box->isChecked();
    auto *group = Find<QGroupBox>(name.Control());
    if (!group)
        return false;
    // A radio group is a group box too, but has no check mark.
    if (!group->isCheckable())
        WarnNoControl(name.Control());
    return group->isCheckable() && group->isChecked();
}

void TOptionsForm::SetChecked(NyOptionName name, bool checked) {
    QWidget *control = Control(name.Control());
    if (auto *box = qobject_cast<QCheckBox *>(control))
        box->setChecked(checked);
    else if (auto *group = Find<QGroupBox>(name.Control()))
        group->setChecked(checked);
}

int TOptionsForm::Value(NyOptionName name) const {
    auto *edit = Find<QSpinBox>(name.Control());
    return edit ? edit->value() : 0;
}

void TOptionsForm::SetValue(NyOptionName name, int value) {
    if (auto *edit = Find<QSpinBox>(name.Control()))
        edit->setValue(value);
}

int TOptionsForm::ItemIndex(NyOptionName name) const {
    QWidget *control = Control(name.Control());
    if (auto *combo = qobject_cast<QComboBox *>(control))
        return combo->currentIndex();
    auto *radios = Find<TRadioGroup>(name.Control());
    return radios ? radios->ItemIndex() : -1;
}

void TOptionsForm::SetItemIndex(NyOptionName name, int index) {
    QWidget *control = Control(name.Control());
    if (auto *combo = qobject_cast<QComboBox *>(control))
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    else if (auto *radios = Find<TRadioGroup>(name.Control()))
        radios->SetItemIndex(index);
}

std::vector<std::string> TOptionsForm::Lines(NyOptionName name) const {
    auto *memo = Find<QPlainTextEdit>(name.Control());
    return memo ? SplitMemoText(memo->toPlainText().toStdString()) : std::vector<std::string>();
}

void TOptionsForm::SetLines(NyOptionName name, const std::vector<std::string> &lines) {
    if (auto *memo = Find<QPlainTextEdit>(name.Control()))
        memo->setPlainText(Q(JoinMemoLines(lines)));
}

std::string TOptionsForm::Text(NyOptionName name) const {
    auto *edit = Find<QLineEdit>(name.Control());
    return edit ? edit->text().toStdString() : std::string();
}

void TOptionsForm::SetText(NyOptionName name, const std::string &text) {
    if (auto *edit = Find<QLineEdit>(name.Control()))
        edit->setText(Q(text));
}

NyFontRecord TOptionsForm::LabelFont(NyOptionName name) const {
    auto *label = Find<TFontLabel>(name.Control());
    return label ? label->FontRecord() : NyFontRecord();
}

void TOptionsForm::SetLabelFont(NyOptionName name, const NyFontRecord &font) {
    if (auto *label = Find<TFontLabel>(name.Control()))
        label->SetFontRecord(font);
}

bool TOptionsForm::EntryValue(const NyOptionRow &row, NyOptionValue &value) const {
    value = NyOptionValue();
    if (row.kind == NyOptionKind::NoControl || !Control(row.control))
        return false;
    const NyOptionName name(row.control);
    switch (row.kind) {
    case NyOptionKind::CheckBox:
    case NyOptionKind::CheckGroupBox:
        value.number = Checked(name) ? 1 : 0;
        return true;
    case NyOptionKind::NumberEdit:
        value.number = Value(name);
        return true;
    case NyOptionKind::ComboBox:
    case NyOptionKind::RadioGroup:
        value.number = ItemIndex(name);
        return true;
    case NyOptionKind::Memo:
        value.lines = Lines(name);
        return true;
    case NyOptionKind::Edit:
        value.text = Text(name);
        return true;
    case NyOptionKind::FontLabel:
        return GetFontProperty(LabelFont(name), FontPropertyOf(row), value.number, value.text);
    case NyOptionKind::NoControl:
        break;
    }
    return false;
}

bool TOptionsForm::SetEntryValue(const NyOptionRow &row, const NyOptionValue &value) {
    if (row.kind == NyOptionKind::NoControl || !Control(row.control))
        return false;
    const NyOptionName name(row.control);
    switch (row.kind) {
    case NyOptionKind::CheckBox:
    case NyOptionKind::CheckGroupBox:
        SetChecked(name, value.number != 0);
        return true;
    case NyOptionKind::NumberEdit:
        SetValue(name, value.number);
        return true;
    case NyOptionKind::ComboBox:
    case NyOptionKind::RadioGroup:
        SetItemIndex(name, value.number);
        return true;
    case NyOptionKind::Memo:
        SetLines(name, value.lines);
        return true;
    case NyOptionKind::Edit:
        SetText(name, value.text);
        return true;
    case NyOptionKind::FontLabel: {
        NyFontRecord font = LabelFont(name);
        if (!SetFontProperty(font, FontPropertyOf(row), value.number, value.text))
            return false;
        SetLabelFont(name, font);
        return true;
    }
    case NyOptionKind::NoControl:
        break;
    }
    return false;
}

// ---- the tree ----

void TOptionsForm::BuildOptionTree() {
    optionTree_->setHeaderHidden(true);
    optionTree_->setRootIsDecorated(false);
    optionTree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    optionTree_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const std::string &caption : OptionTreeNodes(product_))
        optionTree_->addTopLevelItem(new QTreeWidgetItem(QStringList{Q(caption)}));

    // The connector selects the node of the page shown first.
    treeConnector_ = new THvOptionsTree_Connector(this);
    treeConnector_->setObjectName("HvOptionsTree_Connector1");
    treeConnector_->MissingNodeTabSheet = pages_->findChild<QWidget *>("TabSheetDefaultMissingNodePage");
    treeConnector_->SetExtTreeView(optionTree_);
    treeConnector_->SetExtPageControl(pages_);
}
