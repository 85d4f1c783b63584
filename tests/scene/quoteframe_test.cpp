// The panel base and the text panel with real fonts, offscreen: placing, event pass-through, fitting
// and where the text is drawn. "Arial" and "Times New Roman" resolve to their metric-compatible
// Liberation faces.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

#include "scene/quoteframeunit.h"
#include "scene/sbaseframeunit.h"

namespace {

class FixedFontSource : public NyFontSource {
  public:
    explicit FixedFontSource(NyPanelFont font = {}) : font(std::move(font)) {}
    NyPanelFont PickRandomFont() override {
        ++picks;
        return font;
    }
    NyPanelFont font;
    int picks = 0;
};

NyPanelFont FontOfSize(int size, std::uint32_t color = 0xFFFFFF) {
    NyPanelFont font;
    font.size = size;
    font.color = color;
    return font;
}

// A parent that records what reaches it, as the main form does.
class RecordingParent : public QWidget {
  public:
    RecordingParent() {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
    }
    std::vector<QEvent::Type> seen;
    QPoint lastMousePos;
    int lastKey = 0;

  protected:
    void mousePressEvent(QMouseEvent *event) override { RecordMouse(event); }
    void mouseReleaseEvent(QMouseEvent *event) override { RecordMouse(event); }
    void mouseMoveEvent(QMouseEvent *event) override { RecordMouse(event); }
    void keyPressEvent(QKeyEvent *event) override {
        seen.push_back(event->type());
        lastKey = event->key();
    }

  private:
    void RecordMouse(QMouseEvent *event) {
        seen.push_back(event->type());
        lastMousePos = event->position().toPoint();
    }
};

class DirtyFrame : public TSBaseFrame {
  public:
    void MakeDirty() { dirty = true; }
};

// Non-transparent pixels of a panel drawn on its own.
QRect InkBounds(const QImage &image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 64)
                box |= QRect(x, y, 1, 1);
    return box;
}

// As grab() does, but without the window background: what the panel paints over the main form.
QImage Render(QWidget &panel) {
    QImage image(panel.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A panel of the given size on a parent, its text set.
struct Placed {
    Placed(int width, int height, const std::string &text, NyPanelFont font = {}) : source(std::move(font)) {
        parent.resize(width + 40, height + 40);
        panel = new TQuoteFrame;
        panel->SetFontSource(&source);
        EXPECT_TRUE(panel->PlaceFrame(&parent, 20, 20, width, height));
        panel->SetText(text, 0);
    }
    FixedFontSource source;
    QWidget parent;
    TQuoteFrame *panel; // owned by the parent
};

const char kManyWords[] = "Twinkle twinkle little star how I wonder what you are up above the world so high "
                          "like a diamond in the sky twinkle twinkle little star how I wonder what you are";

// ----- the panel base --------------------------------------------------------------------------------------

TEST(SBaseFrame, PlaceFrameSetsBoundsAndParentAndKeepsThePanelHidden) {
    QWidget parent;
    parent.show();
    auto *panel = new DirtyFrame;
    panel->setObjectName("named");
    panel->MakeDirty();
    EXPECT_TRUE(panel->PlaceFrame(&parent, 10, 20, 300, 200));
    EXPECT_EQ(panel->parentWidget(), &parent);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_FALSE(panel->IsDirty());
    EXPECT_TRUE(panel->objectName().isEmpty());
    int left, top, width, height;
    panel->GetBounds(left, top, width, height);
    EXPECT_EQ(QRect(left, top, width, height), QRect(10, 20, 300, 200));

    panel->show();
    panel->RemoveFrame();
    EXPECT_EQ(panel->parentWidget(), nullptr);
    EXPECT_FALSE(panel->isVisible());
    delete panel;
}

TEST(SBaseFrame, TakesNoFocusAndAClickFocusesTheParent) {
    RecordingParent parent;
    parent.resize(400, 300);
    auto *panel = new TQuoteFrame;
    panel->PlaceFrame(&parent, 50, 50, 200, 100);
    panel->show();
    parent.show();
    parent.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));

    EXPECT_EQ(panel->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    EXPECT_FALSE(panel->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), &parent);
    // The click itself went on to the parent, at the parent's coordinates.
    ASSERT_FALSE(parent.seen.empty());
    EXPECT_EQ(parent.seen.front(), QEvent::MouseButtonPress);
    EXPECT_EQ(parent.lastMousePos, QPoint(150, 100));

    // A move over the panel with no button held (the wake-up move) reaches the parent too.
    // Two moves: Qt drops a move to where the cursor already is.
    QTest::mouseMove(panel, QPoint(30, 40));
    parent.seen.clear();
    QTest::mouseMove(panel, QPoint(31, 41));
    // On a real display the move goes through the window system and arrives later.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !parent.seen.empty(); }));
    EXPECT_EQ(parent.seen.back(), QEvent::MouseMove);
    EXPECT_EQ(parent.lastMousePos, QPoint(81, 91));
}

