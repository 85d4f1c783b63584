#include "options/optionwidgets.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QMimeData>
#include <QPalette>
#include <QRadioButton>
#include <QVBoxLayout>

QFont ToQFont(const NyFontRecord &font) {
    QFont qfont(QString::fromStdString(font.name));
    if (font.height != 0)
        qfont.setPixelSize(font.height < 0 ? -font.height : font.height);
    qfont.setBold((font.style & fsBold) != 0);
    qfont.setItalic((font.style & fsItalic) != 0);
    qfont.setUnderline((font.style & fsUnderline) != 0);
    qfont.setStrikeOut((font.style & fsStrikeOut) != 0);
    if (font.pitch == fpFixed)
        qfont.setFixedPitch(true);
    return qfont;
}

TFontLabel::TFontLabel(const QString &caption, QWidget *parent) : QLabel(caption, parent) {
    setAlignment(Qt::AlignCenter);
    // The font may be far larger than the box: never let it grow the page.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    SetFontRecord(font_);
}

void TFontLabel::SetFontRecord(const NyFontRecord &font) {
    font_ = font;
    setFont(ToQFont(font_));
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, QColor::fromRgb(font_.color));
    setPalette(colours);
}

TRadioGroup::TRadioGroup(const QString &caption, const std::vector<std::string> &items, QWidget *parent)
    : QGroupBox(caption, parent), buttons_(new QButtonGroup(this)) {
    auto *layout = new QVBoxLayout(this);
    int id = 0;
    for (const std::string &item : items) {
        auto *button = new QRadioButton(QString::fromStdString(item), this);
        buttons_->addButton(button, id++);
        layout->addWidget(button);
    }
}

int TRadioGroup::ItemIndex() const {
    return buttons_->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    if (QAbstractButton *button = buttons_->button(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its last checked button.
    if (QAbstractButton *checked = buttons_->checkedButton()) {
        buttons_->setExclusive(false);
        checked->setChecked(false);
        buttons_->setExclusive(true);
    }
}

std::vector<std::string> TRadioGroup::Items() const {
    std::vector<std::string> items;
    for (QAbstractButton *button : buttons_->buttons())
        items.push_back(button->text().toStdString());
    return items;
}

TMemo::TMemo(NyMemoTabs tabs, QWidget *parent) : QPlainTextEdit(parent), tabs_(tabs) {
    setTabChangesFocus(true);
}

void TMemo::insertFromMimeData(const QMimeData *source) {
    if (!source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Only the plain text: a memo takes nothing else from the data.
    QMimeData plain;
    plain.setText(QString::fromStdString(MemoTextWithoutTabs(source->text().toStdString(), tabs_)));
    QPlainTextEdit::insertFromMimeData(&plain);
}
