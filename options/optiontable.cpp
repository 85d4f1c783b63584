#include "options/optiontable.h"

#include <utility>

#include "options/nyfontrecord.h"

namespace {

using Kind = NyOptionKind;
using Lines = std::vector<std::string>;

constexpr const char *kGeneral = "TabSheetGeneralOptions";
constexpr const char *kQuickMessage = "TabSheetQuickMessage";
constexpr const char *kTransitions = "TabSheetTransitions";
constexpr const char *kMonitors = "TabSheetMonitors";
constexpr const char *kInternal = "TabSheetInternal";
constexpr const char *kImageCells = "TabSheetImageCells";
constexpr const char *kImageDirs = "TabSheetImageDirectories";
constexpr const char *kQuoteCells = "TabSheetQuoteCells";
constexpr const char *kQuoteFonts = "TabSheetQuoteFonts";
constexpr const char *kBooks = "TabSheetBooks";
constexpr const char *kDateTime = "TabSheetDateTime";
constexpr const char *kDateDetails = "TabSheetDateDetails";
constexpr const char *kSpeech = "TabSheetSpeechMode";

// The cell spanning controls come in three sets (images, quotes, date cells) with the same texts.
constexpr const char *kMinXLabel = "Minimum Horizontal Size (pixels) per Item:";
constexpr const char *kMaxXLabel = "Maximum Horizontal Size (pixels) per Item:";
constexpr const char *kMinYLabel = "Minimum Vertical Size (pixels) per Item:";
constexpr const char *kMaxYLabel = "Maximum Vertical Size (pixels) per Item:";
constexpr const char *kMinRatioLabel = "Minimum Horizontal-to-Vertical  Percent:";
constexpr const char *kMaxRatioLabel = "Maximum Horizontal-to-Vertical  Percent:";
constexpr const char *kRatioHint = "200 means horizontal can be twice as wide as vertical, but no wider";
constexpr const char *kSpanMonitors = "Allow to span different monitors";
constexpr const char *kSpanEven = "Allow to span even numbers of monitors";
constexpr const char *kSpanUnequal = "Allow to span adjacent and aligned but unequally-sized monitors";

NyOptionRow Row(const char *entry, Kind kind, const char *page, const char *caption) {
    NyOptionRow row;
    row.entry = entry;
    const auto point = row.entry.find('.');
    row.control = row.entry.substr(0, point);
    row.property = point == std::string::npos ? std::string() : row.entry.substr(point + 1);
    row.kind = kind;
    row.page = page;
    row.caption = caption;
    return row;
}

NyOptionRow Check(const char *entry, bool checked, const char *page, const char *caption) {
    NyOptionRow row = Row(entry, Kind::CheckBox, page, caption);
    row.value.number = checked ? 1 : 0;
    return row;
}

NyOptionRow Group(const char *entry, bool checked, const char *page, const char *caption) {
    NyOptionRow row = Row(entry, Kind::CheckGroupBox, page, caption);
    row.value.number = checked ? 1 : 0;
    return row;
}

NyOptionRow Number(const char *entry, int maximum, int value, const char *page, const char *label,
                   const char *hint = "") {
    NyOptionRow row = Row(entry, Kind::NumberEdit, page, label);
    row.maximum = maximum;
    row.value.number = value;
    row.hint = hint;
    return row;
}

NyOptionRow Choice(Kind kind, const char *entry, int index, const char *page, const char *label,
                   Lines items) {
    NyOptionRow row = Row(entry, kind, page, label);
    row.value.number = index;
    row.items = std::move(items);
    return row;
}

NyOptionRow Memo(const char *entry, Lines lines, const char *page) {
    NyOptionRow row = Row(entry, Kind::Memo, page, "");
    row.value.lines = std::move(lines);
    return row;
}

NyOptionRow Edit(const char *entry, const char *text, const char *page, const char *label) {
    NyOptionRow row = Row(entry, Kind::Edit, page, label);
    row.value.text = text;
    return row;
}

NyOptionRow Missing(const char *entry) {
    return Row(entry, Kind::NoControl, "", "");
}

NyOptionRow Solvane(NyOptionRow row, int number) {
    row.solvaneNumber = number;
    return row;
}

NyOptionRow TindrelOnly(NyOptionRow row) {
    row.inSolvane = false;
    return row;
}

struct FontDefaults {
    NyColor color;
    int height;
    const char *name;
    int style;
};

// A font label is saved as eight entries in this order; the size follows from the height.
void AddFontRows(std::vector<NyOptionRow> &rows, const char *label, const FontDefaults &font,
                 const char *page, const char *caption) {
    NyFontRecord record;
    record.height = font.height;
    const std::pair<const char *, int> numbers[] = {
        {"Charset", DEFAULT_CHARSET}, {"Color", static_cast<int>(font.color)},
        {"Height", font.height},      {"Name", 0},
        {"Orientation", 0},           {"Pitch", fpDefault},
        {"Size", record.Size()},      {"Style", font.style},
    };
    for (const auto &[property, number] : numbers) {
        const std::string entry = std::string(label) + ".Font." + property;
        NyOptionRow row = Row(entry.c_str(), Kind::FontLabel, page, caption);
        row.value.number = number;
        if (std::string_view(property) == "Name")
            row.value.text = font.name;
        rows.push_back(std::move(row));
    }
}

std::vector<NyOptionRow> BuildTable() {
    std::vector<NyOptionRow> t;
    t.reserve(140);
    t.push_back(Edit("EditBookDir.Text", "\\Books", kBooks, "Quotes Directory:"));
    t.push_back(
        Group("GroupBoxMonitorSplitting.Checked", true, kMonitors, " Split Each Monitor Into a Grid?"));
    t.push_back(Number("NumberEditSplitColumns.Value", 20, 2, kMonitors, "Split Monitors (Column Count):"));
    t.push_back(
        Solvane(Number("NumberEditSplitRows.Value", 20, 2, kMonitors, "Split Monitors (Row Count):"), 3));
    t.push_back(
        Group("acCheckGroupBoxPasswordProtect.Checked", false, kGeneral, " Require Passphrase to Exit"));
    t.push_back(Edit("acEditPassword.Text", "", kGeneral, "Passphrase: "));
    const NyOptionRow imageItemsMax =
        Number("acNumberEditImageItemsMax.Value", 9999, 99, kImageCells,
               "Max. # Images on Screen:", "Set this to 0 to completely disable images from showing");
    t.push_back(imageItemsMax);
    t.push_back(Number("acNumberEditImageItemsMin.Value", 100, 1, kImageCells, "Min. # Images on Screen:"));
    t.push_back(imageItemsMax);
    t.push_back(Missing("acNumberEditImageMaxHorizVertRatdioPercent.Value"));
    t.push_back(Missing("acNumberEditImageMinHorizVertRatdioPercent.Value"));
    t.push_back(Number("acNumberEditImageMaxXCells.Value", 99999, 9999, kImageCells, kMaxXLabel));
    t.push_back(Number("acNumberEditImageMaxYCells.Value", 99999, 1300, kImageCells, kMaxYLabel));
    t.push_back(Number("acNumberEditImageMinXCells.Value", 99999, 100, kImageCells, kMinXLabel));
    t.push_back(Number("acNumberEditImageMinYCells.Value", 99999, 100, kImageCells, kMinYLabel));
    t.push_back(Missing("acNumberEditQuoteItemsMax.Value"));
    t.push_back(Missing("acNumberEditQuoteItemsMin.Value"));
    t.push_back(Number("acNumberEditQuoteMaxHorizVertRatioPercent.Value", 9999, 600, kQuoteCells,
                       kMaxRatioLabel, kRatioHint));
    t.push_back(Number("acNumberEditQuoteMinHorizVertRatioPercent.Value", 9999, 100, kQuoteCells,
                       kMinRatioLabel, kRatioHint));
    t.push_back(Number("acNumberEditQuoteMaxXCells.Value", 99999, 9999, kQuoteCells, kMaxXLabel));
    t.push_back(Number("acNumberEditQuoteMaxYCells.Value", 99999, 1300, kQuoteCells, kMaxYLabel));
    t.push_back(Number("acNumberEditQuoteMinXCells.Value", 99999, 100, kQuoteCells, kMinXLabel));
    t.push_back(Number("acNumberEditQuoteMinYCells.Value", 99999, 100, kQuoteCells, kMinYLabel));
    t.push_back(Check("CheckBoxFirstUse.Checked", true, kInternal, "CheckBoxFirstUse"));
    t.push_back(Check("CheckBoxDoCellFixups.Checked", true, kGeneral,
                      "Pick closest matching panel area if none match cell constraints specified"));
    t.push_back(Check("CheckBoxExpandIntoEmpty.Checked", true, kGeneral,
                      "Expand into empty areas after preliminary tiling finishes (not implemented)"));
    t.push_back(Check("CheckboxImageSpanEvenCells.Checked", false, kImageCells, kSpanEven));
    t.push_back(Solvane(Check("CheckboxImageSpanMonitors.Checked", false, kImageCells, kSpanMonitors), 1));
    t.push_back(Check("CheckboxImageSpanUnequalMonitors.Checked", false, kImageCells, kSpanUnequal));
    t.push_back(Check("CheckboxQuoteSpanEvenCells.Checked", false, kQuoteCells, kSpanEven));
    t.push_back(Check("CheckboxQuoteSpanMonitors.Checked", false, kQuoteCells, kSpanMonitors));
    t.push_back(Check("CheckboxQuoteSpanUnequalMonitors.Checked", false, kQuoteCells, kSpanUnequal));
    t.push_back(Number("acNumberEditAutoAdvanceSeconds.Value", 9999, 30, kGeneral,
                       "Change images/screen after every X seconds: "));
    t.push_back(Check("acCheckBoxWakeupOnMouse.Checked", true, kGeneral, "Wakeup on mouse movement"));
    t.push_back(Check("acCheckBoxWakupOnKey.Checked", true, kGeneral, "Wakeup on key press"));
    AddFontRows(t, "LabelFont1", {clWhite, -160, "Arial", fsBold}, kQuoteFonts, "F");
    AddFontRows(t, "LabelFont2", {clGreen, -149, "Times New Roman", fsBold | fsItalic}, kQuoteFonts, "F");
    AddFontRows(t, "LabelFont3", {clRed, -160, "Tahoma", fsBold}, kQuoteFonts, "F");
    AddFontRows(t, "LabelFont4", {clGray, -128, "Arial Black", fsBold | fsItalic}, kQuoteFonts, "F");
    t.push_back(Group("acCheckGroupBoxFont1.Checked", true, kQuoteFonts, "Use This Font"));
    t.push_back(Group("acCheckGroupBoxFont2.Checked", true, kQuoteFonts, "Use This Font"));
    t.push_back(Group("acCheckGroupBoxFont3.Checked", true, kQuoteFonts, "Use This Font"));
    t.push_back(Group("acCheckGroupBoxFont4.Checked", false, kQuoteFonts, "Use This Font"));
    t.push_back(Group("acCheckGroupBoxFontDate.Checked", true, kDateDetails, "Use This Font"));
    t.push_back(Group("acCheckGroupBoxDateMessages.Checked", true, kDateDetails,
                      "Enable Custom Messages and Date/Time Messages"));
    t.push_back(
        Number("acNumberEditDateItemsMax.Value", 999, 0, kDateTime, "Maximum Number of Items on Screen:"));
    t.push_back(
        Number("acNumberEditDateItemsMin.Value", 100, 0, kDateTime, "Minimum Number of Items on Screen:"));
    t.push_back(Missing("acNumberEditDateMaxHorizVertRatdioPercent.Value"));
    t.push_back(Missing("acNumberEditDateMinHorizVertRatdioPercent.Value"));
    t.push_back(Number("acNumberEditDateMaxXCells.Value", 99999, 9999, kDateTime, kMaxXLabel));
    t.push_back(Number("acNumberEditDateMaxYCells.Value", 99999, 1300, kDateTime, kMaxYLabel));
    t.push_back(Number("acNumberEditDateMinXCells.Value", 99999, 100, kDateTime, kMinXLabel));
    t.push_back(Number("acNumberEditDateMinYCells.Value", 99999, 100, kDateTime, kMinYLabel));
    t.push_back(Check("CheckboxDateSpanEvenCells.Checked", false, kDateTime, kSpanEven));
    t.push_back(Check("CheckboxDateSpanMonitors.Checked", false, kDateTime, kSpanMonitors));
    t.push_back(Check("CheckboxDateSpanUnequalMonitors.Checked", false, kDateTime, kSpanUnequal));
    t.push_back(Memo("MemoDisabledBooks.Lines", {}, kInternal));
    // The third line holds a backslash and an n, not a line break. No part of the program shows these
    // messages: like every option of the two Custom/DateTime pages they are only shown, saved and loaded.
    t.push_back(Memo("MemoCustomTexts.Lines", {"%l:%M %p", "%A, %B %d, %Y", "%A, %B %d, %Y\\n%l:%M %p"},
                     kDateDetails));
    t.push_back(Check("acCheckBoxKioskBlockCAD.Checked", false, kGeneral, "Block Ctrl+Alt+Del"));
    t.push_back(
        Check("acCheckBoxKioskBlockStartMenuKeys.Checked", true, kGeneral, "Block StartMenu+MenuKeys"));
    t.push_back(Check("acCheckBoxKioskBlockTaskbar.Checked", false, kGeneral, "Hide taskbar"));
    t.push_back(
        Group("acCheckGroupBoxKiosLocks.Checked", false, kGeneral, "Full Screen Locks (req. restart)"));
    t.push_back(Check("acCheckBoxHideMouse.Checked", true, kMonitors, "Hide mouse cursor when full screen"));
    t.push_back(Check("acCheckBoxOnLoseForeground.Checked", true, kGeneral, "Wakeup when losing focus"));
    t.push_back(Check("acCheckBoxImageCellFill.Checked", true, kImageCells,
                      "Fill all available empty space with images"));
    t.push_back(Choice(Kind::RadioGroup, "RadioGroupShowQuote.ItemIndex", 0, kQuoteCells, " Show a Quote ",
                       {"Always", "Sometimes", "Never"}));
    t.push_back(Check("acCheckBoxRepeatSingleImage.Checked", false, kImageCells,
                      "Use a single image repeated all over"));
    t.push_back(Group("acCheckGroupBoxCustomOveride.Checked", true, kQuickMessage,
                      "Quick Custom/Away Message Override (instead of quotes)"));
    t.push_back(Check("acCheckBoxAtLeastOneFullScreen.Checked", false, kImageCells,
                      "At least one image should be full screen"));
    t.push_back(Check("CheckBoxHideDateOnQuickMessage.Checked", false, kQuickMessage,
                      "Do not show time/date cells when Quick Message is active"));
    t.push_back(Choice(Kind::ComboBox, "ComboBoxImageRescaleFilter.ItemIndex", 1, kImageCells,
                       "Rescaling Display Filter",
                       {"None (fastest)", "FastLinear (fast)", "B-spline (slow; better enlargement)"}));
    t.push_back(Choice(Kind::ComboBox, "ComboBoxRescaleMemoryMode.ItemIndex", 0, kImageCells,
                       "Rescaling Memory Mode",
                       {"Faster (but uses more memory)", "Slower (but minimal memory use)"}));
    t.push_back(Choice(Kind::ComboBox, "ComboBoxCropOrStretch.ItemIndex", 0, kImageCells, "",
                       {"Stretch aspect ratio to fit", "Crop and preserve aspect"}));
    t.push_back(Choice(Kind::ComboBox, "ComboBoxCropRatioLimits.ItemIndex", 1, kImageCells,
                       "Crop Ratios:", {"Obey Limits", "Allow Square", "Allow Inverse", "No Limits"}));
    t.push_back(Choice(Kind::ComboBox, "ComboBoxCropSizing.ItemIndex", 7, kImageCells, "Crop Sizing:",
                       {"No shrinking", "Shrink maximally", "Shrink up to 75%", "Shrink up to 50%",
                        "Shrink up to 25%", "Shrink up to 10%", "Shrink up to 5%", "Shrink randomly"}));
    t.push_back(Check("CheckBoxClearPreviousFirst.Checked", false, kTransitions,
                      "Clear previous screen completely before drawing new panels"));
    t.push_back(Check("CheckBoxPreloadPanelsFirst.Checked", false, kTransitions,
                      "Pre-load all new panels before making them visible"));
    t.push_back(Memo("MemoCutomQuoteOveride.Lines", {}, kQuickMessage));
    t.push_back(Number("acNumberEditDateMaxHorizVertRatioPercent.Value", 9999, 600, kDateTime, kMaxRatioLabel,
                       kRatioHint));
    t.push_back(Number("acNumberEditDateMinHorizVertRatioPercent.Value", 9999, 100, kDateTime, kMinRatioLabel,
                       kRatioHint));
    t.push_back(Number("acNumberEditImageMaxHorizVertRatioPercent.Value", 9999, 600, kImageCells,
                       kMaxRatioLabel, kRatioHint));
    t.push_back(Number("acNumberEditImageMinHorizVertRatioPercent.Value", 9999, 100, kImageCells,
                       kMinRatioLabel, kRatioHint));
    t.push_back(Group("CheckGroupBoxAdditionalDefaultDirectories.Checked", true, kImageDirs,
                      " Additional directories for default images "));
    t.push_back(Memo("MemoAdditionalDefaultDirectories.Lines", {}, kImageDirs));
    t.push_back(Memo("MemoIgnoreImagePatterns.Lines", {}, kImageDirs));
    t.push_back(Choice(Kind::ComboBox, "ComboBoxImageCellImageDir.ItemIndex", 0, kImageDirs,
                       "Quote Book Images:",
                       {"Use specific Quote Book images if available",
                        "Combine 1 or more Quote Book images with default images",
                        "Combine 0 or more Quote Book images with default images",
                        "Ignore Quote Book images; use default images instead"}));
    t.push_back(Missing("CheckGroupBoxIgnoreImageRegEx.Checked"));
    t.push_back(
        Group("acCheckGroupBoxMonitorMargins.Checked", false, kMonitors, " Monitor Borders/Margins "));
    t.push_back(Number("acNumberEditMonMarginX.Value", 400, 0, kMonitors, "Pixel margin on left+right:"));
    t.push_back(Number("acNumberEditMonMarginY.Value", 400, 200, kMonitors, "Pixel margin on top+bottom:"));
    t.push_back(Memo("MemoAdvancedCustomTiling.Lines", {}, kMonitors));
    t.push_back(Group("acCheckGroupBoxAdvancedMonitorTiling.Checked", true, kMonitors,
                      " Advanced Custom Workspace Tiling "));
    t.push_back(Check("acCheckBoxDontMergeCells.Checked", false, kMonitors, "Do not merge cells/monitors"));
    t.push_back(
        Check("acCheckBoxNoMergeNotEvenFull.Checked", false, kMonitors, "Not even to create full screens"));
    t.push_back(Group("CheckGroupBoxIgnoreImagePatterns.Checked", true, kImageDirs,
                      "Reject all default images in subdirectories containing these substrings"));
    t.push_back(Choice(Kind::ComboBox, "ComboBoxSizeTo.ItemIndex", 0, kImageCells,
                       "Crop Goal:", {"Fit small dimension", "Fit entire image", "Small images fit"}));
    t.push_back(Memo("MemoQuickAwayHistory.Lines", {}, kQuickMessage));
    AddFontRows(t, "LabelFontDate", {clWhite, -96, "Tahoma", fsBold}, kDateDetails, "4:00am");
    t.push_back(Number("acNumberEditMaxQuoteCells.Value", 100, 1, kQuoteCells, "Max. # of Quotes to Show:"));
    t.push_back(Check("CheckBoxExitOnEscape.Checked", true, kGeneral, "Exit on Escape Key"));
    t.push_back(Solvane(
        Check("CheckBoxRespondToOptionKeys.Checked", false, kGeneral, "Respond to 'O' for options"), 1));
    t.push_back(
        Check("CheckBoxSpeechModeLetterKeyImages.Checked", true, kSpeech, "Letter keys trigger images"));
    t.push_back(
        Check("CheckBoxShowSpeechInstructionsOnStart.Checked", true, kSpeech, "Show instructions on start."));
    t.push_back(TindrelOnly(Check("CheckBoxSpeakWords.Checked", true, kSpeech,
                                  "Speak displayed words using voice files (if available)")));
    t.push_back(TindrelOnly(Check("CheckBoxEnableSpeechRecognition.Checked", true, kSpeech,
                                  "Enabled Speech Recognition - show images when user speaks word")));
    return t;
}

} // namespace

