#include "scene/quoteframeunit.h"

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QTextOption>

#include "foundation/nyutils.h"

namespace {

constexpr int kDesignWidth = 868;
constexpr int kDesignHeight = 624;

NyFontSource *panelFontSource = nullptr;

} // namespace

void SetPanelFontSource(NyFontSource *source) {
    panelFontSource = source;
}

QFont PanelQFont(const NyPanelFont &font, int size) {
    QFont qfont(QString::fromStdString(font.name));
    qfont.setPixelSize(FontPixelsForSize(size));
    qfont.setBold(font.bold);
    qfont.setItalic(font.italic);
    qfont.setUnderline(font.underline);
    qfont.setStrikeOut(font.strikeOut);
    return qfont;
}

void NyQuoteLayout::SetCoverage(const NyFontCoverage *coverage) {
    this->coverage = coverage;
    isPrepared = false;
}

NyTextLines NyQuoteLayout::LayOut(const std::string &text, int fontSize, int areaWidth) {
    if (!isPrepared || text != preparedFrom) {
        QString qtext = QString::fromStdString(NormaliseLineBreaks(LimitQuoteText(text)));
        // QTextLayout breaks lines only at the Unicode line separator.
        qtext.replace(QChar('\n'), QChar::LineSeparator);
        prepared = (coverage ? *coverage : NyFontCoverage::System()).Drawable(qtext);
        preparedFrom = text;
        isPrepared = true;
    }
    const QString &qtext = prepared;

    const QFont qfont = PanelQFont(font, fontSize);
    const QFontMetrics metrics(qfont);
    NyTextLines result;
    result.charHeight = metrics.height();
    result.externalLeading = std::max(0, metrics.leading());

    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.clearLayout();
    layout.setText(qtext);
    layout.setFont(qfont);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);

    const int lineWidth = std::max(0, areaWidth);
    qreal y = 0;
    qreal bottom = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        bottom = y + line.height();
        // Lines stand apart by the font's external leading, as they are measured.
        y = bottom + result.externalLeading;
        QString lineText = qtext.mid(line.textStart(), line.textLength());
        lineText.remove(QChar::LineSeparator);
        result.lines.push_back(lineText.toStdString());
        result.maxLineWidth =
            std::max(result.maxLineWidth, static_cast<int>(std::ceil(line.naturalTextWidth())));
    }
    layout.endLayout();
    // A glyph from a fallback font can make a line taller than the font's own height.
    result.requestedHeight = static_cast<int>(std::ceil(bottom));
    laidOutWidth = lineWidth;
    laidOutSize = fontSize;
    return result;
}

void NyQuoteLayout::Draw(QPainter *painter, const QPointF &topLeft) const {
    painter->setPen(QColor::fromRgb(font.color));
    layout.draw(painter, topLeft);
}

TQuoteFrame::TQuoteFrame(QWidget *owner) : TSBaseFrame(owner) {
    resize(kDesignWidth, kDesignHeight);
    layout.SetFont(font);
}

void TQuoteFrame::SetText(const std::string &text, int fontSize) {
    rawText = text;
    TrimClassLib(rawText);
    fontSizeOverride = fontSize;
    shownText = TransformText(rawText);
    FitQuoteText(shownText, fontSize);
}

NyPanelFont TQuoteFrame::GetFrameFont() {
    NyFontSource *source = fontSource ? fontSource : panelFontSource;
    return source ? source->PickRandomFont() : NyPanelFont{};
}

void TQuoteFrame::SetQuoteText(const std::string &text, bool refit) {
    if (text == shownText)
        return;
    // One repaint for the whole change.
    setUpdatesEnabled(false);
    if (refit)
        FitQuoteText(text, fontSizeOverride);
    else
        layout.LayOut(text, font.size, TextArea().width());
    shownText = text;
    setUpdatesEnabled(true);
    update();
}

QRect TQuoteFrame::TextArea() const {
    return QRect(margins.left, margins.top, std::max(0, width() - margins.left - margins.right),
                 std::max(0, height() - margins.top - margins.bottom));
}

void TQuoteFrame::FitQuoteText(const std::string &text, int fontSize) {
    margins = QuoteMargins(width(), height());
    font = GetFrameFont();
    if (fontSize > 0)
        font.size = fontSize;
    layout.SetFont(font);
    ShrinkToFit(true, RaisePercentForHeight(height()), text);
}

void TQuoteFrame::ShrinkToFit(bool centre, int raisePercent, const std::string &text) {
    const NyFitArea area{width(), height(), margins};
    lastFit = ::ShrinkToFit(layout, area, text, font.size, FontSizePercent(), centre, raisePercent);
    font.size = lastFit.fontSize;
    margins.top += lastFit.topMarginIncrease;
    // The last measurement may have been at another size (a size percent) than the one shown.
    if (layout.LaidOutSize() != font.size)
        layout.LayOut(text, font.size, TextArea().width());
    update();
}

void TQuoteFrame::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect area = TextArea();
    // A text too big even at the smallest size is cut at the text area.
    painter.setClipRect(area);
    layout.Draw(&painter, area.topLeft());
}

void TQuoteFrame::resizeEvent(QResizeEvent *event) {
    TSBaseFrame::resizeEvent(event);
    // The text keeps its size and wraps again to the new width; it is not fitted again.
    if (layout.LaidOutWidth() >= 0 && layout.LaidOutWidth() != TextArea().width())
        layout.LayOut(shownText, font.size, TextArea().width());
}
