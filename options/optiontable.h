// The saved options: one row per entry of the options form's saved-property list, in the order the
// settings file keeps them. The same rows give the controls of the options dialog their kind, caption,
// range, item list and default, so a control's default is written once. Rows that name no control are
// kept because the list is stored as it stands; they are skipped when values are read or written.
// Pure data and small look-ups, no widgets: usable and testable without a display.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/nyproduct.h"

enum class NyOptionKind {
    NoControl,     // the entry names no control of the form
    CheckBox,      // Checked
    CheckGroupBox, // Checked
    NumberEdit,    // Value, 0..maximum
    ComboBox,      // ItemIndex
    RadioGroup,    // ItemIndex
    Memo,          // Lines
    Edit,          // Text
    FontLabel,     // Font.<property>, see nyfontrecord.h
};

// One entry's value. Which member counts follows the kind: number for check states (0/1), values,
// item indexes and numeric font properties; text for edits and the font name; lines for memos.
struct NyOptionValue {
    int number = 0;
    std::string text;
    std::vector<std::string> lines;

    bool operator==(const NyOptionValue &) const = default;
};

struct NyOptionRow {
    std::string entry;    // as stored, e.g. "acNumberEditImageItemsMax.Value"
    std::string control;  // the part before the first point
    std::string property; // the part after it: "Checked", "Value", "Font.Height", ...
    NyOptionKind kind = NyOptionKind::NoControl;
    int maximum = 0;                  // number edits only
    NyOptionValue value;              // the default (Tindrel's where they differ)
    std::optional<int> solvaneNumber; // Solvane's default number when it differs
    bool inSolvane = true;
    std::string page;    // object name of the page that holds the control
    std::string caption; // caption of the control, or the text of the label beside it
    std::string hint;
    std::vector<std::string> items; // combo boxes and radio groups
};

// Every entry, Tindrel's list, in stored order (one control may have several rows).
const std::vector<NyOptionRow> &OptionTable();
// The product's list in stored order: Solvane lacks the last two entries.
std::vector<const NyOptionRow *> SavedOptions(NyProduct product);
bool RowInProduct(const NyOptionRow &row, NyProduct product);
NyOptionValue DefaultValue(const NyOptionRow &row, NyProduct product);
// The first row naming the control; nullptr for a control that is not saved.
const NyOptionRow *FindOptionRow(std::string_view control);
// "Height" for "Font.Height"; empty for a property that is not a font's.
std::string_view FontPropertyOf(const NyOptionRow &row);

// Memo text as lines: every line break ends a line, and one empty last line is not counted, so text
// "a\n" is one line and "a\n\n" two; joining puts a break after every line, so lines survive a round trip
// (an empty first line included).
std::vector<std::string> SplitMemoText(std::string_view text);
std::string JoinMemoLines(const std::vector<std::string> &lines);

// Text pasted or dropped into a memo, without its tab characters, which no list of the options can
// use: in a folder list a tab parts two folders, as between the cells of a copied table, so each piece
// between tabs becomes a line of its own and the empty ones go; in any other memo a tab is a blank.
enum class NyMemoTabs { Blank, LineBreak };
std::string MemoTextWithoutTabs(std::string_view text, NyMemoTabs tabs);

// The pages of the dialog in page order. A page without a tree node is never chosen from the tree.
struct NyOptionPage {
    std::string name;    // object name, e.g. "TabSheetGeneralOptions"
    std::string caption; // Tindrel's caption
    std::string solvaneCaption;
    bool hasTreeNode = true;
};
const std::vector<NyOptionPage> &OptionPages();
std::string PageCaption(const NyOptionPage &page, NyProduct product);
// The captions of the tree's nodes, in tree order; each equals its page's caption.
std::vector<std::string> OptionTreeNodes(NyProduct product);
// The page shown first.
inline constexpr const char *kFirstOptionPage = "TabSheetSpeechMode";