const std::vector<NyOptionRow> &OptionTable() {
    static const std::vector<NyOptionRow> table = BuildTable();
    return table;
}

bool RowInProduct(const NyOptionRow &row, NyProduct product) {
    return product == NyProduct::Tindrel || row.inSolvane;
}

std::vector<const NyOptionRow *> SavedOptions(NyProduct product) {
    std::vector<const NyOptionRow *> rows;
    for (const NyOptionRow &row : OptionTable())
        if (RowInProduct(row, product))
            rows.push_back(&row);
    return rows;
}

NyOptionValue DefaultValue(const NyOptionRow &row, NyProduct product) {
    NyOptionValue value = row.value;
    if (product == NyProduct::Solvane && row.solvaneNumber)
        value.number = *row.solvaneNumber;
    return value;
}

const NyOptionRow *FindOptionRow(std::string_view control) {
    for (const NyOptionRow &row : OptionTable())
        if (row.kind != NyOptionKind::NoControl && row.control == control)
            return &row;
    return nullptr;
}

std::string_view FontPropertyOf(const NyOptionRow &row) {
    constexpr std::string_view prefix = "Font.";
    std::string_view property = row.property;
    if (row.kind != NyOptionKind::FontLabel || !property.starts_with(prefix))
        return {};
    return property.substr(prefix.size());
}

