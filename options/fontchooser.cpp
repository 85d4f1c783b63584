#include "options/fontchooser.h"

#include <cstdlib>

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "options/optionwidgets.h"

namespace {

constexpr int kMaxPoints = 999;

QColor ToQColor(NyColor color) {
    return QColor::fromRgb(color & 0xFFFFFFu);
}

} // namespace

TFontChooser::TFontChooser(const NyFontRecord &font, QWidget *parent)
    : QDialog(parent), seed_(font), color_(font.color) {
    setObjectName("FontDialog");
    setWindowTitle("Font");
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    family_ = new QFontComboBox;
    family_->setObjectName("FontFamily");
    family_->setFontFilters(QFontComboBox::ScalableFonts);
    family_->setEditable(true);
    // The stored name is shown as stored, even when this machine draws it with another face.
    family_->setEditText(QString::fromStdString(font.name));
    form->addRow("&Font:", family_);

    size_ = new QSpinBox;
    size_->setObjectName("FontSize");
    size_->setRange(1, kMaxPoints);
    seedPoints_ = std::max(1, std::abs(font.Size()));
    size_->setValue(seedPoints_);
    form->addRow("&Size:", size_);

    auto *styles = new QHBoxLayout;
    bold_ = new QCheckBox("&Bold");
    italic_ = new QCheckBox("&Italic");
    underline_ = new QCheckBox("&Underline");
    strikeOut_ = new QCheckBox("Stri&keout");
    bold_->setObjectName("FontBold");
    italic_->setObjectName("FontItalic");
    underline_->setObjectName("FontUnderline");
    strikeOut_->setObjectName("FontStrikeOut");
    bold_->setChecked(font.style & fsBold);
    italic_->setChecked(font.style & fsItalic);
    underline_->setChecked(font.style & fsUnderline);
    strikeOut_->setChecked(font.style & fsStrikeOut);
    for (QCheckBox *box : {bold_, italic_, underline_, strikeOut_})
        styles->addWidget(box);
    form->addRow("Style:", styles);

    colorButton_ = new QPushButton("&Colour...");
    colorButton_->setObjectName("FontColor");
    form->addRow("Colour:", colorButton_);

    preview_ = new QLabel("AaBbYyZz");
    preview_->setObjectName("FontPreview");
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setMinimumSize(320, 100);
    preview_->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(preview_, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(family_, &QComboBox::editTextChanged, this, &TFontChooser::UpdatePreview);
    connect(size_, &QSpinBox::valueChanged, this, &TFontChooser::UpdatePreview);
    for (QCheckBox *box : {bold_, italic_, underline_, strikeOut_})
        connect(box, &QCheckBox::toggled, this, &TFontChooser::UpdatePreview);
    connect(colorButton_, &QPushButton::clicked, this, &TFontChooser::ChooseColor);
    UpdatePreview();
}

NyFontRecord TFontChooser::Font() const {
    NyFontRecord font = seed_;
    const QString family = family_->currentText().trimmed();
    if (!family.isEmpty())
        font.name = family.toStdString();
    // The stored height stays exact unless the size was changed.
    if (size_->value() != seedPoints_)
        font.SetSize(size_->value());
    font.style = (bold_->isChecked() ? fsBold : 0) | (italic_->isChecked() ? fsItalic : 0) |
                 (underline_->isChecked() ? fsUnderline : 0) | (strikeOut_->isChecked() ? fsStrikeOut : 0);
    font.color = color_;
    return font;
}

void TFontChooser::SetColor(NyColor color) {
    color_ = color & 0xFFFFFFu;
    UpdatePreview();
}

void TFontChooser::ChooseColor() {
    const QColor chosen = QColorDialog::getColor(ToQColor(color_), this, "Colour");
    if (chosen.isValid())
        SetColor(static_cast<NyColor>(chosen.rgb() & 0xFFFFFFu));
}

void TFontChooser::UpdatePreview() {
    const NyFontRecord font = Font();
    QFont shown = ToQFont(font);
    // The preview is a sample, not the full size: a 120-point font would not fit the dialog.
    shown.setPixelSize(std::min(std::abs(font.height) > 0 ? std::abs(font.height) : 16, 60));
    preview_->setFont(shown);
    QPalette colours = preview_->palette();
    colours.setColor(QPalette::WindowText, ToQColor(font.color));
    // White text needs a dark background to be seen.
    colours.setColor(QPalette::Window, qGray(ToQColor(font.color).rgb()) > 160 ? Qt::black : Qt::white);
    preview_->setAutoFillBackground(true);
    preview_->setPalette(colours);
    QPixmap swatch(16, 16);
    swatch.fill(ToQColor(font.color));
    colorButton_->setIcon(QIcon(swatch));
}

bool ChooseLabelFont(QWidget *parent, NyFontRecord &font) {
    TFontChooser chooser(font, parent);
    if (parent && parent->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        chooser.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (chooser.exec() != QDialog::Accepted)
        return false;
    font = chooser.Font();
    return true;
}
