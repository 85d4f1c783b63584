// Reading options, as the roles of the program see them: each role is handed one of these and reads the
// options it obeys at the moment it needs them (a change the user applies takes effect at the next
// read). The options dialog answers for itself; a role made before the dialog exists is handed a
// NyDialogOptionReader. Header only and free of Qt, like the names.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "options/nyfontrecord.h"
#include "options/optionnames.h"

class NyOptionReader {
  public:
    virtual ~NyOptionReader() = default;
    virtual bool Checked(NyOptionName name) const = 0;  // check box or check group box
    virtual int Value(NyOptionName name) const = 0;     // number edit
    virtual int ItemIndex(NyOptionName name) const = 0; // combo box or radio group; -1 for none
    virtual std::vector<std::string> Lines(NyOptionName name) const = 0; // memo
    virtual NyFontRecord LabelFont(NyOptionName name) const = 0;         // font label
};

// The options of a dialog that may not be there yet, looked up at each read; without one every check
// box reads unchecked, every number 0, every choice -1 (none), every memo empty and every font the
// default record.
class NyDialogOptionReader final : public NyOptionReader {
  public:
    explicit NyDialogOptionReader(std::function<const NyOptionReader *()> dialog)
        : dialog_(std::move(dialog)) {}

    bool Checked(NyOptionName name) const override {
        const NyOptionReader *dialog = Dialog();
        return dialog && dialog->Checked(name);
    }
    int Value(NyOptionName name) const override {
        const NyOptionReader *dialog = Dialog();
        return dialog ? dialog->Value(name) : 0;
    }
    int ItemIndex(NyOptionName name) const override {
        const NyOptionReader *dialog = Dialog();
        return dialog ? dialog->ItemIndex(name) : -1;
    }
    std::vector<std::string> Lines(NyOptionName name) const override {
        const NyOptionReader *dialog = Dialog();
        return dialog ? dialog->Lines(name) : std::vector<std::string>{};
    }
    NyFontRecord LabelFont(NyOptionName name) const override {
        const NyOptionReader *dialog = Dialog();
        return dialog ? dialog->LabelFont(name) : NyFontRecord{};
    }

  private:
    const NyOptionReader *Dialog() const { return dialog_ ? dialog_() : nullptr; }

    std::function<const NyOptionReader *()> dialog_;
};
