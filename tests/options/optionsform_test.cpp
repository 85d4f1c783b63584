// The options dialog as built: every saved entry finds its control with its caption and default, the
// choice lists, the tree, the typed accessors and the image-folder change flag.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "options/optionsform.h"
#include "options/optionstree.h"
#include "options/optionwidgets.h"
#include "tests/support/optionwarnings.h"

namespace {

QString Q(const std::string &text) {
    return QString::fromStdString(text);
}

// The text shown with a control: its own caption, or the label that names it as buddy.
QString CaptionOf(const TOptionsForm &form, QWidget *control) {
    if (auto *box = qobject_cast<QCheckBox *>(control))
        return box->text();
    if (auto *group = qobject_cast<QGroupBox *>(control))
        return group->title();
    if (auto *label = qobject_cast<QLabel *>(control))
        return label->text();
    for (QLabel *label : form.findChildren<QLabel *>())
        if (label->buddy() == control)
            return label->text();
    return {};
}

bool KindMatches(QWidget *control, const NyOptionRow &row) {
    switch (row.kind) {
    case NyOptionKind::CheckBox:
        return qobject_cast<QCheckBox *>(control) != nullptr;
    case NyOptionKind::CheckGroupBox: {
        auto *group = qobject_cast<QGroupBox *>(control);
        return group && group->isCheckable() && !qobject_cast<TRadioGroup *>(control);
    }
    case NyOptionKind::NumberEdit: {
        auto *edit = qobject_cast<QSpinBox *>(control);
        const bool splitCount = row.control == "NumberEditSplitColumns" || row.control == "NumberEditSplitRows";
        return edit && edit->minimum() == (splitCount ? 1 : 0) && edit->maximum() == row.maximum;
    }
    case NyOptionKind::ComboBox: {
        auto *combo = qobject_cast<QComboBox *>(control);
        return combo && !combo->isEditable();
    }
    case NyOptionKind::RadioGroup:
        return qobject_cast<TRadioGroup *>(control) != nullptr;
    case NyOptionKind::Memo:
        return qobject_cast<QPlainTextEdit *>(control) != nullptr;
    case NyOptionKind::Edit:
        return qobject_cast<QLineEdit *>(control) != nullptr;
    case NyOptionKind::FontLabel:
        return qobject_cast<TFontLabel *>(control) != nullptr;
    case NyOptionKind::NoControl:
        break;
    }
    return false;
}

// Reads the widget itself, not through the form's accessors.
NyOptionValue ReadWidget(QWidget *control, const NyOptionRow &row) {
    NyOptionValue value;
    switch (row.kind) {
    case NyOptionKind::CheckBox:
        value.number = qobject_cast<QCheckBox *>(control)->isChecked();
        break;
    case NyOptionKind::CheckGroupBox:
        value.number = qobject_cast<QGroupBox *>(control)->isChecked();
        break;
    case NyOptionKind::NumberEdit:
        value.number = qobject_cast<QSpinBox *>(control)->value();
        break;
    case NyOptionKind::ComboBox:
        value.number = qobject_cast<QComboBox *>(control)->currentIndex();
        break;
    case NyOptionKind::RadioGroup: {
        value.number = -1;
        const auto buttons = control->findChildren<QRadioButton *>();
        for (int i = 0; i < buttons.size(); ++i)
            if (buttons[i]->isChecked())
                value.number = i;
        break;
    }
    case NyOptionKind::Memo:
        value.lines = SplitMemoText(qobject_cast<QPlainTextEdit *>(control)->toPlainText().toStdString());
        break;
    case NyOptionKind::Edit:
        value.text = qobject_cast<QLineEdit *>(control)->text().toStdString();
        break;
    case NyOptionKind::FontLabel:
        GetFontProperty(qobject_cast<TFontLabel *>(control)->FontRecord(), FontPropertyOf(row), value.number,
                        value.text);
        break;
    case NyOptionKind::NoControl:
        break;
    }
    return value;
}

class OptionsFormByProduct : public ::testing::TestWithParam<NyProduct> {
  protected:
    void SetUp() override { form = std::make_unique<TOptionsForm>(GetParam()); }
    QWidget *Named(const std::string &name) const { return form->findChild<QWidget *>(Q(name)); }
    std::unique_ptr<TOptionsForm> form;
};

TEST_P(OptionsFormByProduct, EverySavedEntryFindsItsControlHoldingItsDefault) {
    for (const NyOptionRow &row : OptionTable()) {
        SCOPED_TRACE(row.entry);
        QWidget *control = Named(row.control);
        if (row.kind == NyOptionKind::NoControl || !RowInProduct(row, GetParam())) {
            EXPECT_EQ(control, nullptr);
            NyOptionValue value;
            EXPECT_FALSE(form->EntryValue(row, value));
            continue;
        }
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(KindMatches(control, row));
        QWidget *page = Named(row.page);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->isAncestorOf(control));
        EXPECT_EQ(CaptionOf(*form, control), Q(row.caption));
        EXPECT_EQ(control->toolTip(), Q(row.hint));

        const NyOptionValue expected = DefaultValue(row, GetParam());
        EXPECT_EQ(ReadWidget(control, row), expected);
        NyOptionValue value;
        EXPECT_TRUE(form->EntryValue(row, value));
        EXPECT_EQ(value, expected);
    }
}