TEST(SBaseFrame, MouseAndKeyEventsSentToThePanelReachTheParent) {
    RecordingParent parent;
    parent.resize(400, 300);
    auto *panel = new TQuoteFrame;
    panel->PlaceFrame(&parent, 100, 50, 200, 100);
    panel->SetText("HELLO", 0);
    panel->show();
    parent.show();

    const struct {
        QEvent::Type type;
        Qt::MouseButton button;
        Qt::MouseButtons buttons;
    } mice[] = {
        {QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton},
        {QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton},
        {QEvent::MouseMove, Qt::NoButton, Qt::NoButton}, // a wake-up move: no button held
    };
    for (const auto &m : mice) {
        parent.seen.clear();
        const QPointF local(10, 20);
        QMouseEvent event(m.type, local, panel->mapToGlobal(local), m.button, m.buttons, Qt::NoModifier);
        QApplication::sendEvent(panel, &event);
        ASSERT_EQ(parent.seen, std::vector<QEvent::Type>{m.type});
        EXPECT_EQ(parent.lastMousePos, QPoint(110, 70));
    }

    parent.seen.clear();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(panel, &key);
    EXPECT_EQ(parent.seen, std::vector<QEvent::Type>{QEvent::KeyPress});
    EXPECT_EQ(parent.lastKey, Qt::Key_A);
}

// ----- the text panel: text and font
// ------------------------------------------------------------------------

class TaggedFrame : public TQuoteFrame {
  public:
    std::string TransformText(const std::string &text) override { return "<" + text + ">"; }
};

TEST(QuoteFrame, SetTextTrimsThenShowsTheTransformedText) {
    TaggedFrame panel;
    FixedFontSource source(FontOfSize(30));
    panel.SetFontSource(&source);
    panel.PlaceFrame(nullptr, 0, 0, 868, 624);
    panel.SetText(" \t\r\n\x01 a cat sat on the mat \r\n\x1F", 0);
    EXPECT_EQ(panel.RawText(), "a cat sat on the mat");
    EXPECT_EQ(panel.ShownText(), "<a cat sat on the mat>");
    EXPECT_EQ(panel.FontSizeOverride(), 0);
}

TEST(QuoteFrame, FontComesFromThePanelSourceThenTheGlobalOneThenTheDesignFont) {
    TQuoteFrame panel;
    panel.PlaceFrame(nullptr, 0, 0, 868, 624);
    EXPECT_EQ(panel.GetFrameFont(), NyPanelFont{});
    EXPECT_EQ(NyPanelFont{}.name, "Arial");
    EXPECT_EQ(FontPixelsForSize(NyPanelFont{}.size), 128);

    NyPanelFont serif = FontOfSize(50, 0x008000);
    serif.name = "Times New Roman";
    serif.italic = true;
    FixedFontSource global(serif);
    SetPanelFontSource(&global);
    EXPECT_EQ(panel.GetFrameFont(), serif);

    FixedFontSource own(FontOfSize(20));
    panel.SetFontSource(&own);
    EXPECT_EQ(panel.GetFrameFont(), FontOfSize(20));
    SetPanelFontSource(nullptr);
}

TEST(QuoteFrame, AStartSizeGivenToSetTextReplacesTheFontSize) {
    Placed placed(868, 624, "");
    placed.panel->SetText(kManyWords, 12);
    EXPECT_EQ(placed.panel->FontSizeOverride(), 12);
    EXPECT_EQ(placed.panel->ShownFont().size, 12);
}

// ----- the text panel: fitting
// -------------------------------------------------------------------------------

