// The option controls Qt has no direct counterpart for: a label that holds and shows a font (the
// options' quote and date fonts), a radio group read and written by item index, and the multi-line
// box of a list (folders, messages, tiling lines). GUI thread only.
#pragma once

#include <string>
#include <vector>

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "options/nyfontrecord.h"
#include "options/optiontable.h"

class QButtonGroup;
class QMimeData;

// The record as a QFont for drawing: a negative height is the character (em) height in pixels, a
// positive one a cell height, which is taken as the pixel size too. Colour is not part of a QFont.
QFont ToQFont(const NyFontRecord &font);

// Shows its caption in the font it holds; the record, not the QFont, is the option's value.
class TFontLabel : public QLabel {
    Q_OBJECT
  public:
    explicit TFontLabel(const QString &caption, QWidget *parent = nullptr);

    const NyFontRecord &FontRecord() const { return font_; }
    void SetFontRecord(const NyFontRecord &font);

  private:
    NyFontRecord font_;
};

// A group box of exclusive radio buttons; the value is the index of the checked one, -1 for none.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
  public:
    TRadioGroup(const QString &caption, const std::vector<std::string> &items, QWidget *parent = nullptr);

    int ItemIndex() const;
    // An index outside the items clears the group.
    void SetItemIndex(int index);
    std::vector<std::string> Items() const;

  private:
    QButtonGroup *buttons_;
};

// A memo of the options. Tab leaves it for the next control, as everywhere else in the dialog: no list
// of the options has a use for a tab character, and a box that types them would hold the keyboard for
// good. Text pasted or dropped into it loses its tabs as MemoTextWithoutTabs says. What the program
// itself puts in (loaded settings, dropped folder names) is kept as it is.
class TMemo : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit TMemo(NyMemoTabs tabs, QWidget *parent = nullptr);

  protected:
    void insertFromMimeData(const QMimeData *source) override;

  private:
    NyMemoTabs tabs_;
};
