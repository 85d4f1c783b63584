// A fontconfig configuration of the test's own: the font folder given, or no font at all, with its
// cache in the sandbox, so a test sees exactly the fonts it chose.
#pragma once

#include <string>

#include "tests/support/sandbox.h"

namespace testsupport {

// Writes "fonts.conf" in the box listing fontDir (empty: no font at all); returns its path.
inline std::string WriteFontConfig(const SandBoxDir &box, const std::string &fontDir) {
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
    if (!fontDir.empty())
        text += "  <dir>" + fontDir + "</dir>\n";
    text += "  <cachedir>" + box / "cache" + "</cachedir>\n</fontconfig>\n";
    return box.WriteFile("fonts.conf", text);
}

} // namespace testsupport
