// The saved-option table, the font record and memo lines, without widgets.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "options/nyfontrecord.h"
#include "options/optiontable.h"

namespace {

// The stored order of the saved options is the settings file's format: this list is written out
// independently of the table so that a reordered, dropped or misspelt entry shows.
const char *const kStoredEntries[] = {
    "EditBookDir.Text",
    "GroupBoxMonitorSplitting.Checked",
    "NumberEditSplitColumns.Value",
    "NumberEditSplitRows.Value",
    "acCheckGroupBoxPasswordProtect.Checked",
    "acEditPassword.Text",
    "acNumberEditImageItemsMax.Value",
    "acNumberEditImageItemsMin.Value",
    "acNumberEditImageItemsMax.Value",
    "acNumberEditImageMaxHorizVertRatdioPercent.Value",
    "acNumberEditImageMinHorizVertRatdioPercent.Value",
    "acNumberEditImageMaxXCells.Value",
    "acNumberEditImageMaxYCells.Value",
    "acNumberEditImageMinXCells.Value",
    "acNumberEditImageMinYCells.Value",
    "acNumberEditQuoteItemsMax.Value",
    "acNumberEditQuoteItemsMin.Value",
    "acNumberEditQuoteMaxHorizVertRatioPercent.Value",
    "acNumberEditQuoteMinHorizVertRatioPercent.Value",
    "acNumberEditQuoteMaxXCells.Value",
    "acNumberEditQuoteMaxYCells.Value",
    "acNumberEditQuoteMinXCells.Value",
    "acNumberEditQuoteMinYCells.Value",
    "CheckBoxFirstUse.Checked",
    "CheckBoxDoCellFixups.Checked",
    "CheckBoxExpandIntoEmpty.Checked",
    "CheckboxImageSpanEvenCells.Checked",
    "CheckboxImageSpanMonitors.Checked",
    "CheckboxImageSpanUnequalMonitors.Checked",
    "CheckboxQuoteSpanEvenCells.Checked",
    "CheckboxQuoteSpanMonitors.Checked",
    "CheckboxQuoteSpanUnequalMonitors.Checked",
    "acNumberEditAutoAdvanceSeconds.Value",
    "acCheckBoxWakeupOnMouse.Checked",
    "acCheckBoxWakupOnKey.Checked",
    "LabelFont1.Font.Charset",
    "LabelFont1.Font.Color",
    "LabelFont1.Font.Height",
    "LabelFont1.Font.Name",
    "LabelFont1.Font.Orientation",
    "LabelFont1.Font.Pitch",
    "LabelFont1.Font.Size",
    "LabelFont1.Font.Style",
    "LabelFont2.Font.Charset",
    "LabelFont2.Font.Color",
    "LabelFont2.Font.Height",
    "LabelFont2.Font.Name",
    "LabelFont2.Font.Orientation",
    "LabelFont2.Font.Pitch",
    "LabelFont2.Font.Size",
    "LabelFont2.Font.Style",
    "LabelFont3.Font.Charset",
    "LabelFont3.Font.Color",
    "LabelFont3.Font.Height",
    "LabelFont3.Font.Name",
    "LabelFont3.Font.Orientation",
    "LabelFont3.Font.Pitch",
    "LabelFont3.Font.Size",
    "LabelFont3.Font.Style",
    "LabelFont4.Font.Charset",
    "LabelFont4.Font.Color",
    "LabelFont4.Font.Height",
    "LabelFont4.Font.Name",
    "LabelFont4.Font.Orientation",
    "LabelFont4.Font.Pitch",
    "LabelFont4.Font.Size",
    "LabelFont4.Font.Style",
    "acCheckGroupBoxFont1.Checked",
    "acCheckGroupBoxFont2.Checked",
    "acCheckGroupBoxFont3.Checked",
    "acCheckGroupBoxFont4.Checked",
    "acCheckGroupBoxFontDate.Checked",
    "acCheckGroupBoxDateMessages.Checked",
    "acNumberEditDateItemsMax.Value",
    "acNumberEditDateItemsMin.Value",
    "acNumberEditDateMaxHorizVertRatdioPercent.Value",
    "acNumberEditDateMinHorizVertRatdioPercent.Value",
    "acNumberEditDateMaxXCells.Value",
    "acNumberEditDateMaxYCells.Value",
    "acNumberEditDateMinXCells.Value",
    "acNumberEditDateMinYCells.Value",
    "CheckboxDateSpanEvenCells.Checked",
    "CheckboxDateSpanMonitors.Checked",
    "CheckboxDateSpanUnequalMonitors.Checked",
    "MemoDisabledBooks.Lines",
    "MemoCustomTexts.Lines",
    "acCheckBoxKioskBlockCAD.Checked",
    "acCheckBoxKioskBlockStartMenuKeys.Checked",
    "acCheckBoxKioskBlockTaskbar.Checked",
    "acCheckGroupBoxKiosLocks.Checked",
    "acCheckBoxHideMouse.Checked",
    "acCheckBoxOnLoseForeground.Checked",
    "acCheckBoxImageCellFill.Checked",
    "RadioGroupShowQuote.ItemIndex",
    "acCheckBoxRepeatSingleImage.Checked",
    "acCheckGroupBoxCustomOveride.Checked",
    "acCheckBoxAtLeastOneFullScreen.Checked",
    "CheckBoxHideDateOnQuickMessage.Checked",
    "ComboBoxImageRescaleFilter.ItemIndex",
    "ComboBoxRescaleMemoryMode.ItemIndex",
    "ComboBoxCropOrStretch.ItemIndex",
    "ComboBoxCropRatioLimits.ItemIndex",
    "ComboBoxCropSizing.ItemIndex",
    "CheckBoxClearPreviousFirst.Checked",
    "CheckBoxPreloadPanelsFirst.Checked",
    "MemoCutomQuoteOveride.Lines",
    "acNumberEditDateMaxHorizVertRatioPercent.Value",
    "acNumberEditDateMinHorizVertRatioPercent.Value",
    "acNumberEditImageMaxHorizVertRatioPercent.Value",
    "acNumberEditImageMinHorizVertRatioPercent.Value",
    "CheckGroupBoxAdditionalDefaultDirectories.Checked",
    "MemoAdditionalDefaultDirectories.Lines",
    "MemoIgnoreImagePatterns.Lines",
    "ComboBoxImageCellImageDir.ItemIndex",
    "CheckGroupBoxIgnoreImageRegEx.Checked",
    "acCheckGroupBoxMonitorMargins.Checked",
    "acNumberEditMonMarginX.Value",
    "acNumberEditMonMarginY.Value",
    "MemoAdvancedCustomTiling.Lines",
    "acCheckGroupBoxAdvancedMonitorTiling.Checked",
    "acCheckBoxDontMergeCells.Checked",
    "acCheckBoxNoMergeNotEvenFull.Checked",
    "CheckGroupBoxIgnoreImagePatterns.Checked",
    "ComboBoxSizeTo.ItemIndex",
    "MemoQuickAwayHistory.Lines",
    "LabelFontDate.Font.Charset",
    "LabelFontDate.Font.Color",
    "LabelFontDate.Font.Height",
    "LabelFontDate.Font.Name",
    "LabelFontDate.Font.Orientation",
    "LabelFontDate.Font.Pitch",
    "LabelFontDate.Font.Size",
    "LabelFontDate.Font.Style",
    "acNumberEditMaxQuoteCells.Value",
    "CheckBoxExitOnEscape.Checked",
    "CheckBoxRespondToOptionKeys.Checked",
    "CheckBoxSpeechModeLetterKeyImages.Checked",
    "CheckBoxShowSpeechInstructionsOnStart.Checked",
    "CheckBoxSpeakWords.Checked",
    "CheckBoxEnableSpeechRecognition.Checked",
};

TEST(OptionTable, KeepsEveryStoredEntryInOrder) {
    const auto tindrel = SavedOptions(NyProduct::Tindrel);
    const auto solvane = SavedOptions(NyProduct::Solvane);
    ASSERT_EQ(tindrel.size(), std::size(kStoredEntries));
    // Solvane's list is Tindrel's without its last two entries.
    ASSERT_EQ(solvane.size(), std::size(kStoredEntries) - 2);
    for (std::size_t i = 0; i < tindrel.size(); ++i) {
        EXPECT_EQ(tindrel[i]->entry, kStoredEntries[i]) << "entry " << i + 1;
        EXPECT_EQ(tindrel[i]->control + "." + tindrel[i]->property, tindrel[i]->entry);
        if (i < solvane.size()) {
            EXPECT_EQ(solvane[i], tindrel[i]);
        }
    }
}

TEST(OptionTable, SevenEntriesNameNoControl) {
    const std::vector<int> expected = {10, 11, 16, 17, 76, 77, 115};
    std::vector<int> found;
    const auto &table = OptionTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].kind == NyOptionKind::NoControl)
            found.push_back(static_cast<int>(i) + 1);
    EXPECT_EQ(found, expected);
}

