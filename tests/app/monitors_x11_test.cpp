// The full-screen main form on an X server (run under Xvfb, no window manager) while the monitors
// change (xrandr --setmonitor): the window covers the new desktop as soon as the program hears of the
// change, and the cells and a new screen follow without a housekeeping tick; a window changed from
// outside is fitted back with one new screen.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "app/mainformunit.h"
#include "options/optionsform.h"
#include "platform/windowhelpers.h"
#include "tests/app/x11_monitors.h"
#include "tests/support/mainformfixture.h"
#include "tests/support/patience.h"

namespace {

using x11monitors::Monitor;
using x11monitors::SetMonitor;
using x11monitors::Xrandr;

// Counts the screens the form composes and what the cells were when it did.
class CountingComposer : public NyScreenComposer {
  public:
    explicit CountingComposer(const TMainForm &form) : form_(form) {}
    void PutOnShow_QuoteAndPictures() override {
        ++screens;
        cells.clear();
        for (int i = 0; i < form_.Cells().GetCount(); ++i) {
            const NyVMonitor &cell = form_.Cells().GetMonitor(i);
            cells.push_back({cell.GetLeft(), cell.GetTop(), cell.GetLeft() + cell.GetWidth(),
                             cell.GetTop() + cell.GetHeight()});
        }
    }
    int screens = 0;
    std::vector<NyRect> cells; // of the last screen

  private:
    const TMainForm &form_;
};

QRect ToQRect(const NyRect &r) {
    return {r.left, r.top, r.Width(), r.Height()};
}

// A full-screen Tindrel, shown with its first screen, on the monitors set here; the monitors are taken
// away again at the end.
class FullScreenForm : public testsupport::MainFormFixture {
  protected:
    void SetUp() override {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
        width = screen->width_in_pixels;
        height = screen->height_in_pixels;
    }
    ~FullScreenForm() override {
        if (form) {
            form->SetScreenComposer(nullptr);
            form->close();
        }
        x11monitors::RestoreMonitors(width, height);
        xcb_disconnect(conn);
    }

    void Start(const std::vector<Monitor> &layout) {
        for (const Monitor &m : layout)
            ASSERT_EQ(Xrandr(SetMonitor(m, width, height)), 0) << SetMonitor(m, width, height);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return MonitorRects().size() == std::max<size_t>(layout.size(), 1); },
                            testsupport::Patience(10000)));
        form = NewForm();
        form->SetOptionsForm(&options);
        form->StartupAfterFormsCreated();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !form->Life().rebuildpending; }, testsupport::Patience(10000)));
        composer.emplace(*form);
        form->SetScreenComposer(&*composer);
    }

    // The form has shown a screen since `screens`, with nothing more to rebuild.
    bool NewScreenShown(int screens) {
        return QTest::qWaitFor([&] { return composer->screens > screens && !form->Life().rebuildpending; },
                               testsupport::Patience(10000));
    }

    // The window's rectangle on the screen as the X server has it.
    NyRect RealRect() { return windows.WindowRect(static_cast<NyWindowId>(form->winId())); }

    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    int width = 0, height = 0;
    TOptionsForm options{NyProduct::Tindrel};
    std::unique_ptr<TMainForm> form;
    std::optional<CountingComposer> composer;
};

struct ChangeCase {
    const char *name;
    std::vector<Monitor> before; // none: the server's one output is the one monitor
    std::optional<Monitor> set;  // the change: a monitor added,
    const char *removed;         // or one taken away,
    int modeParts;               // or the output's mode made this many sixteenths of the screen wide
};

void PrintTo(const ChangeCase &c, std::ostream *os) {
    *os << c.name;
}

class MonitorsChange : public FullScreenForm, public ::testing::WithParamInterface<ChangeCase> {};

