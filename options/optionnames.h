// The names of the options the program reads, written once. An option is read by the object name of
// its control in the options dialog (the control names of the saved-option table, optiontable.h), and a
// misspelt name would quietly read as unchecked or 0; so readers take a NyOptionName, which a bare
// string does not turn into, and the program takes its names from this list, which a test checks
// against the table and the dialog. A new option to read is added to the list below.
// Header only and free of Qt, so that the scene libraries can use it without the dialog's library.
#pragma once

#include <compare>
#include <string_view>

// The control name of one option. Made from a string only on purpose: by the constants below, or by
// code that walks the table's rows. It views the text it was made from, which must outlive it.
class NyOptionName {
  public:
    explicit constexpr NyOptionName(std::string_view control) : control_(control) {}
    constexpr std::string_view Control() const { return control_; }
    // Ordered by the control name, so that names can key a map.
    constexpr auto operator<=>(const NyOptionName &) const = default;

  private:
    std::string_view control_;
};

// Each name once: a constant nyoption::<name> is made for it and it is a member of kOptionNames.
// The constant's identifier is the control name itself, so the two cannot differ.
#define NY_OPTION_NAMES(X)                                                                                   \
    /* general: keys, mouse, focus and kiosk locks */                                                        \
    X(CheckBoxExitOnEscape)                                                                                  \
    X(CheckBoxRespondToOptionKeys)                                                                           \
    X(acCheckBoxWakeupOnMouse)                                                                               \
    X(acCheckBoxWakupOnKey)                                                                                  \
    X(acCheckBoxOnLoseForeground)                                                                            \
    X(acCheckGroupBoxKiosLocks)                                                                              \
    X(acCheckBoxKioskBlockCAD)                                                                               \
    X(acCheckBoxKioskBlockStartMenuKeys)                                                                     \
    X(acCheckBoxKioskBlockTaskbar)                                                                           \
    X(CheckBoxDoCellFixups)                                                                                  \
    /* quick message */                                                                                      \
    X(MemoQuickAwayHistory)                                                                                  \
    /* transitions */                                                                                        \
    X(CheckBoxClearPreviousFirst)                                                                            \
    X(CheckBoxPreloadPanelsFirst)                                                                            \
    /* monitors */                                                                                           \
    X(GroupBoxMonitorSplitting)                                                                              \
    X(NumberEditSplitColumns)                                                                                \
    X(NumberEditSplitRows)                                                                                   \
    X(acCheckGroupBoxAdvancedMonitorTiling)                                                                  \
    X(MemoAdvancedCustomTiling)                                                                              \
    X(acCheckGroupBoxMonitorMargins)                                                                         \
    X(acNumberEditMonMarginX)                                                                                \
    X(acNumberEditMonMarginY)                                                                                \
    X(acCheckBoxDontMergeCells)                                                                              \
    X(acCheckBoxNoMergeNotEvenFull)                                                                          \
    X(acCheckBoxHideMouse)                                                                                   \
    /* internal */                                                                                           \
    X(CheckBoxFirstUse)                                                                                      \
    X(MemoDisabledBooks)                                                                                     \
    /* image cells */                                                                                        \
    X(acNumberEditImageItemsMin)                                                                             \
    X(acNumberEditImageItemsMax)                                                                             \
    X(acNumberEditImageMinXCells)                                                                            \
    X(acNumberEditImageMaxXCells)                                                                            \
    X(acNumberEditImageMinYCells)                                                                            \
    X(acNumberEditImageMaxYCells)                                                                            \
    X(acNumberEditImageMinHorizVertRatioPercent)                                                             \
    X(acNumberEditImageMaxHorizVertRatioPercent)                                                             \
    X(CheckboxImageSpanEvenCells)                                                                            \
    X(CheckboxImageSpanMonitors)                                                                             \
    X(CheckboxImageSpanUnequalMonitors)                                                                      \
    X(acCheckBoxImageCellFill)                                                                               \
    X(acCheckBoxRepeatSingleImage)                                                                           \
    X(acCheckBoxAtLeastOneFullScreen)                                                                        \
    X(ComboBoxImageRescaleFilter)                                                                            \
    X(ComboBoxRescaleMemoryMode)                                                                             \
    X(ComboBoxCropOrStretch)                                                                                 \
    X(ComboBoxCropRatioLimits)                                                                               \
    X(ComboBoxCropSizing)                                                                                    \
    X(ComboBoxSizeTo)                                                                                        \
    /* image directories */                                                                                  \
    X(CheckGroupBoxAdditionalDefaultDirectories)                                                             \
    X(MemoAdditionalDefaultDirectories)                                                                      \
    X(CheckGroupBoxIgnoreImagePatterns)                                                                      \
    X(MemoIgnoreImagePatterns)                                                                               \
    X(ComboBoxImageCellImageDir)                                                                             \
    /* quote cells */                                                                                        \
    X(RadioGroupShowQuote)                                                                                   \
    X(acNumberEditMaxQuoteCells)                                                                             \
    X(acNumberEditQuoteMinXCells)                                                                            \
    X(acNumberEditQuoteMaxXCells)                                                                            \
    X(acNumberEditQuoteMinYCells)                                                                            \
    X(acNumberEditQuoteMaxYCells)                                                                            \
    X(acNumberEditQuoteMinHorizVertRatioPercent)                                                             \
    X(acNumberEditQuoteMaxHorizVertRatioPercent)                                                             \
    X(CheckboxQuoteSpanEvenCells)                                                                            \
    X(CheckboxQuoteSpanMonitors)                                                                             \
    X(CheckboxQuoteSpanUnequalMonitors)                                                                      \
    /* quote fonts */                                                                                        \
    X(acCheckGroupBoxFont1)                                                                                  \
    X(acCheckGroupBoxFont2)                                                                                  \
    X(acCheckGroupBoxFont3)                                                                                  \
    X(acCheckGroupBoxFont4)                                                                                  \
    X(LabelFont1)                                                                                            \
    X(LabelFont2)                                                                                            \
    X(LabelFont3)                                                                                            \
    X(LabelFont4)                                                                                            \
    /* custom/date-time details */                                                                           \
    X(LabelFontDate)                                                                                         \
    /* speech */                                                                                             \
    X(CheckBoxSpeechModeLetterKeyImages)                                                                     \
    X(CheckBoxShowSpeechInstructionsOnStart)                                                                 \
    X(CheckBoxSpeakWords)                                                                                    \
    X(CheckBoxEnableSpeechRecognition)

namespace nyoption {
#define NY_OPTION_CONSTANT(name) inline constexpr NyOptionName name{#name};
NY_OPTION_NAMES(NY_OPTION_CONSTANT)
#undef NY_OPTION_CONSTANT
} // namespace nyoption

// Every name of the list, in list order.
#define NY_OPTION_LIST_ENTRY(name) nyoption::name,
inline constexpr NyOptionName kOptionNames[] = {NY_OPTION_NAMES(NY_OPTION_LIST_ENTRY)};
#undef NY_OPTION_LIST_ENTRY
#undef NY_OPTION_NAMES