TEST(OptionTable, NinthEntryRepeatsTheSeventh) {
    const auto &table = OptionTable();
    EXPECT_EQ(table[8].entry, table[6].entry);
    EXPECT_EQ(table[8].value, table[6].value);
    EXPECT_EQ(FindOptionRow("acNumberEditImageItemsMax"), &table[6]);
}

TEST(OptionTable, SolvaneDefaultsDifferOnlyWhereIntended) {
    std::vector<std::string> differing;
    for (const NyOptionRow &row : OptionTable())
        if (DefaultValue(row, NyProduct::Tindrel) != DefaultValue(row, NyProduct::Solvane))
            differing.push_back(row.control + " " +
                                std::to_string(DefaultValue(row, NyProduct::Tindrel).number) + "/" +
                                std::to_string(DefaultValue(row, NyProduct::Solvane).number));
    const std::vector<std::string> expected = {"NumberEditSplitRows 2/3", "CheckboxImageSpanMonitors 0/1",
                                               "CheckBoxRespondToOptionKeys 0/1"};
    EXPECT_EQ(differing, expected);
    for (const char *control : {"CheckBoxSpeakWords", "CheckBoxEnableSpeechRecognition"}) {
        const NyOptionRow *row = FindOptionRow(control);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(RowInProduct(*row, NyProduct::Tindrel));
        EXPECT_FALSE(RowInProduct(*row, NyProduct::Solvane));
    }
}