// With no housekeeping tick to fall back on, a change of the monitors gives the window the new desktop
// from the first signal of it on (every signal finds the window on the desktop of that moment), then the
// cells of the new monitors and a new screen.
TEST_P(MonitorsChange, CoveredAtOnceThenANewScreenWithoutATick) {
    const ChangeCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(c.before));
    form->TimerStuff().SetEnabled(false);

    // Heard after the form, which connected first.
    QObject watcher;
    std::vector<std::string> uncovered;
    int heard = 0;
    const auto check = [&] {
        ++heard;
        const NyRect desktop = VirtualScreenRect();
        if (form->geometry() != ToQRect(desktop))
            uncovered.push_back(std::to_string(form->geometry().x()) + "," +
                                std::to_string(form->geometry().width()));
    };
    for (QScreen *screen : QGuiApplication::screens())
        QObject::connect(screen, &QScreen::geometryChanged, &watcher, check);
    QObject::connect(qApp, &QGuiApplication::screenAdded, &watcher, [&](QScreen *screen) {
        QObject::connect(screen, &QScreen::geometryChanged, &watcher, check);
        check();
    });
    QObject::connect(qApp, &QGuiApplication::screenRemoved, &watcher, check);

    const int screens = composer->screens;
    const std::vector<NyRect> before = MonitorRects();
    const std::string change = c.set ? SetMonitor(*c.set, width, height)
                               : c.removed
                                   ? std::string("--delmonitor ") + c.removed
                                   : x11monitors::Mode(c.modeParts * width / x11monitors::kParts, height);
    ASSERT_EQ(Xrandr(change), 0) << change;
    ASSERT_TRUE(QTest::qWaitFor([&] { return MonitorRects() != before; }, testsupport::Patience(10000)))
        << "the program hears of the change";
    EXPECT_GT(heard, 0);
    EXPECT_TRUE(uncovered.empty()) << "the window was not on the desktop when the change came: "
                                   << uncovered[0];

    ASSERT_TRUE(NewScreenShown(screens)) << "a new screen without a housekeeping tick";
    const NyRect desktop = VirtualScreenRect();
    EXPECT_EQ(RealRect(), desktop);
    for (const NyRect &monitor : MonitorRects())
        EXPECT_NE(std::find(composer->cells.begin(), composer->cells.end(), monitor), composer->cells.end())
            << "a cell for the monitor at " << monitor.left << "," << monitor.top;
}

INSTANTIATE_TEST_SUITE_P(
    Changes, MonitorsChange,
    ::testing::Values(ChangeCase{"AddedOnTheLeft",
                                 {{"NyRight", {8, 0, 16, 16}, true}},
                                 Monitor{"NyLeft", {0, 0, 8, 8}, false},
                                 nullptr,
                                 0},
                      ChangeCase{"AddedOnTheRight",
                                 {{"NyLeft", {0, 0, 8, 16}, true}},
                                 Monitor{"NyRight", {8, 0, 16, 8}, false},
                                 nullptr,
                                 0},
                      ChangeCase{"Removed",
                                 {{"NyLeft", {0, 0, 8, 16}, true}, {"NyRight", {8, 0, 16, 16}, false}},
                                 std::nullopt,
                                 "NyRight",
                                 0},
                      // The same monitor, smaller: Qt says so by the screen's geometry alone.
                      ChangeCase{"Resized", {}, std::nullopt, nullptr, 12}),
    [](const auto &info) { return std::string(info.param.name); });

// A window manager or a user gave the full-screen window another size: the next rebuild fits it back
// and lays the screen out for the desktop it is fitted to, so that screen is the last one it asks for,
// not one laid out for the size it had, to be replaced at the next tick.
TEST_F(FullScreenForm, ChangedFromOutsideIsFittedBackWithOneScreen) {
    ASSERT_NO_FATAL_FAILURE(Start({{"NyLeft", {0, 0, 8, 16}, true}, {"NyRight", {8, 0, 16, 16}, false}}));
    form->TimerStuff().SetEnabled(false);
    const QRect desktop = ToQRect(VirtualScreenRect());
    const uint32_t size[] = {uint32_t(width / 2), uint32_t(height / 2)};
    xcb_configure_window(conn, static_cast<xcb_window_t>(form->winId()),
                         XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Life().rebuildpending; }, testsupport::Patience(10000)))
        << "the form hears of its new size";

    const int screens = composer->screens;
    form->PerformPendingRebuild();
    EXPECT_EQ(composer->screens, screens + 1);
    EXPECT_FALSE(form->Life().rebuildpending) << "the screen is laid out for a size the window no longer has";
    EXPECT_EQ(form->geometry(), desktop);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return RealRect() == VirtualScreenRect(); }, testsupport::Patience(10000)));
}

} // namespace
