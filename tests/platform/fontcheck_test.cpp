// The font check on fontconfig configurations made by the test: one with no font at all, one with a
// single real font.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/fontcheck.h"
#include "tests/support/fontconfigfile.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::SandBoxDir;
using testsupport::WriteFontConfig;

TEST(FontCheck, NoFontAtAllNamesTheFamiliesAndThePackages) {
    SandBoxDir box;
    const std::string line =
        NyMissingFontLine({"Arial", "Times New Roman", "Arial", ""}, WriteFontConfig(box, ""));
    EXPECT_EQ(line,
              "text shows as empty boxes: no font found for \"Arial\", \"Times New Roman\" nor for the "
              "fallback faces \"Liberation Sans\" and \"DejaVu Sans\" (Debian packages fonts-liberation2 "
              "and fonts-dejavu-core)");
}

TEST(FontCheck, NoFamilyAskedAndNoFont) {
    SandBoxDir box;
    const std::string line = NyMissingFontLine({}, WriteFontConfig(box, ""));
    EXPECT_NE(line.find("no font found for the text nor for the fallback faces"), std::string::npos) << line;
}

TEST(FontCheck, AnyRealFontDrawsTheText) {
    SandBoxDir box;
    const std::string dir = testsupport::FolderWithDejaVuSans(box);
    if (dir.empty())
        GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    // "Arial" is not there; fontconfig gives the one face it has, which has the letters.
    EXPECT_EQ(NyMissingFontLine({"Arial"}, WriteFontConfig(box, dir)), "");
}

TEST(FontCheck, AFolderWithoutFontsIsNoFont) {
    SandBoxDir box;
    const std::string dir = box.MakeDir("fonts");
    box.WriteFile("fonts/readme.txt", "not a font");
    EXPECT_NE(NyMissingFontLine({"Tahoma"}, WriteFontConfig(box, dir)), "");
}

} // namespace
