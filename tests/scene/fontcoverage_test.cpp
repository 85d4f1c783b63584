// Which characters a text panel hands Qt as they are and which as the box they would show as: with the
// fonts given by the test (a stand-in for what fontconfig and Qt's font list say), and the fontconfig
// look-up on configurations the test writes.
#include <filesystem>
#include <set>
#include <string>

#include <QFontDatabase>
#include <QString>

#include <gtest/gtest.h>

#include "scene/fontcoverage.h"
#include "scene/quoteframeunit.h"
#include "tests/support/fontconfigfile.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::SandBoxDir;
using testsupport::WriteFontConfig;

// Fonts that have exactly `chars`, and families for exactly `writingSystems`.
NyFontCoverage Fonts(std::set<char32_t> chars, std::set<int> writingSystems) {
    return NyFontCoverage([chars](char32_t c) { return chars.count(c) > 0; },
                          [writingSystems](int ws) { return writingSystems.count(ws) > 0; });
}

struct DrawCase {
    const char *label;
    char32_t c;
    bool inAFont;
    bool scriptHasFamily;
    bool drawable;
};

void PrintTo(const DrawCase &c, std::ostream *out) {
    *out << c.label;
}

class CanDraw : public ::testing::TestWithParam<DrawCase> {};

TEST_P(CanDraw, Table) {
    const DrawCase &c = GetParam();
    const NyFontCoverage fonts =
        Fonts(c.inAFont ? std::set<char32_t>{c.c} : std::set<char32_t>{},
              c.scriptHasFamily
                  ? std::set<int>{QFontDatabase::Bengali, QFontDatabase::Sinhala, QFontDatabase::Khmer}
                  : std::set<int>{});
    EXPECT_EQ(fonts.CanDraw(c.c), c.drawable);
}

const DrawCase kDrawCases[] = {
    {"ASCII is never replaced, font or not", U'A', false, false, true},
    {"a letter some font has", U'\u00E9', true, false, true},
    {"a letter no font has", U'\u00E9', false, false, false},
    {"a CJK ideograph no font has", U'\u4E00', false, false, false},
    {"a CJK ideograph in a font needs no shaping tables", U'\u4E00', true, false, true},
    {"Bengali in a font but no family for the script", U'\u0995', true, false, false},
    {"Bengali with a family for the script", U'\u0995', true, true, true},
    {"Khmer in a font but no family for the script", U'\u1780', true, false, false},
    {"beyond the BMP: an emoji no font has", U'\U0001F600', false, false, false},
    {"beyond the BMP: an emoji in a font", U'\U0001F600', true, false, true},
    {"beyond the BMP: Sinhala archaic number without a family", U'\U000111E1', true, false, false},
    {"a line separator breaks the line whatever the fonts", U'\u2028', false, false, true},
    {"a no-break space is a space", U'\u00A0', false, false, true},
    {"a zero-width joiner joins", U'\u200D', false, false, true},
    {"a direction mark directs", U'\u200F', false, false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, CanDraw, ::testing::ValuesIn(kDrawCases),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

TEST(FontCoverage, UndrawableCharactersBecomeOneBoxEachAndTheRestStays) {
    const NyFontCoverage fonts = Fonts({U'\u00E9', U'\U0001F600'}, {});
    const QString box(QChar{kUndrawableStandIn});
    // An emoji is two UTF-16 units and one box; Bengali and CJK have no font here.
    EXPECT_EQ(fonts.Drawable(QString::fromUtf8("caf\u00E9 \u0995\u09BE \u4E00\U0001F600 \U0001F601!")),
              QString::fromUtf8("caf\u00E9 ") + box + box + " " + box + QString::fromUtf8("\U0001F600 ") +
                  box + "!");
    const QString plain = QString::fromUtf8("caf\u00E9\u2028\U0001F600");
    EXPECT_EQ(fonts.Drawable(plain), plain);
}

// The layout hands Qt the boxes: a script without fonts costs no font search at any size.
TEST(FontCoverage, TheQuoteLayoutLaysOutUndrawableCharactersAsBoxes) {
    const NyFontCoverage everything([](char32_t) { return true; }, [](int) { return true; });
    const NyFontCoverage fonts = Fonts({}, {});
    NyQuoteLayout layout;
    const std::string text = "ab \u0995\u09BE\u0996\nc\u4E00";
    layout.SetCoverage(&everything);
    EXPECT_EQ(layout.LayOut(text, 20, 2000).lines,
              (std::vector<std::string>{"ab \u0995\u09BE\u0996", "c\u4E00"}));
    layout.SetCoverage(&fonts);
    const std::string box = QString(QChar{kUndrawableStandIn}).toStdString();
    EXPECT_EQ(layout.LayOut(text, 20, 2000).lines,
              (std::vector<std::string>{"ab " + box + box + box, "c" + box}));

    TQuoteFrame panel;
    panel.PlaceFrame(nullptr, 0, 0, 868, 624);
    panel.SetText("\u0995\u09BE", 0);
    // What the panel was given is kept as it was.
    EXPECT_EQ(panel.ShownText(), "\u0995\u09BE");
}

TEST(FontconfigHasCharacter, TheCharactersOfTheConfiguredFonts) {
    SandBoxDir box;
    const std::string dir = testsupport::FolderWithDejaVuSans(box);
    if (dir.empty())
        GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    const auto has = FontconfigHasCharacter(WriteFontConfig(box, dir));
    EXPECT_TRUE(has(U'A'));
    EXPECT_TRUE(has(U'\u00E9'));
    EXPECT_TRUE(has(kUndrawableStandIn));
    EXPECT_FALSE(has(U'\u0995'));
    EXPECT_FALSE(has(U'\u4E00'));
}

TEST(FontconfigHasCharacter, NoFontHasNothing) {
    SandBoxDir box;
    const auto has = FontconfigHasCharacter(WriteFontConfig(box, ""));
    EXPECT_FALSE(has(U'A'));
    EXPECT_FALSE(has(U'\u00E9'));
}

} // namespace
