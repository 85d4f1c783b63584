// The options as fakes of the program's hosts give them to the roles under test: the values a test
// sets, else the saved defaults (Tindrel's). Reading a name that is no saved option fails the test, as
// reading it from the real dialog does.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "options/optionreader.h"
#include "options/optiontable.h"

namespace testsupport {

// Check states (0 or 1), values and item indexes by name.
using OptionNumbers = std::map<NyOptionName, int>;
using OptionLines = std::map<NyOptionName, std::vector<std::string>>;

class FakeOptionReader : public NyOptionReader {
  public:
    // What a name the test did not set reads as.
    enum class Unset { SavedDefault, Blank };
    explicit FakeOptionReader(Unset unset = Unset::SavedDefault) : unset_(unset) {}

    OptionNumbers numbers;
    OptionLines lines;
    std::map<NyOptionName, NyFontRecord> fonts;

    bool Checked(NyOptionName name) const override { return Number(name) != 0; }
    int Value(NyOptionName name) const override { return Number(name); }
    int ItemIndex(NyOptionName name) const override { return Number(name); }
    std::vector<std::string> Lines(NyOptionName name) const override {
        if (auto it = lines.find(name); it != lines.end())
            return it->second;
        return UnsetValue(name).lines;
    }
    NyFontRecord LabelFont(NyOptionName name) const override {
        if (auto it = fonts.find(name); it != fonts.end())
            return it->second;
        NyFontRecord font;
        if (!FindOptionRow(name.Control()))
            ADD_FAILURE() << "no option named " << name.Control();
        else if (unset_ == Unset::SavedDefault)
            // A font is saved as one row a property.
            for (const NyOptionRow &row : OptionTable())
                if (row.control == name.Control() && row.kind == NyOptionKind::FontLabel) {
                    const NyOptionValue value = DefaultValue(row, NyProduct::Tindrel);
                    SetFontProperty(font, FontPropertyOf(row), value.number, value.text);
                }
        return font;
    }

  private:
    int Number(NyOptionName name) const {
        if (auto it = numbers.find(name); it != numbers.end())
            return it->second;
        return UnsetValue(name).number;
    }
    NyOptionValue UnsetValue(NyOptionName name) const {
        const NyOptionRow *row = FindOptionRow(name.Control());
        if (!row) {
            ADD_FAILURE() << "no option named " << name.Control();
            return {};
        }
        return unset_ == Unset::Blank ? NyOptionValue() : DefaultValue(*row, NyProduct::Tindrel);
    }

    Unset unset_;
};

} // namespace testsupport
