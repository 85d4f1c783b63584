// The font dialog of the options' font boxes: family, size, bold, italic, underline, strike-out and
// colour over a stored font record (Qt's own font dialog has no colour). What the user does not touch
// stays exactly as stored: a family name that this machine shows with another face ("Arial" drawn as
// Liberation Sans), the pixel height, the character set, pitch and orientation. GUI thread only.
#pragma once

#include <QDialog>

#include "options/nyfontrecord.h"

class QCheckBox;
class QFontComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

class TFontChooser : public QDialog {
    Q_OBJECT
  public:
    explicit TFontChooser(const NyFontRecord &font, QWidget *parent = nullptr);

    // The seed font with the user's changes.
    NyFontRecord Font() const;

    // Named parts, for tests and for the colour dialog's answer.
    QFontComboBox *FamilyBox() const { return family_; }
    QSpinBox *SizeBox() const { return size_; }
    void SetColor(NyColor color);

  private:
    void UpdatePreview();
    void ChooseColor();

    NyFontRecord seed_;
    int seedPoints_; // what the size box showed first
    NyColor color_;
    QFontComboBox *family_;
    QSpinBox *size_;
    QCheckBox *bold_;
    QCheckBox *italic_;
    QCheckBox *underline_;
    QCheckBox *strikeOut_;
    QPushButton *colorButton_;
    QLabel *preview_;
};

// Shows the chooser seeded with the font; true with the font changed when the user confirmed it.
bool ChooseLabelFont(QWidget *parent, NyFontRecord &font);