// A name the program reads is a control of the dialog in each product that saves it.
TEST_P(OptionsFormByProduct, EveryListedNameIsAControlOfTheDialog) {
    for (const NyOptionName name : kOptionNames) {
        SCOPED_TRACE(std::string(name.Control()));
        const NyOptionRow *row = FindOptionRow(name.Control());
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(form->Control(name.Control()) != nullptr, RowInProduct(*row, GetParam()));
    }
}

TEST_P(OptionsFormByProduct, ProductDifferences) {
    const bool solvane = GetParam() == NyProduct::Solvane;
    EXPECT_EQ(form->Value(nyoption::NumberEditSplitRows), solvane ? 3 : 2);
    EXPECT_EQ(form->Checked(nyoption::CheckboxImageSpanMonitors), solvane);
    EXPECT_EQ(form->Checked(nyoption::CheckBoxRespondToOptionKeys), solvane);
    EXPECT_EQ(Named("CheckBoxSpeakWords") == nullptr, solvane);
    EXPECT_EQ(Named("CheckBoxEnableSpeechRecognition") == nullptr, solvane);
    auto *pages = form->findChild<QTabWidget *>("OptionTreePageControl");
    EXPECT_EQ(pages->tabText(pages->indexOf(Named("TabSheetSpeechMode"))),
              solvane ? "Speech Recognition Mode" : "Speech/Recognition Options");
}

TEST_P(OptionsFormByProduct, ChoiceControlsHoldTheirItemsExactly) {
    const std::map<std::string, QStringList> expected = {
        {"RadioGroupShowQuote", {"Always", "Sometimes", "Never"}},
        {"ComboBoxCropOrStretch", {"Stretch aspect ratio to fit", "Crop and preserve aspect"}},
        {"ComboBoxCropRatioLimits", {"Obey Limits", "Allow Square", "Allow Inverse", "No Limits"}},
        {"ComboBoxCropSizing",
         {"No shrinking", "Shrink maximally", "Shrink up to 75%", "Shrink up to 50%", "Shrink up to 25%",
          "Shrink up to 10%", "Shrink up to 5%", "Shrink randomly"}},
        {"ComboBoxSizeTo", {"Fit small dimension", "Fit entire image", "Small images fit"}},
        {"ComboBoxImageRescaleFilter",
         {"None (fastest)", "FastLinear (fast)", "B-spline (slow; better enlargement)"}},
        {"ComboBoxRescaleMemoryMode", {"Faster (but uses more memory)", "Slower (but minimal memory use)"}},
        {"ComboBoxImageCellImageDir",
         {"Use specific Quote Book images if available",
          "Combine 1 or more Quote Book images with default images",
          "Combine 0 or more Quote Book images with default images",
          "Ignore Quote Book images; use default images instead"}},
    };
    for (const auto &[name, items] : expected) {
        SCOPED_TRACE(name);
        QStringList shown;
        if (auto *combo = form->findChild<QComboBox *>(Q(name))) {
            for (int i = 0; i < combo->count(); ++i)
                shown << combo->itemText(i);
        } else if (auto *radios = form->findChild<TRadioGroup *>(Q(name))) {
            for (QRadioButton *button : radios->findChildren<QRadioButton *>())
                shown << button->text();
        }
        EXPECT_EQ(shown, items);
    }
}