TEST(QuoteFrame, TextThatFitsStaysAtTheChosenSizeAndIsCentred) {
    Placed placed(868, 624, "THE CAT SAT ON THE MAT", FontOfSize(40));
    TQuoteFrame &panel = *placed.panel;
    EXPECT_EQ(panel.ShownFont().size, 40);

    const QRect ink = InkBounds(Render(panel));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(panel.TextArea().contains(ink));
    EXPECT_NEAR(ink.center().x(), 868 / 2, 4);
    EXPECT_NEAR(ink.center().y(), 624 / 2, 6);
}

TEST(QuoteFrame, OneWordTakesOneStepBelowTheChosenSizeAndIsCentred) {
    Placed placed(868, 624, "HELLO");
    TQuoteFrame &panel = *placed.panel;
    EXPECT_EQ(panel.ShownFont().size, 94);
    EXPECT_EQ(panel.TextLayout().LineCount(), 1);

    const QRect ink = InkBounds(Render(panel));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.center().x(), 868 / 2, 4);
    EXPECT_NEAR(ink.center().y(), 624 / 2, 6);
}

TEST(QuoteFrame, PanelsHigherThan800ShowTheTextRaised) {
    Placed at800(868, 800, "HELLO");
    Placed at801(868, 801, "HELLO");
    ASSERT_EQ(at800.panel->ShownFont().size, at801.panel->ShownFont().size);
    const NyMargins margins = QuoteMargins(868, 800);
    ASSERT_EQ(margins.top, QuoteMargins(868, 801).top);

    const int spare800 = (800 - at800.panel->LastFit().heightNeeded) / 2;
    EXPECT_EQ(at800.panel->TextArea().top(), margins.top + spare800);
    const int spare801 = (801 - at801.panel->LastFit().heightNeeded) / 2;
    EXPECT_EQ(at801.panel->TextArea().top(), margins.top + spare801 - spare801 * 33 / 100);

    const QRect ink800 = InkBounds(Render(*at800.panel));
    const QRect ink801 = InkBounds(Render(*at801.panel));
    EXPECT_NEAR(ink800.center().y(), 400, 6);
    EXPECT_NEAR(ink800.center().y() - ink801.center().y(), spare801 * 33 / 100, 2);
}

TEST(QuoteFrame, TextThatCannotFitEndsAtSizeSevenClippedToTheTextArea) {
    Placed placed(90, 45, kManyWords);
    TQuoteFrame &panel = *placed.panel;
    EXPECT_EQ(panel.ShownFont().size, 7);
    EXPECT_GT(panel.TextLayout().LineCount(), 3);
    const QRect ink = InkBounds(Render(panel));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(panel.TextArea().contains(ink)) << ink.y() << " " << ink.bottom();
}

class SmallStart : public ::testing::TestWithParam<int> {};

TEST_P(SmallStart, IsNeverLowered) {
    Placed placed(90, 45, kManyWords, FontOfSize(GetParam()));
    EXPECT_EQ(placed.panel->ShownFont().size, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallStart, ::testing::Values(7, 5));

// The sizes the shrink loop walks through from 96.
std::vector<int> ShrinkSequence() {
    std::vector<int> sizes;
    for (int size = 96; size >= kSmallestFitFontSize; size = NextSmallerFontSize(size))
        sizes.push_back(size);
    return sizes;
}

TEST(QuoteFrame, ABrokenWordShrinksUntilWholeThenOneStepMore) {
    const std::string word = "SUPERCALIFRAGILISTIC";
    Placed placed(868, 624, word);
    const int fitted = placed.panel->ShownFont().size;

    const std::vector<int> sizes = ShrinkSequence();
    const auto at = std::find(sizes.begin(), sizes.end(), fitted);
    ASSERT_TRUE(at != sizes.end());
    ASSERT_GE(at - sizes.begin(), 2);
    const int whole = *(at - 1);
    const int broken = *(at - 2);
    ASSERT_GT(whole, kWordTestMinFontSize);

    NyQuoteLayout layout;
    layout.SetFont(NyPanelFont{});
    const int width = placed.panel->TextArea().width();
    EXPECT_EQ(layout.LayOut(word, whole, width).lines, std::vector<std::string>{word});
    EXPECT_GT(layout.LayOut(word, broken, width).lines.size(), 1u);
    EXPECT_EQ(placed.panel->TextLayout().LineCount(), 1);
}

class ScaledFrame : public TQuoteFrame {
  public:
    int FontSizePercent() override { return 50; }
};

TEST(QuoteFrame, SizePercentScalesTheFittedSizeAndTheTextIsDrawnAtIt) {
    ScaledFrame panel;
    FixedFontSource source(FontOfSize(40));
    panel.SetFontSource(&source);
    panel.PlaceFrame(nullptr, 0, 0, 868, 624);
    panel.SetText("THE CAT SAT ON THE MAT", 0);
    EXPECT_EQ(panel.ShownFont().size, 20);
    EXPECT_EQ(panel.TextLayout().LaidOutSize(), 20);
}

TEST(QuoteFrame, AResizedPanelWrapsAgainWithoutFittingAgain) {
    Placed placed(868, 624, "THE CAT SAT ON THE MAT", FontOfSize(40));
    TQuoteFrame &panel = *placed.panel;
    const int lines = panel.TextLayout().LineCount();
    const int picks = placed.source.picks;
    panel.show();
    placed.parent.show();
    panel.resize(300, 624);
    EXPECT_EQ(panel.ShownFont().size, 40);
    EXPECT_EQ(placed.source.picks, picks);
    EXPECT_GT(panel.TextLayout().LineCount(), lines);
}

// ----- line breaks -----------------------------------------------------------------------------------------

TEST(QuoteLayout, CrLfAndLoneBreaksAreOneLineBreakEach) {
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"ONE\r\nTWO", {"ONE", "TWO"}},
        {"ONE\nTWO", {"ONE", "TWO"}},
        {"ONE\rTWO", {"ONE", "TWO"}},
        {"ONE\r\n\r\nTWO", {"ONE", "", "TWO"}},
    };
    NyQuoteLayout layout;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(layout.LayOut(c.text, 20, 2000).lines, c.lines);
    }
}