TEST(OptionTable, EveryControlRowHasAPageAndFontRowsAFontProperty) {
    for (const NyOptionRow &row : OptionTable()) {
        if (row.kind == NyOptionKind::NoControl)
            continue;
        bool pageFound = false;
        for (const NyOptionPage &page : OptionPages())
            pageFound = pageFound || page.name == row.page;
        EXPECT_TRUE(pageFound) << row.entry;
        if (row.kind == NyOptionKind::NumberEdit) {
            EXPECT_GT(row.maximum, 0) << row.entry;
        }
        if (row.kind == NyOptionKind::FontLabel) {
            EXPECT_FALSE(FontPropertyOf(row).empty()) << row.entry;
        }
    }
}

TEST(OptionTable, DesignFontsGiveTheirSizesAtNinetySixDotsPerInch) {
    // Height then size are stored for every font; applying them in stored order keeps both.
    for (const char *label : {"LabelFont1", "LabelFont2", "LabelFont3", "LabelFont4", "LabelFontDate"}) {
        NyFontRecord font;
        int height = 0;
        int size = 0;
        for (const NyOptionRow &row : OptionTable()) {
            if (row.control != label)
                continue;
            EXPECT_TRUE(SetFontProperty(font, FontPropertyOf(row), row.value.number, row.value.text));
            if (FontPropertyOf(row) == "Height")
                height = row.value.number;
            if (FontPropertyOf(row) == "Size")
                size = row.value.number;
        }
        EXPECT_EQ(font.height, height) << label;
        EXPECT_EQ(font.Size(), size) << label;
    }
}

