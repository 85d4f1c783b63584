// The quick-away dialog: asked at start-up when the away switch comes without a text. The user picks
// one of the earlier away messages or types a new one; the choice goes to the top of the history, which
// is the options dialog's "MemoQuickAwayHistory" (newest first, no length limit) and is saved with the
// settings. Created once at start-up and kept until the end. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QDialog>

class QComboBox;
class TOptionsForm;

// The modal results the caller tells apart (the class library's numbers).
enum class NyModalResult { Ok = 1, Cancel = 2 };

// Moves or inserts text at the top of the history (first line equal to it, compared exactly); true
// when the history changed.
bool UpdateAwayHistory(std::vector<std::string> &history, const std::string &text);

class TQuickAwayForm : public QDialog {
  public:
    // options: where the history lives (not owned, outlives the dialog).
    explicit TQuickAwayForm(TOptionsForm &options, QWidget *parent = nullptr);

    // Called when the history changed (the settings are then dirty).
    void SetSettingsDirtyHandler(std::function<void()> handler) { setdirty_ = std::move(handler); }
    // Runs the dialog modally; on OK the text goes to the top of the history.
    NyModalResult RunQuickAwayDialog();
    // What the user chose or typed.
    std::string GetRecentAwayText() const;

    QComboBox *ComboBoxRecentAways() const { return combo_; }

  private:
    TOptionsForm &options_;
    QComboBox *combo_ = nullptr;
    std::function<void()> setdirty_;
};