TEST(QuoteFrame, CrLfTextIsFittedAsTwoLines) {
    Placed placed(868, 624, "ONE\r\nTWO");
    EXPECT_EQ(placed.panel->TextLayout().LineCount(), 2);
}

// ----- replacing the text ----------------------------------------------------------------------------------

TEST(QuoteFrame, SetQuoteTextWithTheShownTextChangesNothing) {
    Placed placed(868, 624, "HELLO");
    TQuoteFrame &panel = *placed.panel;
    const int picks = placed.source.picks;
    const QRect area = panel.TextArea();
    const QImage before = Render(panel);

    panel.SetQuoteText("HELLO", true);
    EXPECT_EQ(placed.source.picks, picks); // not fitted again
    EXPECT_EQ(panel.TextArea(), area);
    EXPECT_TRUE(panel.updatesEnabled());
    EXPECT_EQ(Render(panel), before);
}

TEST(QuoteFrame, SetQuoteTextWithRefitFitsTheNewText) {
    Placed placed(400, 300, "HI", FontOfSize(40));
    TQuoteFrame &panel = *placed.panel;
    panel.SetQuoteText(kManyWords, true);
    EXPECT_EQ(panel.ShownText(), kManyWords);
    EXPECT_EQ(panel.RawText(), "HI");
    EXPECT_LT(panel.ShownFont().size, 40);
    EXPECT_TRUE(panel.updatesEnabled());
}

TEST(QuoteFrame, SetQuoteTextWithoutRefitKeepsTheSizeAndMargins) {
    Placed placed(868, 624, "HELLO");
    TQuoteFrame &panel = *placed.panel;
    const NyPanelFont font = panel.ShownFont();
    const QRect area = panel.TextArea();
    panel.SetQuoteText(kManyWords, false);
    EXPECT_EQ(panel.ShownText(), kManyWords);
    EXPECT_EQ(panel.ShownFont(), font);
    EXPECT_EQ(panel.TextArea(), area);
    EXPECT_GT(panel.TextLayout().LineCount(), 3);
}

TEST(QuoteFrame, TextIsDrawnInTheFontColourOverAClearBackground) {
    Placed placed(400, 300, "HELLO", FontOfSize(40, 0xFF0000));
    const QImage image = Render(*placed.panel);
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
    const QRect ink = InkBounds(image);
    ASSERT_FALSE(ink.isEmpty());
    // Somewhere inside the letters the pixel is fully the font's colour.
    bool solidRed = false;
    for (int y = ink.top(); y <= ink.bottom() && !solidRed; ++y)
        for (int x = ink.left(); x <= ink.right() && !solidRed; ++x)
            solidRed = image.pixel(x, y) == qRgba(255, 0, 0, 255);
    EXPECT_TRUE(solidRed);
}

} // namespace