TEST(OptionTable, TreeNodesInOrderForEachProduct) {
    std::vector<std::string> tindrel = {"General Options",
                                        "Quick Message Override",
                                        "Transitions and Effects",
                                        "Monitor Options",
                                        "Image Cells",
                                        "Image Directories",
                                        "Quote Cells",
                                        "Quote Fonts",
                                        "Quote Books",
                                        "Custom/DateTime Cells",
                                        "Custom/DateTime Details",
                                        "Speech/Recognition Options",
                                        "Help and Updates",
                                        "About / Credits"};
    EXPECT_EQ(OptionTreeNodes(NyProduct::Tindrel), tindrel);
    tindrel[11] = "Speech Recognition Mode";
    EXPECT_EQ(OptionTreeNodes(NyProduct::Solvane), tindrel);
}

struct FontSizeCase {
    int height;
    int size;
};

TEST(NyFontRecord, SizeFollowsHeight) {
    const FontSizeCase cases[] = {{-160, 120}, {-149, 112}, {-128, 96}, {-96, 72},
                                  {-11, 8},    {0, 0},      {16, -12}};
    for (const auto &c : cases) {
        NyFontRecord font;
        font.height = c.height;
        EXPECT_EQ(font.Size(), c.size) << c.height;
    }
}

TEST(NyFontRecord, SizeSetsHeight) {
    const FontSizeCase cases[] = {{-128, 96}, {-160, 120}, {-11, 8}, {-13, 10}, {0, 0}};
    for (const auto &c : cases) {
        NyFontRecord font;
        font.SetSize(c.size);
        EXPECT_EQ(font.height, c.height) << c.size;
    }
}

TEST(NyFontRecord, PropertiesByName) {
    NyFontRecord font;
    EXPECT_TRUE(SetFontProperty(font, "Name", 0, "Arial Black"));
    EXPECT_TRUE(SetFontProperty(font, "Color", static_cast<int>(clGray), ""));
    EXPECT_TRUE(SetFontProperty(font, "Style", fsItalic | fsStrikeOut | 64, ""));
    EXPECT_TRUE(SetFontProperty(font, "Pitch", 7, ""));
    EXPECT_EQ(font.name, "Arial Black");
    EXPECT_EQ(font.color, clGray);
    EXPECT_EQ(font.style, fsItalic | fsStrikeOut); // unknown style bits dropped
    EXPECT_EQ(font.pitch, fpDefault);              // unknown pitch is the default

    const NyFontRecord before = font;
    EXPECT_FALSE(SetFontProperty(font, "Weight", 700, ""));
    EXPECT_EQ(font, before);
    int number = 5;
    std::string text = "x";
    EXPECT_FALSE(GetFontProperty(font, "Weight", number, text));
    EXPECT_TRUE(GetFontProperty(font, "Name", number, text));
    EXPECT_EQ(text, "Arial Black");
}

struct MemoTextCase {
    const char *text;
    std::vector<std::string> lines;
};

TEST(MemoLines, SplitDropsOneEmptyLastLine) {
    const MemoTextCase cases[] = {
        {"", {}},           {"\n", {""}},         {"a", {"a"}},
        {"a\n", {"a"}},     {"a\n\n", {"a", ""}}, {"a\r\nb\r\n", {"a", "b"}},
        {"\nb", {"", "b"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SplitMemoText(c.text), c.lines) << c.text;
}

TEST(MemoLines, JoinThenSplitGivesTheSameLines) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {""}, {"", ""}, {"a", ""}, {"", "a"}, {"%A, %B %d, %Y\\n%l:%M %p", "two"}};
    for (const auto &lines : cases)
        EXPECT_EQ(SplitMemoText(JoinMemoLines(lines)), lines);
}

} // namespace