TEST_P(OptionsFormByProduct, TreeNodesSelectTheirPages) {
    auto *tree = form->findChild<QTreeWidget *>("OptionTreeTreeView");
    auto *pages = form->findChild<QTabWidget *>("OptionTreePageControl");
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(pages, nullptr);
    EXPECT_TRUE(pages->tabBar()->isHidden());

    // The page shown first, with its node selected.
    EXPECT_EQ(pages->currentWidget()->objectName(), "TabSheetSpeechMode");
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), pages->tabText(pages->currentIndex()));

    std::vector<std::string> messages;
    form->OptionsTreeConnector().OnMessage = [&](const std::string &text) { messages.push_back(text); };
    const std::vector<std::string> nodes = OptionTreeNodes(GetParam());
    ASSERT_EQ(tree->topLevelItemCount(), static_cast<int>(nodes.size()));
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *node = tree->topLevelItem(i);
        EXPECT_EQ(node->text(0), Q(nodes[i]));
        EXPECT_EQ(node->childCount(), 0);
        tree->setCurrentItem(node);
        EXPECT_EQ(pages->tabText(pages->currentIndex()), node->text(0));
    }
    EXPECT_TRUE(messages.empty()) << "every node names a page";
    // The two pages without a node are never shown from the tree.
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_EQ(pages->currentWidget()->objectName(), "TabSheetGeneralOptions");
}

INSTANTIATE_TEST_SUITE_P(Products, OptionsFormByProduct,
                         ::testing::Values(NyProduct::Tindrel, NyProduct::Solvane), [](const auto &info) {
                             return std::string(info.param == NyProduct::Tindrel ? "Tindrel" : "Solvane");
                         });

TEST(OptionsForm, WindowAndButtons) {
    TOptionsForm form(NyProduct::Tindrel);
    form.show();
    EXPECT_EQ(form.windowTitle(), "Options and Preferences");
    // The design size, wider where the widest page needs it.
    EXPECT_GE(form.width(), 634);
    EXPECT_EQ(form.height(), 505);
    EXPECT_EQ(form.findChild<QWidget *>("OptionTreeTreeView")->width(), 173);
    auto *panel = form.findChild<QWidget *>("ButtonControlPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->height(), 32);
    const std::pair<const char *, const char *> buttons[] = {{"ButtonAccept", "Accept"},
                                                             {"ButtonCancel", "Cancel"},
                                                             {"ButtonApply", "Apply"},
                                                             {"ButtonHelp", "&Help"}};
    int lastX = -1;
    for (const auto &[name, caption] : buttons) {
        auto *button = panel->findChild<QPushButton *>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), caption);
        EXPECT_GT(button->x(), lastX) << name; // left to right in this order
        lastX = button->x();
    }
    EXPECT_FALSE(form.GetImageDirsChanged());
}

// Every page at the dialog's default size, on the real widgets: nothing needs a sideways scroll bar and
// no text is cut, with the design font, the font the program gives the dialog at start-up, and a
// larger one.
struct PageFontCase {
    const char *name;
    const char *family;
    int pixels;
};

void PrintTo(const PageFontCase &c, std::ostream *os) {
    *os << c.name;
}

class DialogPagesFit : public ::testing::TestWithParam<PageFontCase> {};

// The widget's text, when it is one that shows a text of its own.
QString ShownText(QWidget *widget) {
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        return button->text();
    if (auto *group = qobject_cast<QGroupBox *>(widget))
        return group->title();
    if (auto *combo = qobject_cast<QComboBox *>(widget))
        return combo->currentText();
    return {};
}

