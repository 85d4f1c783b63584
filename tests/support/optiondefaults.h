// The saved default of a check-box option, for fakes of the option reader; a name that is no saved
// option fails the test.
#pragma once

#include <string_view>

#include <gtest/gtest.h>

#include "options/optiontable.h"

namespace testsupport {

inline bool DefaultChecked(std::string_view name, NyProduct product = NyProduct::Tindrel) {
    const NyOptionRow *row = FindOptionRow(name);
    if (!row) {
        ADD_FAILURE() << "no option named " << name;
        return false;
    }
    return DefaultValue(*row, product).number != 0;
}

} // namespace testsupport