std::vector<std::string> SplitMemoText(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

std::string JoinMemoLines(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

std::string MemoTextWithoutTabs(std::string_view text, NyMemoTabs tabs) {
    std::string result;
    result.reserve(text.size());
    bool inPiece = false;    // text came since the line began or since the last tab
    bool breakFirst = false; // tabs came after a piece: the next text starts a line of its own
    for (const char c : text) {
        if (c == '\t') {
            if (tabs == NyMemoTabs::Blank) {
                result += ' ';
            } else {
                breakFirst = breakFirst || inPiece;
                inPiece = false;
            }
            continue;
        }
        if (c == '\n' || c == '\r') {
            inPiece = breakFirst = false;
        } else {
            if (breakFirst)
                result += '\n';
            inPiece = true;
            breakFirst = false;
        }
        result += c;
    }
    return result;
}

const std::vector<NyOptionPage> &OptionPages() {
    static const std::vector<NyOptionPage> pages = {
        {"TabSheetGeneralOptions", "General Options", "General Options", true},
        {"TabSheetDefaultMissingNodePage", "Blank Parent Page", "Blank Parent Page", false},
        {"TabSheetQuickMessage", "Quick Message Override", "Quick Message Override", true},
        {"TabSheetTransitions", "Transitions and Effects", "Transitions and Effects", true},
        {"TabSheetMonitors", "Monitor Options", "Monitor Options", true},
        {"TabSheetInternal", "TabSheetInternal", "TabSheetInternal", false},
        {"TabSheetImageCells", "Image Cells", "Image Cells", true},
        {"TabSheetImageDirectories", "Image Directories", "Image Directories", true},
        {"TabSheetQuoteCells", "Quote Cells", "Quote Cells", true},
        {"TabSheetQuoteFonts", "Quote Fonts", "Quote Fonts", true},
        {"TabSheetBooks", "Quote Books", "Quote Books", true},
        {"TabSheetDateTime", "Custom/DateTime Cells", "Custom/DateTime Cells", true},
        {"TabSheetDateDetails", "Custom/DateTime Details", "Custom/DateTime Details", true},
        {"TabSheetUpdates", "Help and Updates", "Help and Updates", true},
        {"TabSheet1", "About / Credits", "About / Credits", true},
        {"TabSheetSpeechMode", "Speech/Recognition Options", "Speech Recognition Mode", true},
    };
    return pages;
}

std::string PageCaption(const NyOptionPage &page, NyProduct product) {
    return product == NyProduct::Solvane ? page.solvaneCaption : page.caption;
}

std::vector<std::string> OptionTreeNodes(NyProduct product) {
    // Tree order differs from page order.
    static const char *const order[] = {
        "TabSheetGeneralOptions", "TabSheetQuickMessage",
        "TabSheetTransitions",    "TabSheetMonitors",
        "TabSheetImageCells",     "TabSheetImageDirectories",
        "TabSheetQuoteCells",     "TabSheetQuoteFonts",
        "TabSheetBooks",          "TabSheetDateTime",
        "TabSheetDateDetails",    "TabSheetSpeechMode",
        "TabSheetUpdates",        "TabSheet1",
    };
    std::vector<std::string> nodes;
    for (const char *name : order)
        for (const NyOptionPage &page : OptionPages())
            if (page.name == name)
                nodes.push_back(PageCaption(page, product));
    return nodes;
}