TEST_P(DialogPagesFit, NoPageScrollsSidewaysAndNoTextIsCut) {
    TOptionsForm form(NyProduct::Tindrel);
    QFont font(GetParam().family);
    font.setPixelSize(GetParam().pixels);
    form.setFont(font);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QRect screen = form.screen()->availableGeometry();
    EXPECT_LE(form.frameGeometry().width(), screen.width()) << "within the screen";
    EXPECT_EQ(form.findChild<QWidget *>("OptionTreeTreeView")->width(), 173);

    auto *pages = form.findChild<QTabWidget *>("OptionTreePageControl");
    for (int i = 0; i < pages->count(); ++i) {
        QWidget *page = pages->widget(i);
        SCOPED_TRACE(page->objectName().toStdString());
        pages->setCurrentIndex(i);
        QApplication::processEvents();
        auto *scroller = page->findChild<QScrollArea *>();
        ASSERT_NE(scroller, nullptr);
        EXPECT_FALSE(scroller->horizontalScrollBar()->isVisible());
        EXPECT_EQ(scroller->horizontalScrollBar()->maximum(), 0);
        QWidget *viewport = scroller->viewport();
        for (QWidget *widget : scroller->widget()->findChildren<QWidget *>()) {
            const QString text = ShownText(widget);
            if (text.isEmpty() || !widget->isVisibleTo(page))
                continue;
            SCOPED_TRACE(text.toStdString());
            const QRect shown(widget->mapTo(viewport, QPoint(0, 0)), widget->size());
            EXPECT_GE(shown.left(), 0);
            EXPECT_LE(shown.right(), viewport->width() - 1) << "inside the page";
            auto *label = qobject_cast<QLabel *>(widget);
            if (label && label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << "every wrapped line shown";
            } else if (qobject_cast<QGroupBox *>(widget)) {
                EXPECT_GE(widget->width(), widget->minimumSizeHint().width())
                    << "the whole title in its width";
            } else {
                EXPECT_GE(widget->width(), widget->sizeHint().width()) << "the whole text in its width";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, DialogPagesFit,
                         ::testing::Values(PageFontCase{"Design", "Tahoma", 11},
                                           PageFontCase{"StartUp", "Microsoft Sans Serif", 11},
                                           PageFontCase{"Larger", "Microsoft Sans Serif", 14}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(OptionsForm, UnsavedNamedControls) {
    TOptionsForm form(NyProduct::Tindrel);
    const std::pair<const char *, const char *> named[] = {
        {"ButtonRestoreDefaultFont", "Restore Default Font Now"},
        {"ButtonFontModify1", "Modify"},
        {"ButtonFontModify4", "Modify"},
        {"ButtonFontModifyDate", "Modify"},
        {"ButtonShowFormattingHelp", "Date Formatting Help"},
        {"ButtonCheckUpdates", "Check for updates on the web now.."},
        {"ButtonBrowseBookDir", ""},
    };
    for (const auto &[name, caption] : named) {
        auto *button = form.findChild<QAbstractButton *>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->text(), caption) << name;
    }
    for (const char *name : {"CheckListBoxBooks", "RichEditBookInfo", "MemoHVAboutInfo", "MemoExtraAboutInfo",
                             "LabelInfoDesktopExtent", "OptionsTreeSplitter",
                             "TabSheetDefaultMissingNodePage", "TabSheetInternal"})
        EXPECT_NE(form.findChild<QWidget *>(name), nullptr) << name;
    EXPECT_TRUE(form.findChild<QTextEdit *>("RichEditBookInfo")->isReadOnly());
    EXPECT_EQ(form.findChild<QPlainTextEdit *>("MemoHVAboutInfo")->toPlainText().count('\n'), 3);
}

struct ControlStateCase {
    const char *name;
    bool enabled;
    bool hidden;
};

TEST(OptionsForm, DesignedEnabledAndHiddenStates) {
    TOptionsForm form(NyProduct::Tindrel);
    const ControlStateCase cases[] = {
        {"acCheckBoxKioskBlockTaskbar", false, false},
        {"acCheckBoxKioskBlockStartMenuKeys", false, false},
        {"acCheckBoxKioskBlockCAD", false, true},
        {"acEditPassword", false, false},
        {"CheckBoxFirstUse", true, true},
        {"MemoDisabledBooks", false, true},
        {"LabelFont4", false, false},
        {"ButtonFontModify4", false, false},
        {"LabelFont3", true, false},
    };
    for (const auto &c : cases) {
        QWidget *control = form.findChild<QWidget *>(c.name);
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(control->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(control->isHidden(), c.hidden) << c.name;
    }
    EXPECT_EQ(form.findChild<QLineEdit *>("acEditPassword")->echoMode(), QLineEdit::Password);

    // The experimental locks stay disabled when their group is switched on; the fourth font box's
    // controls follow its check mark.
    form.SetChecked(nyoption::acCheckGroupBoxKiosLocks, true);
    form.SetChecked(nyoption::acCheckGroupBoxFont4, true);
    EXPECT_FALSE(form.findChild<QWidget *>("acCheckBoxKioskBlockTaskbar")->isEnabled());
    EXPECT_TRUE(form.findChild<QWidget *>("LabelFont4")->isEnabled());
    EXPECT_TRUE(form.findChild<QWidget *>("ButtonFontModify4")->isEnabled());
}

TEST(OptionsForm, TypedAccessorsWriteAndReadTheControls) {
    TOptionsForm form(NyProduct::Tindrel);

    form.SetChecked(nyoption::acCheckBoxHideMouse, false);
    form.SetChecked(nyoption::acCheckGroupBoxMonitorMargins, true);
    EXPECT_FALSE(form.findChild<QCheckBox *>("acCheckBoxHideMouse")->isChecked());
    EXPECT_TRUE(form.Checked(nyoption::acCheckGroupBoxMonitorMargins));

    struct ValueCase {
        NyOptionName name;
        int written;
        int read;
    };
    const ValueCase values[] = {
        {nyoption::acNumberEditMonMarginY, 123, 123},
        {nyoption::acNumberEditMonMarginY, 401, 400}, // kept at the maximum
        {nyoption::acNumberEditImageMaxXCells, 99999, 99999},
        // The split counts divide the monitors: never below 1.
        {nyoption::NumberEditSplitRows, -1, 1},
        {nyoption::NumberEditSplitColumns, 0, 1},
        {nyoption::acNumberEditMonMarginX, -1, 0},
        {NyOptionName("acNumberEditDateItemsMax"), 0, 0},
    };
    for (const auto &c : values) {
        form.SetValue(c.name, c.written);
        EXPECT_EQ(form.Value(c.name), c.read) << c.name.Control() << " " << c.written;
    }

    const ValueCase indexes[] = {
        {nyoption::ComboBoxCropSizing, 3, 3},    {nyoption::ComboBoxCropSizing, 8, -1},
        {nyoption::ComboBoxSizeTo, 2, 2},        {nyoption::RadioGroupShowQuote, 2, 2},
        {nyoption::RadioGroupShowQuote, -1, -1}, {nyoption::RadioGroupShowQuote, 1, 1},
        {nyoption::RadioGroupShowQuote, 3, -1},
    };
    for (const auto &c : indexes) {
        form.SetItemIndex(c.name, c.written);
        EXPECT_EQ(form.ItemIndex(c.name), c.read) << c.name.Control() << " " << c.written;
    }

    const std::vector<std::string> lines = {"", "two", "%A\\n%B"};
    form.SetLines(nyoption::MemoQuickAwayHistory, lines);
    EXPECT_EQ(form.Lines(nyoption::MemoQuickAwayHistory), lines);

    form.SetText(NyOptionName("EditBookDir"), "Quotes/More");
    EXPECT_EQ(form.Text(NyOptionName("EditBookDir")), "Quotes/More");

    NyFontRecord font = form.LabelFont(nyoption::LabelFont2);
    EXPECT_EQ(font.name, "Times New Roman");
    EXPECT_EQ(font.style, fsBold | fsItalic);
    font.SetSize(40);
    font.color = clRed;
    form.SetLabelFont(nyoption::LabelFont2, font);
    EXPECT_EQ(form.LabelFont(nyoption::LabelFont2), font);
    auto *label = form.findChild<TFontLabel *>("LabelFont2");
    EXPECT_EQ(label->font().pixelSize(), -font.height);
    EXPECT_TRUE(label->font().italic());
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

TEST(OptionsForm, AccessorsAskedForTheWrongControlGiveNeutralValues) {
    TOptionsForm form(NyProduct::Tindrel);
    // Each wrong read warns, which fails any test that does it unawares.
    testsupport::ScopedOptionWarnings warnings;
    EXPECT_FALSE(form.Checked(NyOptionName("NoSuchControl")));
    EXPECT_FALSE(form.Checked(nyoption::RadioGroupShowQuote));
    EXPECT_EQ(form.Value(nyoption::CheckBoxFirstUse), 0);
    EXPECT_EQ(form.ItemIndex(nyoption::acNumberEditMonMarginY), -1);
    EXPECT_TRUE(form.Lines(NyOptionName("EditBookDir")).empty());
    EXPECT_EQ(form.Text(NyOptionName("MemoCustomTexts")), "");
    EXPECT_EQ(form.LabelFont(NyOptionName("LabelFontMissing")), NyFontRecord());
    form.SetValue(nyoption::CheckBoxFirstUse, 5);
    EXPECT_EQ(warnings.Caught(), 8);
    EXPECT_TRUE(form.Checked(nyoption::CheckBoxFirstUse));
}

TEST(OptionsForm, EntriesAsTheSettingsFileSeesThem) {
    TOptionsForm form(NyProduct::Tindrel);
    const auto &table = OptionTable();

    // An entry naming no control is skipped.
    EXPECT_FALSE(form.SetEntryValue(table[9], NyOptionValue{5, "", {}}));

    // The repeated entry reads and writes the one control.
    EXPECT_TRUE(form.SetEntryValue(table[8], NyOptionValue{250, "", {}}));
    NyOptionValue value;
    EXPECT_TRUE(form.EntryValue(table[6], value));
    EXPECT_EQ(value.number, 250);

    // A font size written after its height wins, as the two are one value.
    const NyOptionRow *height = nullptr;
    const NyOptionRow *size = nullptr;
    for (const NyOptionRow &row : table) {
        if (row.entry == "LabelFont3.Font.Height")
            height = &row;
        if (row.entry == "LabelFont3.Font.Size")
            size = &row;
    }
    ASSERT_TRUE(height && size);
    EXPECT_TRUE(form.SetEntryValue(*height, NyOptionValue{-40, "", {}}));
    EXPECT_TRUE(form.SetEntryValue(*size, NyOptionValue{24, "", {}}));
    EXPECT_EQ(form.LabelFont(nyoption::LabelFont3).height, -32);
    EXPECT_EQ(form.LabelFont(nyoption::LabelFont3).name, "Tahoma");
}

TEST(OptionsForm, ImageFolderChangesAreNoticed) {
    TOptionsForm form(NyProduct::Tindrel);
    form.show();
    EXPECT_FALSE(form.GetImageDirsChanged());

    form.SetLines(nyoption::MemoAdvancedCustomTiling, {"0,0,0,800,600,1,1"});
    EXPECT_FALSE(form.GetImageDirsChanged());

    for (const NyOptionName memo :
         {nyoption::MemoAdditionalDefaultDirectories, nyoption::MemoIgnoreImagePatterns}) {
        form.SetImageDirsChanged(false);
        form.SetLines(memo, {"/media/pictures"});
        EXPECT_TRUE(form.GetImageDirsChanged()) << memo.Control();
    }
    for (const char *groupName :
         {"CheckGroupBoxAdditionalDefaultDirectories", "CheckGroupBoxIgnoreImagePatterns"}) {
        form.SetImageDirsChanged(false);
        auto *group = form.findChild<QGroupBox *>(groupName);
        QTest::keyClick(group, Qt::Key_Space); // the user toggles the check mark
        EXPECT_FALSE(group->isChecked()) << groupName;
        EXPECT_TRUE(form.GetImageDirsChanged()) << groupName;
    }
}

} // namespace
