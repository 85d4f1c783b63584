// The saved-option table, the font record and memo lines, without widgets.
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "options/nyfontrecord.h"
#include "options/optionnames.h"
#include "options/optiontable.h"

// Readable failures: the value as number, text and lines.
static void PrintTo(const NyOptionValue &value, std::ostream *os) {
    *os << "{" << value.number << ", \"" << value.text << "\", {";
    for (const std::string &line : value.lines)
        *os << "\"" << line << "\" ";
    *os << "}}";
}

namespace {

// The stored order of the saved options is the settings file's format, and each entry's default is
// what a new user gets: both are written out here independently of the table, so that a reordered,
// dropped or misspelt entry, or a changed default, shows. Solvane's own defaults are pinned below.
struct StoredEntry {
    const char *entry;
    NyOptionValue tindrelDefault;
};

NyOptionValue N(int number) {
    return {number, {}, {}};
}
NyOptionValue Text(const char *text) {
    return {0, text, {}};
}
NyOptionValue Lines(std::vector<std::string> lines) {
    return {0, {}, std::move(lines)};
}
// A row that names no control holds no value.
NyOptionValue None() {
    return {};
}

const StoredEntry kStoredEntries[] = {
    {"EditBookDir.Text", Text("\\Books")},
    {"GroupBoxMonitorSplitting.Checked", N(1)},
    {"NumberEditSplitColumns.Value", N(2)},
    {"NumberEditSplitRows.Value", N(2)},
    {"acCheckGroupBoxPasswordProtect.Checked", N(0)},
    {"acEditPassword.Text", Text("")},
    {"acNumberEditImageItemsMax.Value", N(99)},
    {"acNumberEditImageItemsMin.Value", N(1)},
    {"acNumberEditImageItemsMax.Value", N(99)},
    {"acNumberEditImageMaxHorizVertRatdioPercent.Value", None()},
    {"acNumberEditImageMinHorizVertRatdioPercent.Value", None()},
    {"acNumberEditImageMaxXCells.Value", N(9999)},
    {"acNumberEditImageMaxYCells.Value", N(1300)},
    {"acNumberEditImageMinXCells.Value", N(100)},
    {"acNumberEditImageMinYCells.Value", N(100)},
    {"acNumberEditQuoteItemsMax.Value", None()},
    {"acNumberEditQuoteItemsMin.Value", None()},
    {"acNumberEditQuoteMaxHorizVertRatioPercent.Value", N(600)},
    {"acNumberEditQuoteMinHorizVertRatioPercent.Value", N(100)},
    {"acNumberEditQuoteMaxXCells.Value", N(9999)},
    {"acNumberEditQuoteMaxYCells.Value", N(1300)},
    {"acNumberEditQuoteMinXCells.Value", N(100)},
    {"acNumberEditQuoteMinYCells.Value", N(100)},
    {"CheckBoxFirstUse.Checked", N(1)},
    {"CheckBoxDoCellFixups.Checked", N(1)},
    {"CheckBoxExpandIntoEmpty.Checked", N(1)},
    {"CheckboxImageSpanEvenCells.Checked", N(0)},
    {"CheckboxImageSpanMonitors.Checked", N(0)},
    {"CheckboxImageSpanUnequalMonitors.Checked", N(0)},
    {"CheckboxQuoteSpanEvenCells.Checked", N(0)},
    {"CheckboxQuoteSpanMonitors.Checked", N(0)},
    {"CheckboxQuoteSpanUnequalMonitors.Checked", N(0)},
    {"acNumberEditAutoAdvanceSeconds.Value", N(30)},
    {"acCheckBoxWakeupOnMouse.Checked", N(1)},
    {"acCheckBoxWakupOnKey.Checked", N(1)},
    {"LabelFont1.Font.Charset", N(DEFAULT_CHARSET)},
    {"LabelFont1.Font.Color", N(clWhite)},
    {"LabelFont1.Font.Height", N(-160)},
    {"LabelFont1.Font.Name", Text("Arial")},
    {"LabelFont1.Font.Orientation", N(0)},
    {"LabelFont1.Font.Pitch", N(fpDefault)},
    {"LabelFont1.Font.Size", N(120)},
    {"LabelFont1.Font.Style", N(fsBold)},
    {"LabelFont2.Font.Charset", N(DEFAULT_CHARSET)},
    {"LabelFont2.Font.Color", N(clGreen)},
    {"LabelFont2.Font.Height", N(-149)},
    {"LabelFont2.Font.Name", Text("Times New Roman")},
    {"LabelFont2.Font.Orientation", N(0)},
    {"LabelFont2.Font.Pitch", N(fpDefault)},
    {"LabelFont2.Font.Size", N(112)},
    {"LabelFont2.Font.Style", N(fsBold | fsItalic)},
    {"LabelFont3.Font.Charset", N(DEFAULT_CHARSET)},
    {"LabelFont3.Font.Color", N(clRed)},
    {"LabelFont3.Font.Height", N(-160)},
    {"LabelFont3.Font.Name", Text("Tahoma")},
    {"LabelFont3.Font.Orientation", N(0)},
    {"LabelFont3.Font.Pitch", N(fpDefault)},
    {"LabelFont3.Font.Size", N(120)},
    {"LabelFont3.Font.Style", N(fsBold)},
    {"LabelFont4.Font.Charset", N(DEFAULT_CHARSET)},
    {"LabelFont4.Font.Color", N(clGray)},
    {"LabelFont4.Font.Height", N(-128)},
    {"LabelFont4.Font.Name", Text("Arial Black")},
    {"LabelFont4.Font.Orientation", N(0)},
    {"LabelFont4.Font.Pitch", N(fpDefault)},
    {"LabelFont4.Font.Size", N(96)},
    {"LabelFont4.Font.Style", N(fsBold | fsItalic)},
    {"acCheckGroupBoxFont1.Checked", N(1)},
    {"acCheckGroupBoxFont2.Checked", N(1)},
    {"acCheckGroupBoxFont3.Checked", N(1)},
    {"acCheckGroupBoxFont4.Checked", N(0)},
    {"acCheckGroupBoxFontDate.Checked", N(1)},
    {"acCheckGroupBoxDateMessages.Checked", N(1)},
    {"acNumberEditDateItemsMax.Value", N(0)},
    {"acNumberEditDateItemsMin.Value", N(0)},
    {"acNumberEditDateMaxHorizVertRatdioPercent.Value", None()},
    {"acNumberEditDateMinHorizVertRatdioPercent.Value", None()},
    {"acNumberEditDateMaxXCells.Value", N(9999)},
    {"acNumberEditDateMaxYCells.Value", N(1300)},
    {"acNumberEditDateMinXCells.Value", N(100)},
    {"acNumberEditDateMinYCells.Value", N(100)},
    {"CheckboxDateSpanEvenCells.Checked", N(0)},
    {"CheckboxDateSpanMonitors.Checked", N(0)},
    {"CheckboxDateSpanUnequalMonitors.Checked", N(0)},
    {"MemoDisabledBooks.Lines", Lines({})},
    {"MemoCustomTexts.Lines", Lines({"%l:%M %p", "%A, %B %d, %Y", "%A, %B %d, %Y\\n%l:%M %p"})},
    {"acCheckBoxKioskBlockCAD.Checked", N(0)},
    {"acCheckBoxKioskBlockStartMenuKeys.Checked", N(1)},
    {"acCheckBoxKioskBlockTaskbar.Checked", N(0)},
    {"acCheckGroupBoxKiosLocks.Checked", N(0)},
    {"acCheckBoxHideMouse.Checked", N(1)},
    {"acCheckBoxOnLoseForeground.Checked", N(1)},
    {"acCheckBoxImageCellFill.Checked", N(1)},
    {"RadioGroupShowQuote.ItemIndex", N(0)},
    {"acCheckBoxRepeatSingleImage.Checked", N(0)},
    {"acCheckGroupBoxCustomOveride.Checked", N(1)},
    {"acCheckBoxAtLeastOneFullScreen.Checked", N(0)},
    {"CheckBoxHideDateOnQuickMessage.Checked", N(0)},
    {"ComboBoxImageRescaleFilter.ItemIndex", N(1)},
    {"ComboBoxRescaleMemoryMode.ItemIndex", N(0)},
    {"ComboBoxCropOrStretch.ItemIndex", N(0)},
    {"ComboBoxCropRatioLimits.ItemIndex", N(1)},
    {"ComboBoxCropSizing.ItemIndex", N(7)},
    {"CheckBoxClearPreviousFirst.Checked", N(0)},
    {"CheckBoxPreloadPanelsFirst.Checked", N(0)},
    {"MemoCutomQuoteOveride.Lines", Lines({})},
    {"acNumberEditDateMaxHorizVertRatioPercent.Value", N(600)},
    {"acNumberEditDateMinHorizVertRatioPercent.Value", N(100)},
    {"acNumberEditImageMaxHorizVertRatioPercent.Value", N(600)},
    {"acNumberEditImageMinHorizVertRatioPercent.Value", N(100)},
    {"CheckGroupBoxAdditionalDefaultDirectories.Checked", N(1)},
    {"MemoAdditionalDefaultDirectories.Lines", Lines({})},
    {"MemoIgnoreImagePatterns.Lines", Lines({})},
    {"ComboBoxImageCellImageDir.ItemIndex", N(0)},
    {"CheckGroupBoxIgnoreImageRegEx.Checked", None()},
    {"acCheckGroupBoxMonitorMargins.Checked", N(0)},
    {"acNumberEditMonMarginX.Value", N(0)},
    {"acNumberEditMonMarginY.Value", N(200)},
    {"MemoAdvancedCustomTiling.Lines", Lines({})},
    {"acCheckGroupBoxAdvancedMonitorTiling.Checked", N(1)},
    {"acCheckBoxDontMergeCells.Checked", N(0)},
    {"acCheckBoxNoMergeNotEvenFull.Checked", N(0)},
    {"CheckGroupBoxIgnoreImagePatterns.Checked", N(1)},
    {"ComboBoxSizeTo.ItemIndex", N(0)},
    {"MemoQuickAwayHistory.Lines", Lines({})},
    {"LabelFontDate.Font.Charset", N(DEFAULT_CHARSET)},
    {"LabelFontDate.Font.Color", N(clWhite)},
    {"LabelFontDate.Font.Height", N(-96)},
    {"LabelFontDate.Font.Name", Text("Tahoma")},
    {"LabelFontDate.Font.Orientation", N(0)},
    {"LabelFontDate.Font.Pitch", N(fpDefault)},
    {"LabelFontDate.Font.Size", N(72)},
    {"LabelFontDate.Font.Style", N(fsBold)},
    {"acNumberEditMaxQuoteCells.Value", N(1)},
    {"CheckBoxExitOnEscape.Checked", N(1)},
    {"CheckBoxRespondToOptionKeys.Checked", N(0)},
    {"CheckBoxSpeechModeLetterKeyImages.Checked", N(1)},
    {"CheckBoxShowSpeechInstructionsOnStart.Checked", N(1)},
    {"CheckBoxSpeakWords.Checked", N(1)},
    {"CheckBoxEnableSpeechRecognition.Checked", N(1)},
};

TEST(OptionTable, KeepsEveryStoredEntryInOrder) {
    const auto tindrel = SavedOptions(NyProduct::Tindrel);
    const auto solvane = SavedOptions(NyProduct::Solvane);
    ASSERT_EQ(tindrel.size(), std::size(kStoredEntries));
    // Solvane's list is Tindrel's without its last two entries.
    ASSERT_EQ(solvane.size(), std::size(kStoredEntries) - 2);
    for (std::size_t i = 0; i < tindrel.size(); ++i) {
        EXPECT_EQ(tindrel[i]->entry, kStoredEntries[i].entry) << "entry " << i + 1;
        EXPECT_EQ(DefaultValue(*tindrel[i], NyProduct::Tindrel), kStoredEntries[i].tindrelDefault)
            << "default of " << kStoredEntries[i].entry;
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

// The program reads options only by the names of the list; each must name a saved control, once.
TEST(OptionNames, EveryNameIsASavedControlOfTheTable) {
    std::set<std::string_view> seen;
    for (const NyOptionName name : kOptionNames) {
        SCOPED_TRACE(std::string(name.Control()));
        EXPECT_TRUE(seen.insert(name.Control()).second) << "listed twice";
        const NyOptionRow *row = FindOptionRow(name.Control());
        ASSERT_NE(row, nullptr) << "no saved option of that name";
        EXPECT_EQ(row->control, name.Control());
    }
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

struct TabsCase {
    const char *text;
    NyMemoTabs tabs;
    const char *expected;
};

void PrintTo(const TabsCase &c, std::ostream *os) {
    *os << (c.tabs == NyMemoTabs::Blank ? "blank " : "line break ") << ::testing::PrintToString(c.text);
}

class MemoTabs : public ::testing::TestWithParam<TabsCase> {};

TEST_P(MemoTabs, PastedTextKeepsNoTab) {
    const TabsCase &c = GetParam();
    EXPECT_EQ(MemoTextWithoutTabs(c.text, c.tabs), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoTabs,
    ::testing::ValuesIn(std::vector<TabsCase>{
        {"", NyMemoTabs::LineBreak, ""},
        {"/home/me/pics", NyMemoTabs::LineBreak, "/home/me/pics"},
        // Cells of a copied table: one folder a line, none empty.
        {"/home/me/pics\t/srv/photos\n", NyMemoTabs::LineBreak, "/home/me/pics\n/srv/photos\n"},
        {"\t\t/a\t\t\t/b\t", NyMemoTabs::LineBreak, "/a\n/b"},
        {"\t\t\t\t\tx", NyMemoTabs::LineBreak, "x"},
        {"\t\t", NyMemoTabs::LineBreak, ""},
        // Lines without a tab stay as they are, empty ones and CR LF ends included.
        {"a\r\n\r\n\tb\t\r\nc d", NyMemoTabs::LineBreak, "a\r\n\r\nb\r\nc d"},
        {"a\n\t\nb", NyMemoTabs::LineBreak, "a\n\nb"},
        {"My Pictures\t 2024", NyMemoTabs::LineBreak, "My Pictures\n 2024"},
        {"", NyMemoTabs::Blank, ""},
        {"Back at\t3pm", NyMemoTabs::Blank, "Back at 3pm"},
        {"\tone\n\ttwo\t\t", NyMemoTabs::Blank, " one\n two  "},
        {"0,\t0, 0, 1920, 1080, 2, 1, left", NyMemoTabs::Blank, "0, 0, 0, 1920, 1080, 2, 1, left"},
        {"caf\xc3\xa9\t\xe2\x80\x93", NyMemoTabs::Blank, "caf\xc3\xa9 \xe2\x80\x93"},
    }));

} // namespace
