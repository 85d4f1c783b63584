// The text panel: one text (a spoken word, a letter line, an instruction, a quote) drawn centred and
// word-wrapped in its cell, in a font picked from the options, shrunk until it fits (textfit.h).
//
// The panel paints the text itself over a transparent background, with one QTextLayout that serves both
// to measure while fitting and to draw, so the fitted text is exactly the text shown. Font sizes are
// points at 96 pixels per inch, as the option fonts are kept, and are drawn as a pixel size
// (FontPixelsForSize): the same size looks the same whatever the screen's logical DPI. The text is
// fitted once, in SetText (a resize only wraps it again), in a few layouts found by bisection and at
// most kFitTimeBudget and one layout more (textfit.h). GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include <QFont>
#include <QTextLayout>

#include "scene/fontcoverage.h"
#include "scene/sbaseframeunit.h"
#include "scene/textfit.h"

class QPainter;

// A font for a text panel. The defaults are the panel's design font: "Arial" bold white, 128 pixels.
struct NyPanelFont {
    std::string name = "Arial";
    int size = 96;                  // points at 96 pixels per inch
    std::uint32_t color = 0xFFFFFF; // 0xRRGGBB
    bool bold = true;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    bool operator==(const NyPanelFont &) const = default;
};

// Where text panels get their fonts: the main form picks one of the switched-on quote fonts.
class NyFontSource {
  public:
    virtual ~NyFontSource() = default;
    virtual NyPanelFont PickRandomFont() = 0;
};

// The source every text panel asks unless it has its own; not owned. Without one, panels use the
// design font.
void SetPanelFontSource(NyFontSource *source);

// The font at `size` points, as a pixel size.
QFont PanelQFont(const NyPanelFont &font, int size);

// Lays a text out for a text panel and draws it: centred lines, wrapped at word boundaries and inside
// a word only when it is longer than a line. "\r\n", '\r' and '\n' each break a line. Characters that
// no font can draw are laid out and drawn as the box they would show as (fontcoverage.h).
class NyQuoteLayout : public NyTextMeasurer {
  public:
    // Name, colour and style; the size is given to each layout.
    void SetFont(const NyPanelFont &font) { this->font = font; }
    // Not owned; null: the process's fonts.
    void SetCoverage(const NyFontCoverage *coverage);
    NyTextLines LayOut(const std::string &text, int fontSize, int areaWidth) override;
    // The last layout, its first line's top left at `topLeft`, in the font's colour.
    void Draw(QPainter *painter, const QPointF &topLeft) const;
    int LineCount() const { return layout.lineCount(); }
    int LaidOutWidth() const { return laidOutWidth; }
    int LaidOutSize() const { return laidOutSize; }

  private:
    NyPanelFont font;
    const NyFontCoverage *coverage = nullptr;
    // The fit lays one text out at several sizes: it is prepared for Qt once.
    std::string preparedFrom;
    QString prepared;
    bool isPrepared = false;
    QTextLayout layout;
    int laidOutWidth = -1;
    int laidOutSize = 0;
};

class TQuoteFrame : public TSBaseFrame {
  public:
    explicit TQuoteFrame(QWidget *owner = nullptr);

    // The scene builder's entry point, after PlaceFrame: trims blanks and control characters, shows
    // TransformText of the result and fits it. `fontSize` > 0 replaces the picked font's size as the
    // start size.
    void SetText(const std::string &text, int fontSize);

    // A positive percent scales the fitted size.
    virtual int FontSizePercent() { return 0; }
    // The hook through which a panel kind shows something derived from the raw text.
    virtual std::string TransformText(const std::string &text) { return text; }
    virtual NyPanelFont GetFrameFont();
    // Replaces the shown text; with `refit` the text is fitted again, otherwise it keeps the font size
    // and margins. The text already shown changes nothing.
    virtual void SetQuoteText(const std::string &text, bool refit);

    // Not owned; overrides the global source for this panel.
    void SetFontSource(NyFontSource *source) { fontSource = source; }

    const std::string &RawText() const { return rawText; }
    const std::string &ShownText() const { return shownText; }
    int FontSizeOverride() const { return fontSizeOverride; }
    // The font the text is drawn in, at its fitted size.
    const NyPanelFont &ShownFont() const { return font; }
    // The area the text is laid out and clipped in: inside the margins, the centring included.
    QRect TextArea() const;
    const NyFitResult &LastFit() const { return lastFit; }
    const NyQuoteLayout &TextLayout() const { return layout; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    std::string rawText;
    std::string shownText;
    int fontSizeOverride = 0;

  private:
    void FitQuoteText(const std::string &text, int fontSize);
    void ShrinkToFit(bool centre, int raisePercent, const std::string &text);

    NyFontSource *fontSource = nullptr;
    NyPanelFont font;
    NyMargins margins{70, 50, 70, 50};
    NyFitResult lastFit;
    NyQuoteLayout layout;
};
