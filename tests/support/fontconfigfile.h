// A fontconfig configuration of the test's own: the font folder given, or no font at all, with its
// cache in the sandbox, so a test sees exactly the fonts it chose.
#pragma once

#include <filesystem>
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

// The system's DejaVu Sans copied alone into the box's "fonts" folder, whose path it returns; empty
// when the face is not installed (fonts-dejavu-core), so the test can skip.
inline std::string FolderWithDejaVuSans(const SandBoxDir &box) {
    const std::filesystem::path face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (!std::filesystem::exists(face))
        return {};
    const std::string dir = box.MakeDir("fonts");
    std::filesystem::copy_file(face, dir + "/face.ttf");
    return dir;
}

} // namespace testsupport
