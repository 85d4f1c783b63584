// The font chooser of the font boxes: what the user leaves alone stays exactly as stored, what the
// user changes is taken, and the whole record comes back on OK.
#include <QCheckBox>
#include <QFontComboBox>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "options/fontchooser.h"

namespace {

NyFontRecord Stored() {
    NyFontRecord font;
    font.name = "Arial Black"; // not installed here: shown and kept as stored
    font.height = -128;
    font.style = fsBold | fsItalic;
    font.color = clGray;
    font.charset = 204;
    font.pitch = fpVariable;
    font.orientation = 900;
    return font;
}

TEST(FontChooser, UntouchedFontComesBackUnchanged) {
    TFontChooser chooser(Stored());
    EXPECT_EQ(chooser.FamilyBox()->currentText(), "Arial Black");
    EXPECT_EQ(chooser.SizeBox()->value(), 96);
    EXPECT_EQ(chooser.Font(), Stored());
}

TEST(FontChooser, ChangesAreTakenTheRestIsKept) {
    TFontChooser chooser(Stored());
    chooser.FamilyBox()->setEditText("Times New Roman");
    chooser.SizeBox()->setValue(72);
    chooser.findChild<QCheckBox *>("FontItalic")->setChecked(false);
    chooser.findChild<QCheckBox *>("FontUnderline")->setChecked(true);
    chooser.findChild<QCheckBox *>("FontStrikeOut")->setChecked(true);
    chooser.SetColor(clRed);

    NyFontRecord expected = Stored();
    expected.name = "Times New Roman";
    expected.height = -96;
    expected.style = fsBold | fsUnderline | fsStrikeOut;
    expected.color = clRed;
    EXPECT_EQ(chooser.Font(), expected);
}

TEST(FontChooser, CellHeightKeepsItsValueUntilTheSizeChanges) {
    NyFontRecord font = Stored();
    font.height = 37; // a cell height, as an old file may hold
    TFontChooser chooser(font);
    EXPECT_EQ(chooser.Font().height, 37);
    chooser.FamilyBox()->setEditText("   ");
    EXPECT_EQ(chooser.Font().name, "Arial Black") << "an empty family keeps the stored one";
}

} // namespace
