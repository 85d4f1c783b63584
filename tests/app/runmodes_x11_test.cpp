// The real programs on an X server (run under Xvfb): the kiosk locks against a second X client, a
// dock window hidden and shown again, every way out leaving nothing locked, the preview in a window made
// here and in the screensaver daemon's window (on a screen split into two monitors, the daemon's window
// of one monitor is filled as that monitor), the single-instance hand-over, the quick-away dialog
// answered with keys typed through the X test extension, the key lock and Ctrl+Alt+Esc around a
// drop-down list and a menu of the options dialog under a real window manager (openbox), a program
// stopped as such a list closes, two-key chords that must not end it, monitors changed while a program
// runs (under openbox too, a monitor added on the left), the desktop's scale-factor variables, the
// daemon's window resized, and two of the daemon's windows filled by programs started in the same
// second.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "platform/windowhelpers.h"
#include "tests/app/x11_monitors.h"
#include "tests/support/patience.h"
#include "tests/support/programrun.h"
#include "tests/support/sandbox.h"
#include "tests/support/x11client.h"

namespace {

using namespace testsupport::keysyms;
using testsupport::EnvChanges;
using testsupport::Pause;
using testsupport::ReadWholeFile;
using testsupport::SandBoxDir;
using testsupport::WaitUntil;
using testsupport::XClient;
using x11monitors::Xrandr;

// One run of a real program in the sandbox's home and runtime folders, started from a folder that is
// not the program's. No screensaver daemon's window unless the test gives one.
class Program : public testsupport::ProgramRun {
  public:
    Program(const SandBoxDir &box, const std::string &name, const std::vector<std::string> &args,
            const EnvChanges &env = {})
        : ProgramRun(Argv(name, args), testsupport::ChildEnvironment(Env(box, env)), box / "tmp") {}

  private:
    static std::vector<std::string> Argv(const std::string &name, const std::vector<std::string> &args) {
        std::vector<std::string> argv = {std::string(NY_PROGRAMS_DIR) + "/" + name};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    static EnvChanges Env(const SandBoxDir &box, const EnvChanges &env) {
        EnvChanges all = testsupport::ProgramHomeEnv(box);
        all.insert(env.begin(), env.end());
        all.try_emplace("XSCREENSAVER_WINDOW", std::nullopt);
        return all;
    }
};

// What counts as "still there" for a watched window: shown or minimised, not destroyed or withdrawn.
TEST(WatchedWindow, MinimisedIsThereWithdrawnAndDestroyedAreGone) {
    XClient x;
    ASSERT_TRUE(x.Ok());
    const xcb_window_t top = x.MakeWindow(50, 50);
    const xcb_window_t child = x.MakeChild(top);
    EXPECT_TRUE(IsWindowShownOrIconic(top));
    EXPECT_TRUE(IsWindowShownOrIconic(child));

    x.Iconify(top);
    EXPECT_TRUE(IsWindowShownOrIconic(top));
    EXPECT_TRUE(IsWindowShownOrIconic(child)) << "inside a minimised window";

    x.SetWmState(top, 0);
    EXPECT_FALSE(IsWindowShownOrIconic(top)) << "withdrawn";
    EXPECT_FALSE(IsWindowShownOrIconic(child));

    // Without a window manager's state, unmapped is gone.
    const xcb_window_t plain = x.MakeWindow(50, 50);
    x.Unmap(plain);
    EXPECT_FALSE(IsWindowShownOrIconic(plain));

    x.Destroy(top);
    EXPECT_FALSE(IsWindowShownOrIconic(top));
    EXPECT_FALSE(IsWindowShownOrIconic(child));
    EXPECT_FALSE(IsWindowShownOrIconic(0x7ffffff0));
    EXPECT_FALSE(IsWindowShownOrIconic(0));
}

class RealProgramTest : public ::testing::Test {
  protected:
    RealProgramTest() { testsupport::MakeProgramHome(box); }

    void Settings(const std::string &program, const std::string &lines) {
        const std::string folder = program == "Solvane" ? "Kestrum" : program;
        box.WriteFile("home/Documents/Halvarn/" + folder + "/" + program + ".ini",
                      "[Options.rsPropSaver]\r\n" + lines);
    }
    std::string SettingsText(const std::string &program) {
        return ReadWholeFile(box / ("home/Documents/Halvarn/" + program + "/" + program + ".ini"));
    }

    // The full-screen window of a program is a child of the root as large as the screen.
    bool FullScreenShown() {
        const auto [w, h] = x.Size(x.Root());
        return x.HasMappedChildOfSize(x.Root(), w, h);
    }

    bool AwayQuestionShown() {
        return x.TopLevel("Set Quick Away Message before launching Solvane", nullptr,
                          x.Atom("_NET_WM_NAME")) != 0;
    }
    // Tindrel started with /away over a saved history, once its question is shown.
    void StartWithTheAwayQuestion() {
        Settings("Tindrel", "MemoQuickAwayHistory.Lines=\"Back soon\"\r\n");
        away.emplace(box, "Tindrel", std::vector<std::string>{"/away"});
        ASSERT_TRUE(WaitUntil([&] { return AwayQuestionShown(); }));
        Pause(300);
    }

    SandBoxDir box;
    XClient x;
    std::optional<Program> away;
};

const char kLocks[] = "acCheckGroupBoxKiosLocks.Checked=True\r\nacCheckBoxKioskBlockTaskbar.Checked=True\r\n"
                      "acCheckBoxKioskBlockStartMenuKeys.Checked=True\r\n";

TEST_F(RealProgramTest, KioskLocksHoldUntilCtrlAltEscape) {
    ASSERT_TRUE(x.Ok());
    Settings("Tindrel", kLocks);
    const xcb_window_t dock = x.MakeWindow(1280, 30, true);
    const xcb_window_t other = x.MakeWindow(100, 100);
    ASSERT_TRUE(x.CanGrabKeyboard());

    Program tindrel(box, "Tindrel", {});
    ASSERT_TRUE(WaitUntil([&] { return FullScreenShown() && !x.IsMapped(dock); }));
    EXPECT_TRUE(x.IsMapped(other)) << "only docks are hidden";
    EXPECT_FALSE(x.CanGrabKeyboard()) << "the program holds the keyboard";
    // The hidden cursor's pointer grab and the keyboard grab of the locks are held side by side.
    EXPECT_TRUE(WaitUntil([&] { return !x.CanGrabPointer(); }));
    EXPECT_FALSE(x.CanGrabKeyboard());
    // Our grab outlives the housekeeping ticks that take it again.
    Pause(1500);
    EXPECT_FALSE(x.CanGrabKeyboard());
    EXPECT_TRUE(tindrel.Running());

    // With the focus on a window not ours, Ctrl+Alt+Esc still reaches the program.
    x.SetFocus(other);
    x.Chord({kControl, kAlt, kEscape});
    EXPECT_EQ(tindrel.WaitExit(), 0);
    EXPECT_TRUE(x.CanGrabKeyboard());
    EXPECT_TRUE(x.IsMapped(dock));
}

TEST_F(RealProgramTest, KeyboardHeldElsewhereAtTheStartIsTakenLater) {
    ASSERT_TRUE(x.Ok());
    Settings("Tindrel", kLocks);
    XClient holder;
    ASSERT_TRUE(holder.HoldKeyboard());
    Program tindrel(box, "Tindrel", {});
    ASSERT_TRUE(WaitUntil([&] { return FullScreenShown(); }));
    Pause(1500);
    EXPECT_TRUE(tindrel.Running());
    holder.ReleaseKeyboard();
    // A housekeeping tick takes it.
    EXPECT_TRUE(WaitUntil([&] { return !x.CanGrabKeyboard(); }));
    tindrel.Signal(SIGTERM);
    EXPECT_EQ(tindrel.WaitExit(), 0);
    EXPECT_TRUE(x.CanGrabKeyboard());
}

// SIGTERM ends the program through its shutdown; SIGKILL gives it no chance, and the X server
// takes the grab away and maps the docks of its save-set again.
class EndedWhileLocked : public RealProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(EndedWhileLocked, LeavesNothingLocked) {
    ASSERT_TRUE(x.Ok());
    Settings("Tindrel", kLocks);
    const xcb_window_t dock = x.MakeWindow(1280, 30, true);
    Program tindrel(box, "Tindrel", {});
    ASSERT_TRUE(WaitUntil([&] { return FullScreenShown() && !x.IsMapped(dock) && !x.CanGrabKeyboard(); }));

    tindrel.Signal(GetParam());
    const int code = tindrel.WaitExit();
    EXPECT_EQ(code, GetParam() == SIGTERM ? 0 : 128 + SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return x.IsMapped(dock); }));
    EXPECT_TRUE(x.CanGrabKeyboard());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedWhileLocked, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto &info) { return info.param == SIGTERM ? "Term" : "Kill"; });

struct PreviewCase {
    const char *name;
    const char *program;
    bool daemon; // the window comes in XSCREENSAVER_WINDOW with /s, else with /p
};

void PrintTo(const PreviewCase &c, std::ostream *os) {
    *os << c.name;
}

class PreviewWindow : public RealProgramTest, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(PreviewWindow, EmbedsAndEndsWhenTheWindowIsDestroyedNotWhenMinimised) {
    ASSERT_TRUE(x.Ok());
    const PreviewCase &c = GetParam();
    const xcb_window_t host = x.MakeWindow(320, 240);
    char id[32];
    std::snprintf(id, sizeof id, "0x%x", host);
    EnvChanges env;
    std::vector<std::string> args;
    if (c.daemon) {
        env["XSCREENSAVER_WINDOW"] = id;
        args = {"/s"};
    } else {
        args = {"/p", std::to_string(host)};
    }
    Program program(box, c.program, args, env);
    ASSERT_TRUE(WaitUntil([&] { return x.HasMappedChildOfSize(host, 320, 240); }));
    EXPECT_FALSE(FullScreenShown());
    // Past the first second, when the watch is armed; a minimised host is not gone.
    Pause(1500);
    x.Iconify(host);
    Pause(1000);
    EXPECT_TRUE(program.Running());

    x.Destroy(host);
    EXPECT_EQ(program.WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, PreviewWindow,
                         ::testing::Values(PreviewCase{"TindrelPreview", "Tindrel", false},
                                           PreviewCase{"SolvaneInTheDaemonsWindow", "Solvane", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// A program that wants the keyboard for itself: on a connection of its own, it tries to take it on the
// root window as fast as it can, from its start until it is ended, and lets it go each time it got it.
class GrabProbe {
  public:
    GrabProbe() : conn_(xcb_connect(nullptr, nullptr)), thread_([this] { Run(); }) {}
    ~GrabProbe() { Stop(); }
    GrabProbe(const GrabProbe &) = delete;
    GrabProbe &operator=(const GrabProbe &) = delete;

    // Ends the tries; how many took the keyboard, and how many were made in all.
    std::pair<int, int> Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (conn_) {
            xcb_disconnect(conn_);
            conn_ = nullptr;
        }
        return {taken_, tries_};
    }

  private:
    void Run() {
        if (xcb_connection_has_error(conn_))
            return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        while (!stop_) {
            xcb_grab_keyboard_reply_t *r = xcb_grab_keyboard_reply(
                conn_,
                xcb_grab_keyboard(conn_, 1, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                nullptr);
            ++tries_;
            if (r && r->status == XCB_GRAB_STATUS_SUCCESS) {
                ++taken_;
                xcb_ungrab_keyboard(conn_, XCB_CURRENT_TIME);
                xcb_flush(conn_);
            }
            std::free(r);
        }
    }

    xcb_connection_t *conn_;
    std::atomic<bool> stop_{false};
    std::atomic<int> taken_{0}, tries_{0};
    std::thread thread_;
};

// What XClient does not look at: the screen's pixels, windows' places and the pop-up windows (drop-down
// lists, menus) that a window manager never sees.
class XLook {
  public:
    XLook() : conn_(xcb_connect(nullptr, nullptr)) {}
    ~XLook() { xcb_disconnect(conn_); }
    XLook(const XLook &) = delete;
    XLook &operator=(const XLook &) = delete;

    void Move(xcb_window_t window, int x, int y) {
        const uint32_t place[2] = {uint32_t(x), uint32_t(y)};
        xcb_configure_window(conn_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
        Sync();
    }

    void Resize(xcb_window_t window, int w, int h) {
        const uint32_t size[2] = {uint32_t(w), uint32_t(h)};
        xcb_configure_window(conn_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        Sync();
    }

    // The pixels of the rectangle of the window from (x0, y0), w by h, row by row, as 0xRRGGBB; empty
    // when the window cannot be read. A part of the window that another window covers has no drawing
    // in it: the rectangle must be in sight.
    std::vector<uint32_t> Pixels(xcb_window_t window, int w, int h, int x0 = 0, int y0 = 0) {
        std::vector<uint32_t> pixels;
        xcb_get_image_reply_t *image =
            xcb_get_image_reply(conn_,
                                xcb_get_image(conn_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x0),
                                              int16_t(y0), uint16_t(w), uint16_t(h), ~0u),
                                nullptr);
        // Depth 24 comes as 32 bits a pixel, blue first.
        if (image && xcb_get_image_data_length(image) >= w * h * 4) {
            const uint8_t *data = xcb_get_image_data(image);
            pixels.resize(size_t(w) * h);
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = uint32_t(data[4 * i + 2]) << 16 | uint32_t(data[4 * i + 1]) << 8 | data[4 * i];
        }
        std::free(image);
        return pixels;
    }

    // The bounding box of the lit pixels (a text in one of the quote fonts' colours on black) in the
    // rectangle of the window from (x0, y0), w by h, as left, top, right and bottom (exclusive, in the
    // window); all 0 when there are none.
    std::array<int, 4> LitBox(xcb_window_t window, int w, int h, int x0 = 0, int y0 = 0) {
        std::array<int, 4> box = {x0 + w, y0 + h, 0, 0};
        const std::vector<uint32_t> pixels = Pixels(window, w, h, x0, y0);
        for (int y = 0; y < h && !pixels.empty(); ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t p = pixels[size_t(y) * w + x];
                if (std::max({p >> 16, (p >> 8) & 0xff, p & 0xff}) > 100)
                    box = {std::min(box[0], x0 + x), std::min(box[1], y0 + y), std::max(box[2], x0 + x + 1),
                           std::max(box[3], y0 + y + 1)};
            }
        return box[2] == 0 ? std::array<int, 4>{0, 0, 0, 0} : box;
    }

    // The window's rectangle on the screen: left, top, width and height; all 0 when it cannot be read.
    std::array<int, 4> Place(xcb_window_t window) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr);
        xcb_translate_coordinates_reply_t *t = xcb_translate_coordinates_reply(
            conn_, xcb_translate_coordinates(conn_, window, root, 0, 0), nullptr);
        std::array<int, 4> place{};
        if (g && t)
            place = {t->dst_x, t->dst_y, g->width, g->height};
        std::free(g);
        std::free(t);
        return place;
    }

    // The colour of one pixel of the screen, as 0xRRGGBB (what is on top there, whoever's window it is).
    uint32_t ScreenPixel(int x, int y) {
        const std::vector<uint32_t> pixel =
            Pixels(xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root, 1, 1, x, y);
        return pixel.empty() ? 0 : pixel[0];
    }

    // The desktop shown in a colour of its own where no window covers it, and in its own again (None
    // gives the root its default background) with the end of the test.
    void PaintDesktop(uint32_t colour) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        xcb_change_window_attributes(conn_, root, XCB_CW_BACK_PIXEL, &colour);
        xcb_clear_area(conn_, 0, root, 0, 0, 0, 0);
        Sync();
    }
    void UnpaintDesktop() {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        const uint32_t none = XCB_BACK_PIXMAP_NONE;
        xcb_change_window_attributes(conn_, root, XCB_CW_BACK_PIXMAP, &none);
        xcb_clear_area(conn_, 0, root, 0, 0, 0, 0);
        Sync();
    }

    // From now on the window's keyboard focus events come to this client too (any client may ask).
    void WatchFocus(xcb_window_t window) {
        const uint32_t mask = XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(conn_, window, XCB_CW_EVENT_MASK, &mask);
        Sync();
    }

    // The modes (XCB_NOTIFY_MODE_...) of the focus events of the watched windows since the last call.
    // The server sends an event before its answer to any later request, so every focus change made
    // before the round trip here is among them.
    std::vector<int> FocusModes() {
        Sync();
        std::vector<int> modes;
        while (xcb_generic_event_t *event = xcb_poll_for_event(conn_)) {
            const uint8_t kind = event->response_type & 0x7f;
            if (kind == XCB_FOCUS_IN || kind == XCB_FOCUS_OUT)
                modes.push_back(reinterpret_cast<xcb_focus_in_event_t *>(event)->mode);
            std::free(event);
        }
        return modes;
    }

    void Sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

    // The mapped override-redirect children of the root.
    std::vector<xcb_window_t> PopUps() {
        std::vector<xcb_window_t> found;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root), nullptr);
        if (!tree)
            return found;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(
                conn_, xcb_get_window_attributes(conn_, children[i]), nullptr);
            if (a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE)
                found.push_back(children[i]);
            std::free(a);
        }
        std::free(tree);
        return found;
    }

  private:
    xcb_connection_t *conn_;
};

// The screen split into two monitors side by side, as RandR reports them to every client started after
// (xrandr --setmonitor); the screen is one monitor again afterwards.
class TwoMonitors : public RealProgramTest {
  protected:
    TwoMonitors() {
        std::tie(width, height) = x.Size(x.Root());
        half = width / 2;
        split = Xrandr("--setmonitor NyLeft " + Size(half) + "+0+0 screen") == 0 &&
                Xrandr("--setmonitor NyRight " + Size(width - half) + "+" + std::to_string(half) +
                       "+0 none") == 0;
    }
    ~TwoMonitors() override {
        Xrandr("--delmonitor NyRight");
        Xrandr("--delmonitor NyLeft");
    }

    std::string Size(int w) const { return std::to_string(w) + "/300x" + std::to_string(height) + "/200"; }

    int width = 0, height = 0, half = 0;
    bool split = false;
};

// The daemon makes one window per monitor and starts the program in each; each fills its window as it
// fills one monitor, not with a miniature of the whole desktop.
TEST_F(TwoMonitors, TheDaemonsWindowIsTheProgramsOneMonitor) {
    ASSERT_TRUE(x.Ok());
    ASSERT_TRUE(split) << "xrandr --setmonitor";
    // One cell a monitor, for the text alone.
    Settings("Solvane", "CheckBoxShowSpeechInstructionsOnStart.Checked=False\r\n"
                        "GroupBoxMonitorSplitting.Checked=False\r\n"
                        "acNumberEditImageItemsMin.Value=0\r\nacNumberEditImageItemsMax.Value=0\r\n");
    const int w = width - half, h = height;
    const xcb_window_t host = x.MakeWindow(uint16_t(w), uint16_t(h));
    XLook screen;
    screen.Move(host, half, 0);
    char id[32];
    std::snprintf(id, sizeof id, "0x%x", host);
    // Long enough to be shrunk until it fits its panel, so that the text's box shows the panel's.
    const std::string away = "Gone for a walk along the river to watch the boats, the herons and the "
                             "evening light on the water; back before the kettle boils again";
    Program solvane(box, "Solvane", {"/s", "/away", away}, {{"XSCREENSAVER_WINDOW", id}});

    // The screen it settles on: the first one may be laid out before the window has its size, and
    // the next housekeeping tick lays it out again.
    std::array<int, 4> text{};
    auto changed = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] {
        const std::array<int, 4> now = screen.LitBox(host, w, h);
        if (now != text) {
            text = now;
            changed = std::chrono::steady_clock::now();
        }
        return text[2] > 0 && std::chrono::steady_clock::now() - changed >
                                  std::chrono::milliseconds(testsupport::Patience(1500));
    }));
    const int left = text[0], top = text[1], right = w - text[2], bottom = h - text[3];
    EXPECT_NEAR(left, right, w / 20) << "centred across the window";
    EXPECT_NEAR(top, bottom, h / 20) << "centred down the window";
    EXPECT_TRUE(text[2] - text[0] > w * 3 / 4 || text[3] - text[1] > h * 3 / 4)
        << "the text fills the window: " << text[0] << "," << text[1] << " to " << text[2] << "," << text[3];
    EXPECT_TRUE(solvane.Running());
}

// Solvane's settings for one text cell a monitor and no pictures, and an away text long enough to be
// shrunk until it fits its panel, so that the text's box shows the panel's.
const char kTextOnly[] = "CheckBoxShowSpeechInstructionsOnStart.Checked=False\r\n"
                         "GroupBoxMonitorSplitting.Checked=False\r\n"
                         "acNumberEditImageItemsMin.Value=0\r\nacNumberEditImageItemsMax.Value=0\r\n";
const char kLongAway[] =
    "Gone for a walk along the river to watch the boats, the herons and the evening light "
    "on the water; back before the kettle boils again";

// The full-screen window, a child of the root of this size, or 0.
xcb_window_t FullScreenWindow(XClient &x, int w, int h) {
    for (const xcb_window_t child : x.Children(x.Root()))
        if (x.IsMapped(child) && x.Size(child) == std::make_pair(w, h))
            return child;
    return 0;
}

// Monitors taken away, added and resized while the program runs: the window and its cells follow, as a
// change of the window's own size makes them. Each monitor's text lies inside it, so nothing is lit on
// the edge between two monitors.
TEST_F(TwoMonitors, MonitorsChangedWhileRunningGiveANewLayout) {
    ASSERT_TRUE(x.Ok());
    ASSERT_TRUE(split) << "xrandr --setmonitor";
    Settings("Solvane", kTextOnly);
    Program solvane(box, "Solvane", {"/away", kLongAway});
    XLook screen;
    const auto edgeLit = [&](xcb_window_t window) {
        return screen.LitBox(window, 4, height, half - 2)[2] > 0;
    };
    const auto anyLit = [&](xcb_window_t window, int w) { return screen.LitBox(window, w, height)[2] > 0; };
    xcb_window_t window = 0;
    ASSERT_TRUE(WaitUntil([&] { return (window = FullScreenWindow(x, width, height)) != 0; }));
    ASSERT_TRUE(WaitUntil([&] { return anyLit(window, width) && !edgeLit(window); })) << "two monitors";

    // The right one taken away: the window is the left one alone.
    ASSERT_EQ(Xrandr("--delmonitor NyRight"), 0);
    ASSERT_TRUE(WaitUntil([&] { return (window = FullScreenWindow(x, half, height)) != 0; }))
        << "the window follows the desktop";
    EXPECT_TRUE(WaitUntil([&] { return anyLit(window, half); }));

    // The left one taken away too: the screen's own monitor, the whole screen, its text across the old edge.
    ASSERT_EQ(Xrandr("--delmonitor NyLeft"), 0);
    ASSERT_TRUE(WaitUntil([&] { return (window = FullScreenWindow(x, width, height)) != 0; }));
    EXPECT_TRUE(WaitUntil([&] { return edgeLit(window); })) << "one text across the whole screen";

    // Split again, a monitor added beside a smaller one.
    ASSERT_EQ(Xrandr("--setmonitor NyLeft " + Size(half) + "+0+0 screen"), 0);
    ASSERT_EQ(Xrandr("--setmonitor NyRight " + Size(width - half) + "+" + std::to_string(half) + "+0 none"),
              0);
    EXPECT_TRUE(WaitUntil([&] { return anyLit(window, width) && !edgeLit(window); }))
        << "a text crosses the edge between the monitors";
    EXPECT_NE(FullScreenWindow(x, width, height), 0u);
    EXPECT_TRUE(solvane.Running());
}

// A desktop's scale factors for its programs: the window still covers the screen exactly, and each
// monitor's text stays on it.
class ScaledMonitors : public TwoMonitors,
                       public ::testing::WithParamInterface<std::pair<const char *, const char *>> {};

TEST_P(ScaledMonitors, CellsStayOnTheirMonitors) {
    ASSERT_TRUE(x.Ok());
    ASSERT_TRUE(split) << "xrandr --setmonitor";
    Settings("Solvane", kTextOnly);
    Program solvane(box, "Solvane", {"/away", kLongAway}, {{GetParam().first, GetParam().second}});
    XLook screen;
    xcb_window_t window = 0;
    ASSERT_TRUE(WaitUntil([&] { return (window = FullScreenWindow(x, width, height)) != 0; }))
        << "the window covers the screen, no more";
    EXPECT_TRUE(WaitUntil([&] {
        return screen.LitBox(window, half, height)[2] > 0 &&
               screen.LitBox(window, 4, height, half - 2)[2] == 0;
    })) << "the first monitor shows its text, and no text crosses the edge between the monitors";
    EXPECT_TRUE(solvane.Running());
}

INSTANTIATE_TEST_SUITE_P(Factors, ScaledMonitors,
                         ::testing::Values(std::make_pair("QT_SCALE_FACTOR", "2"),
                                           std::make_pair("QT_SCREEN_SCALE_FACTORS", "2;1")),
                         [](const auto &info) { return std::string(info.param.first); });

// The daemon resizes its window when the monitors change, and keeps the program: the program's window
// and its cells follow, whichever of the two sides changed.
class TheDaemonsWindowResized : public RealProgramTest,
                                public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(TheDaemonsWindowResized, IsFilledAgain) {
    ASSERT_TRUE(x.Ok());
    Settings("Solvane", kTextOnly);
    const xcb_window_t host = x.MakeWindow(320, 240);
    char id[32];
    std::snprintf(id, sizeof id, "0x%x", host);
    Program solvane(box, "Solvane", {"/s", "/away", kLongAway}, {{"XSCREENSAVER_WINDOW", id}});
    ASSERT_TRUE(WaitUntil([&] { return x.HasMappedChildOfSize(host, 320, 240); }));
    XLook screen;
    ASSERT_TRUE(WaitUntil([&] { return screen.LitBox(host, 320, 240)[2] > 0; }))
        << "the first screen is shown";
    const auto [w, h] = GetParam();
    screen.Resize(host, w, h);
    EXPECT_TRUE(WaitUntil([&] { return x.HasMappedChildOfSize(host, w, h); })) << "our window follows";
    // Centred both ways in the new window (a screen laid out for the old one is off centre on the side
    // that changed), and wider than the old window could hold when it grew wider.
    std::array<int, 4> text{};
    EXPECT_TRUE(WaitUntil([&] {
        text = screen.LitBox(host, w, h);
        return text[2] > 0 && (w <= 320 || text[2] - text[0] > 320) &&
               std::abs(text[0] - (w - text[2])) <= w / 20 && std::abs(text[1] - (h - text[3])) <= h / 20;
    })) << "the text: "
        << text[0] << "," << text[1] << " to " << text[2] << "," << text[3];
    EXPECT_TRUE(solvane.Running());
}

INSTANTIATE_TEST_SUITE_P(Sizes, TheDaemonsWindowResized,
                         ::testing::Values(std::make_pair(480, 160), std::make_pair(320, 480),
                                           std::make_pair(480, 240)),
                         [](const auto &info) {
                             return info.param.first == 320    ? std::string("TallerOnly")
                                    : info.param.second == 240 ? std::string("WiderOnly")
                                                               : std::string("WiderAndLower");
                         });

// Solvane's settings for four cells in the daemon's window, a picture in each and no text. The away
// text points the pictures at the words' folder of the sample media, about a hundred pictures, and
// shows nothing itself: two screens drawn with different chances then differ in practice (four
// pictures alike, each zoomed alike, is less likely than 1 in 10^8).
const char kFourPictures[] = "CheckBoxShowSpeechInstructionsOnStart.Checked=False\r\n"
                             "GroupBoxMonitorSplitting.Checked=True\r\n"
                             "NumberEditSplitColumns.Value=2\r\nNumberEditSplitRows.Value=2\r\n"
                             "acCheckBoxDontMergeCells.Checked=True\r\n"
                             "acCheckBoxNoMergeNotEvenFull.Checked=True\r\n"
                             "acNumberEditImageItemsMin.Value=4\r\nacNumberEditImageItemsMax.Value=4\r\n";
const char kWordPictures[] = "$$$setimagedir %appdir%KsMedia;;;$$$noquote";

// The daemon starts one program per monitor, all in the same second: each monitor shows a screen of
// its own, not its neighbour's for the whole session.
TEST_F(RealProgramTest, TwoDaemonWindowsStartedInTheSameSecondShowDifferentScreens) {
    ASSERT_TRUE(x.Ok());
    Settings("Solvane", kFourPictures);
    constexpr int w = 400, h = 300;
    const std::array<xcb_window_t, 2> hosts = {x.MakeWindow(w, h), x.MakeWindow(w, h)};
    // Side by side, as the daemon's windows on two monitors: a window under another is not drawn.
    XLook screen;
    screen.Move(hosts[1], w, 0);

    // Both started just after a second begins, so that both take the clock's second of their start.
    const std::time_t second = std::time(nullptr);
    while (std::time(nullptr) == second)
        Pause(1);
    std::array<std::optional<Program>, 2> solvanes;
    for (size_t i = 0; i < hosts.size(); ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%x", hosts[i]);
        solvanes[i].emplace(box, "Solvane", std::vector<std::string>{"/s", "/away", kWordPictures},
                            EnvChanges{{"XSCREENSAVER_WINDOW", id}});
    }

    // A first screen is there once each of the four cells shows its picture, and whole once it no
    // longer changes: the pictures are drawn one after another.
    const auto cellsLit = [&](xcb_window_t host) {
        for (int cell = 0; cell < 4; ++cell)
            if (screen.LitBox(host, w / 2, h / 2, cell % 2 * w / 2, cell / 2 * h / 2)[2] == 0)
                return false;
        return true;
    };
    std::array<std::vector<uint32_t>, 2> shown;
    for (size_t i = 0; i < hosts.size(); ++i) {
        const bool drawn = WaitUntil([&] {
            if (!cellsLit(hosts[i]))
                return false;
            const std::vector<uint32_t> before = screen.Pixels(hosts[i], w, h);
            Pause(500);
            shown[i] = screen.Pixels(hosts[i], w, h);
            return shown[i] == before;
        });
        ASSERT_TRUE(drawn) << "no first screen in window " << i;
    }
    EXPECT_TRUE(shown[0] != shown[1]) << "both windows show the same screen";
    EXPECT_TRUE(solvanes[0]->Running());
    EXPECT_TRUE(solvanes[1]->Running());
}

TEST_F(RealProgramTest, PreviewIntoAWindowThatDoesNotExistEndsQuietly) {
    ASSERT_TRUE(x.Ok());
    Program tindrel(box, "Tindrel", {"/p", "0x7ffffff0"});
    EXPECT_EQ(tindrel.WaitExit(), 0);
}

TEST_F(RealProgramTest, SecondStartHandsOverAndEnds) {
    ASSERT_TRUE(x.Ok());
    Program first(box, "Tindrel", {});
    ASSERT_TRUE(WaitUntil([&] { return FullScreenShown(); }));
    const size_t windows = x.Children(x.Root()).size();
    EXPECT_TRUE(x.CanGrabKeyboard()) << "no key locks without the kiosk options";

    Program second(box, "Tindrel", {"/s"});
    EXPECT_EQ(second.WaitExit(), 0);
    EXPECT_EQ(x.Children(x.Root()).size(), windows) << "the second start made no window";
    EXPECT_TRUE(first.Running());
    // A start in a window makes no check.
    Program windowed(box, "Tindrel", {"/window"});
    Pause(1500);
    EXPECT_TRUE(windowed.Running());
    first.Signal(SIGTERM);
    EXPECT_EQ(first.WaitExit(), 0);
}

TEST_F(RealProgramTest, TwoStartsAtOnceLeaveOneRunning) {
    ASSERT_TRUE(x.Ok());
    Program a(box, "Solvane", {});
    Program b(box, "Solvane", {});
    ASSERT_TRUE(WaitUntil([&] { return !a.Running() || !b.Running(); }));
    Program &gone = a.Running() ? b : a;
    Program &kept = a.Running() ? a : b;
    EXPECT_EQ(gone.WaitExit(), 0);
    Pause(500);
    EXPECT_TRUE(kept.Running());
}

TEST_F(RealProgramTest, AwayWithoutTextAsksAndKeepsTheAnswer) {
    ASSERT_TRUE(x.Ok());
    ASSERT_NO_FATAL_FAILURE(StartWithTheAwayQuestion());
    x.Type("gone fishing");
    x.Chord({kReturn});
    ASSERT_TRUE(WaitUntil([&] { return FullScreenShown(); }));
    // Ctrl+Alt+Esc closes normally, so the changed history is saved.
    Pause(500);
    x.Chord({kControl, kAlt, kEscape});
    EXPECT_EQ(away->WaitExit(), 0);
    const std::string saved = SettingsText("Tindrel");
    EXPECT_NE(saved.find("gone fishing"), std::string::npos) << saved;
    EXPECT_LT(saved.find("gone fishing"), saved.find("Back soon")) << saved;
}

TEST_F(RealProgramTest, AwayWithTextAsksNothing) {
    ASSERT_TRUE(x.Ok());
    Program tindrel(box, "Tindrel", {"/away", "back at noon"});
    ASSERT_TRUE(WaitUntil([&] { return FullScreenShown(); }));
    EXPECT_FALSE(AwayQuestionShown());
    tindrel.Signal(SIGTERM);
    EXPECT_EQ(tindrel.WaitExit(), 0);
}

// A start that cannot run: no KsMedia beside the program file, no registry store and nothing in the
// default install folder (the program file has a name of its own). The box says why and waits; once it
// is answered the program ends with exit code 1 and has said why on one line of standard error too.
TEST_F(RealProgramTest, WithoutMediaTheStartFailsAndSaysWhyOnStandardError) {
    ASSERT_TRUE(x.Ok());
    box.MakeDir("app");
    std::filesystem::copy_file(std::string(NY_PROGRAMS_DIR) + "/Tindrel", box / "app/MediaLess");
    EnvChanges env = testsupport::ProgramHomeEnv(box);
    env["XSCREENSAVER_WINDOW"] = std::nullopt;
    const std::string err = box / "stderr.txt";
    testsupport::ProgramRun program({box / "app/MediaLess"}, testsupport::ChildEnvironment(env), box / "tmp",
                                    testsupport::kProgramPatienceMs, err);
    xcb_window_t message = 0;
    ASSERT_TRUE(WaitUntil([&] {
        message = x.TopLevel("Tindrel", nullptr, x.Atom("_NET_WM_NAME"));
        return message != 0 && x.IsMapped(message);
    })) << "the message box";
    EXPECT_TRUE(program.Running()) << "the box waits for its answer";
    EXPECT_FALSE(FullScreenShown());
    x.SetFocus(message);
    x.Chord({kReturn});
    EXPECT_EQ(program.WaitExit(), 1);
    const std::string said = ReadWholeFile(err);
    EXPECT_EQ(said,
              "Tindrel: Error: Could not find the KsMedia subdirectory required by the Program (looked in " +
                  box / "app/" + ";/opt/MediaLess/).\n");
}

TEST_F(RealProgramTest, AwayCancelledEndsTheStartWithoutSaving) {
    ASSERT_TRUE(x.Ok());
    ASSERT_NO_FATAL_FAILURE(StartWithTheAwayQuestion());
    x.Type("never");
    x.Chord({kEscape});
    EXPECT_EQ(away->WaitExit(), 0);
    EXPECT_FALSE(FullScreenShown());
    EXPECT_EQ(SettingsText("Tindrel").find("never"), std::string::npos);
}

// A real window manager, openbox, on the test's X server for one test: its Alt+Tab, Alt+F4 and
// focus handling are what the key lock stands against. It is ended with the test.
class WindowManager {
  public:
    WindowManager(const SandBoxDir &box, XClient &x)
        : run_({Openbox(), "--sm-disable"},
               testsupport::ChildEnvironment(
                   {{"HOME", box / "home"}, {"XDG_CONFIG_HOME", box / "home/.config"}}),
               box / "tmp") {
        const xcb_atom_t check = x.Atom("_NET_SUPPORTING_WM_CHECK");
        ready_ = WaitUntil([&] { return x.Title(x.Root(), check).size() == 4 || !run_.Running(); }) &&
                 run_.Running();
    }
    ~WindowManager() {
        run_.Signal(SIGTERM);
        run_.WaitExit();
    }
    bool Ready() const { return ready_; }

  private:
    static std::string Openbox() {
        const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin";
        for (size_t from = 0; from <= path.size();) {
            const size_t colon = std::min(path.find(':', from), path.size());
            const std::string candidate = path.substr(from, colon - from) + "/openbox";
            if (access(candidate.c_str(), X_OK) == 0)
                return candidate;
            from = colon + 1;
        }
        return "/usr/bin/openbox";
    }

    testsupport::ProgramRun run_;
    bool ready_ = false;
};

class UnderAWindowManager : public RealProgramTest {
  protected:
    // A window the manager framed: the client inside the frame, found by its title.
    xcb_window_t Client(const std::string &title) {
        const xcb_atom_t name = x.Atom("_NET_WM_NAME");
        for (const xcb_window_t frame : x.Children(x.Root())) {
            if (!x.IsMapped(frame))
                continue;
            if (x.Title(frame, name) == title)
                return frame;
            for (const xcb_window_t child : x.Children(frame))
                if (x.IsMapped(child) && x.Title(child, name) == title)
                    return child;
        }
        return 0;
    }
};

// How a pop-up window of the options dialog is opened and closed with keys, from the page tree, and
// where the focus is when Ctrl+Alt+Esc comes.
struct PopUpCase {
    const char *name;
    const char *page;                  // typed on the page tree to show the page
    int tabs;                          // Tabs from the tree to the control that opens the pop-up
    std::vector<uint32_t> open, close; // the chords that open and close it
    bool focusAway;                    // the focus moved to a window not ours before Ctrl+Alt+Esc
    int rounds;                        // times it is opened and closed while a program tries to grab
};

void PrintTo(const PopUpCase &c, std::ostream *os) {
    *os << c.name;
}

class PopUpUnderAWindowManager : public UnderAWindowManager,
                                 public ::testing::WithParamInterface<PopUpCase> {};

// A drop-down list or a menu of the options dialog holds the keyboard while it is open and lets it go when
// it closes: the keyboard must pass straight back to the lock, never free in between, or an Alt+Tab
// reaches the window manager and another program can take the keyboard. The X server says how each grab
// ended in the focus events of the pop-up's window: "ungrab" for a keyboard let go, "grab" for one taken
// over by another grab of the same program. A program trying to take the keyboard all along must never
// get it either. After it, Ctrl+Alt+Esc ends the program with the focus still in the dialog (which Qt may
// no longer count as its active window) and with the focus on another window (the keys then come on the
// root window).
TEST_P(PopUpUnderAWindowManager, KeyLockHoldsAndCtrlAltEscapeEndsTheProgramAfterItCloses) {
    const PopUpCase &c = GetParam();
    ASSERT_TRUE(x.Ok());
    WindowManager manager(box, x);
    ASSERT_TRUE(manager.Ready()) << "openbox";
    Settings("Tindrel",
             "acCheckGroupBoxKiosLocks.Checked=True\r\nacCheckBoxKioskBlockStartMenuKeys.Checked=True\r\n");
    const xcb_window_t other = x.MakeWindow(200, 200);
    Program tindrel(box, "Tindrel", {});
    ASSERT_TRUE(WaitUntil([&] { return Client("Tindrel powered by halvarn.example") != 0; }));
    ASSERT_TRUE(WaitUntil([&] { return !x.CanGrabKeyboard(); })) << "the key lock";

    x.Chord({kControl, kAlt, 'o'});
    xcb_window_t dialog = 0;
    ASSERT_TRUE(WaitUntil([&] {
        dialog = Client("Options and Preferences");
        return dialog != 0 && x.InputFocus() == dialog;
    }));
    Pause(300);
    // The page tree has the keyboard: to the page, on to the control, and open the pop-up.
    XLook look;
    const std::vector<xcb_window_t> none = look.PopUps();
    x.Type(c.page);
    x.Repeat({kTab}, c.tabs);
    // Tried without a pause all along while it closes: the grab passes from the pop-up back to the lock,
    // never to another program. A few times, as a gap would be short.
    for (int round = 0; round < c.rounds; ++round) {
        Pause(300);
        x.Chord(c.open);
        ASSERT_TRUE(WaitUntil([&] { return look.PopUps().size() > none.size(); })) << "the pop-up is open";
        for (const xcb_window_t popUp : look.PopUps())
            look.WatchFocus(popUp);
        look.FocusModes();
        Pause(300);
        std::pair<int, int> taken;
        {
            GrabProbe probe;
            x.Chord(c.close);
            ASSERT_TRUE(WaitUntil([&] { return look.PopUps() == none; })) << "the pop-up is closed";
            Pause(100);
            taken = probe.Stop();
        }
        const std::vector<int> modes = look.FocusModes();
        EXPECT_EQ(std::count(modes.begin(), modes.end(), XCB_NOTIFY_MODE_UNGRAB), 0)
            << "the keyboard was let go as the pop-up closed, round " << round;
        EXPECT_GT(std::count(modes.begin(), modes.end(), XCB_NOTIFY_MODE_GRAB), 0)
            << "the pop-up's grab passed on to the key lock, round " << round;
        EXPECT_GT(taken.second, 0) << "the probe tried";
        EXPECT_EQ(taken.first, 0) << "another program took the keyboard while the pop-up closed, round "
                                  << round;
    }
    EXPECT_FALSE(x.CanGrabKeyboard()) << "the key lock is back";
    ASSERT_NE(Client("Options and Preferences"), 0u) << "only the pop-up closed";
    ASSERT_TRUE(tindrel.Running());

    if (c.focusAway) {
        // Once the program has seen the focus go, the keys come on the root window: to the dialog with them.
        x.SetFocus(other);
        Pause(1500);
    } else {
        Pause(300);
        EXPECT_EQ(x.InputFocus(), dialog) << "the keyboard is still in the dialog";
    }
    x.Chord({kControl, kAlt, kEscape});
    EXPECT_EQ(tindrel.WaitExit(), 0);
}

constexpr uint32_t kDown = 0xff54, kMenu = 0xff67;

INSTANTIATE_TEST_SUITE_P(
    Closes, PopUpUnderAWindowManager,
    ::testing::Values(
        // The image folders page begins with a drop-down list.
        PopUpCase{"ListByEscapeFocusAway", "image d", 1, {kSpace}, {kEscape}, true, 4},
        PopUpCase{"ListByEscape", "image d", 1, {kSpace}, {kEscape}, false, 4},
        PopUpCase{"ListByPicking", "image d", 1, {kSpace}, {kDown, kReturn}, false, 4},
        // The books page: the folder, its browse button, then the list of books with its menu.
        // The Menu key opens the menu again on the list after it closed: Qt then counts no window
        // active, and the dialog hands the key on to the list.
        PopUpCase{"BooksMenuByEscape", "quote b", 3, {kMenu}, {kEscape}, false, 3}),
    [](const auto &info) { return std::string(info.param.name); });

// A change of the monitors while the program runs full screen with the key lock on, and the way back.
struct LayoutCase {
    const char *name;
    std::vector<x11monitors::Monitor> before; // none: the server's one output is the one monitor
    x11monitors::Monitor changed;             // added, or taken away; or
    bool added;
    int modeParts; // not 0: the output's mode made this many sixteenths of the screen wide instead
};

void PrintTo(const LayoutCase &c, std::ostream *os) {
    *os << c.name;
}

class MonitorsUnderAWindowManager : public UnderAWindowManager,
                                    public ::testing::WithParamInterface<LayoutCase> {
  protected:
    MonitorsUnderAWindowManager() { std::tie(width, height) = x.Size(x.Root()); }
    ~MonitorsUnderAWindowManager() override {
        x11monitors::RestoreMonitors(width, height);
        look.UnpaintDesktop();
    }

    // The monitors' rectangles before the change, or after it.
    std::vector<NyRect> Layout(bool changed) const {
        const LayoutCase &c = GetParam();
        std::vector<NyRect> rects;
        if (c.modeParts != 0)
            rects.push_back({0, 0, changed ? c.modeParts * width / x11monitors::kParts : width, height});
        for (const x11monitors::Monitor &m : c.before)
            if (!(changed && !c.added && std::string(m.name) == c.changed.name))
                rects.push_back(x11monitors::Rect(m, width, height));
        if (changed && c.added)
            rects.push_back(x11monitors::Rect(c.changed, width, height));
        return rects;
    }
    std::string Change(bool forth) const {
        const LayoutCase &c = GetParam();
        if (c.modeParts != 0)
            return x11monitors::Mode(forth ? c.modeParts * width / x11monitors::kParts : width, height);
        return forth == c.added ? x11monitors::SetMonitor(c.changed, width, height)
                                : std::string("--delmonitor ") + c.changed.name;
    }

    // The window is the bounding box of the monitors, as the X server has it.
    bool Covers(xcb_window_t window, const std::vector<NyRect> &monitors) {
        NyRect box = monitors[0];
        for (const NyRect &m : monitors)
            box = {std::min(box.left, m.left), std::min(box.top, m.top), std::max(box.right, m.right),
                   std::max(box.bottom, m.bottom)};
        return look.Place(window) == std::array<int, 4>{box.left, box.top, box.Width(), box.Height()};
    }
    // The points of the monitors that show the desktop: each one's middle and corners.
    std::vector<std::string> DesktopShown(const std::vector<NyRect> &monitors) {
        std::vector<std::string> shown;
        for (const NyRect &m : monitors)
            for (const auto &[px, py] :
                 {std::pair{(m.left + m.right) / 2, (m.top + m.bottom) / 2}, std::pair{m.left + 2, m.top + 2},
                  std::pair{m.right - 3, m.top + 2}, std::pair{m.left + 2, m.bottom - 3},
                  std::pair{m.right - 3, m.bottom - 3}})
                if (look.ScreenPixel(px, py) == kDesktopColour)
                    shown.push_back(std::to_string(px) + "," + std::to_string(py));
        return shown;
    }

    static constexpr uint32_t kDesktopColour = 0x3c9a5f;
    int width = 0, height = 0;
    XLook look;
};

// A monitor added on either side, taken away, or made smaller, and the first layout back, twice: each
// time the window soon covers exactly the monitors (a window manager may keep the place it chose for
// the window, which the program then asks for again), no monitor shows the desktop once it does, and
// it stays so past a housekeeping tick. The key lock holds all along.
TEST_P(MonitorsUnderAWindowManager, TheWindowCoversThemAndNoMonitorShowsTheDesktop) {
    ASSERT_TRUE(x.Ok());
    // The window manager learns of the monitors as it starts (openbox does not follow xrandr's monitors).
    for (const x11monitors::Monitor &m : GetParam().before)
        ASSERT_EQ(Xrandr(x11monitors::SetMonitor(m, width, height)), 0);
    WindowManager manager(box, x);
    ASSERT_TRUE(manager.Ready()) << "openbox";
    look.PaintDesktop(kDesktopColour);
    Settings("Solvane", std::string(kLocks) + kTextOnly);
    Program solvane(box, "Solvane", {"/away", kLongAway});
    xcb_window_t window = 0;
    ASSERT_TRUE(WaitUntil([&] { return (window = Client("Solvane powered by halvarn.example")) != 0; }));
    ASSERT_TRUE(WaitUntil([&] { return Covers(window, Layout(false)); })) << "the first layout";

    for (int round = 0; round < 2; ++round)
        for (const bool forth : {true, false}) {
            const std::vector<NyRect> monitors = Layout(forth);
            ASSERT_EQ(Xrandr(Change(forth)), 0) << Change(forth);
            ASSERT_TRUE(WaitUntil([&] { return Covers(window, monitors); }))
                << (forth ? "changed" : "back") << ", round " << round << ": the window is at "
                << look.Place(window)[0] << "," << look.Place(window)[1] << ", " << look.Place(window)[2]
                << " x " << look.Place(window)[3];
            std::vector<std::string> shown = DesktopShown(monitors);
            EXPECT_TRUE(shown.empty()) << "the desktop shows at " << shown[0];
            Pause(1500);
            EXPECT_TRUE(Covers(window, monitors)) << "the window stays";
            shown = DesktopShown(monitors);
            EXPECT_TRUE(shown.empty()) << "the desktop shows at " << shown[0];
        }
    EXPECT_TRUE(solvane.Running());
    EXPECT_FALSE(x.CanGrabKeyboard()) << "the key lock";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, MonitorsUnderAWindowManager,
    ::testing::Values(
        // A smaller monitor beside a larger one, not half its height: openbox keeps the left edge of a
        // window that grows to the left on the monitor it was on.
        LayoutCase{
            "AddedOnTheLeft", {{"NyRight", {8, 0, 16, 16}, true}}, {"NyLeft", {0, 0, 8, 7}, false}, true, 0},
        LayoutCase{
            "AddedOnTheRight", {{"NyLeft", {0, 0, 8, 16}, true}}, {"NyRight", {8, 0, 16, 7}, false}, true, 0},
        LayoutCase{"RemovedOnTheLeft",
                   {{"NyLeft", {0, 0, 8, 7}, false}, {"NyRight", {8, 0, 16, 16}, true}},
                   {"NyLeft", {0, 0, 8, 7}, false},
                   false,
                   0},
        LayoutCase{"MadeSmaller", {}, {}, false, 12}),
    [](const auto &info) { return std::string(info.param.name); });

// Runs the step on a thread of its own: true when it ended within `ms`. Otherwise the program is killed,
// which ends whatever it held on the X server, so that the step can end too; false.
bool EndsWithin(testsupport::ProgramRun &program, int ms, const std::function<void()> &step) {
    std::future<void> done = std::async(std::launch::async, step);
    if (done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready)
        return true;
    program.Signal(SIGKILL);
    done.wait();
    return false;
}

// A request of another program answered: a round trip on a connection of its own.
void OtherProgramsRoundTrip() {
    XClient other;
    if (other.Ok())
        other.Sync();
}

// The lock on, the options dialog open on the image folders page, whose first control is a drop-down
// list, and the keyboard on that list.
class ListOfTheOptions : public UnderAWindowManager {
  protected:
    // Tindrel started with the environment changes given.
    void Start(const EnvChanges &env) {
        ASSERT_TRUE(x.Ok());
        ASSERT_TRUE(manager.Ready()) << "openbox";
        Settings(
            "Tindrel",
            "acCheckGroupBoxKiosLocks.Checked=True\r\nacCheckBoxKioskBlockStartMenuKeys.Checked=True\r\n");
        tindrel.emplace(box, "Tindrel", std::vector<std::string>{}, env);
        ASSERT_TRUE(WaitUntil([&] { return Client("Tindrel powered by halvarn.example") != 0; }));
        ASSERT_TRUE(WaitUntil([&] { return !x.CanGrabKeyboard(); })) << "the key lock";
        x.Chord({kControl, kAlt, 'o'});
        ASSERT_TRUE(WaitUntil([&] {
            const xcb_window_t dialog = Client("Options and Preferences");
            return dialog != 0 && x.InputFocus() == dialog;
        }));
        Pause(300);
        none = look.PopUps();
        x.Type("image d");
        x.Chord({kTab});
    }
    void OpenTheList() {
        Pause(300);
        x.Chord({kSpace});
        ASSERT_TRUE(WaitUntil([&] { return look.PopUps().size() > none.size() || !tindrel->Running(); }));
        ASSERT_GT(look.PopUps().size(), none.size()) << "the list is open";
        Pause(300);
    }

    WindowManager manager{box, x};
    std::optional<Program> tindrel;
    XLook look;
    std::vector<xcb_window_t> none; // the pop-ups before the list's
};

// A chord typed into the options dialog.
struct ChordCase {
    const char *name;
    std::vector<uint32_t> keys;
};

void PrintTo(const ChordCase &c, std::ostream *os) {
    *os << c.name;
}

// The chord closes the list.
class StoppedAsAListCloses : public ListOfTheOptions, public ::testing::WithParamInterface<ChordCase> {};

// A program stopped (SIGSTOP, a debugger) or stalled (a slow handler, a disk that hangs) as a list of
// the options dialog closes under the key lock holds up no other program: their requests are answered
// while it stays stopped. Stopped at several moments right after the key; and, through a library
// preloaded here, at the very moment it takes the X server for itself, should it ever do so.
TEST_P(StoppedAsAListCloses, OtherProgramsAreAnswered) {
    ASSERT_NO_FATAL_FAILURE(
        Start({{"LD_PRELOAD", NY_STOP_WHEN_SERVER_HELD},
               // The checked build's runtime would refuse a library loaded before it.
               {"ASAN_OPTIONS", std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
                                    ":verify_asan_link_order=0"}}));
    XClient keys(0); // the chord is sent and the program stopped with no pause between
    for (const int stopAfterMs : {0, 2, 5, 10, 20}) {
        ASSERT_NO_FATAL_FAILURE(OpenTheList());
        EXPECT_TRUE(EndsWithin(*tindrel, testsupport::Patience(5000),
                               [&] {
                                   keys.Chord(GetParam().keys);
                                   std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
                                   tindrel->Signal(SIGSTOP);
                                   OtherProgramsRoundTrip();
                               }))
            << "another program waited on the program stopped " << stopAfterMs << " ms after the key";
        tindrel->Signal(SIGCONT);
        ASSERT_TRUE(EndsWithin(*tindrel, testsupport::Patience(10000), [&] {
            WaitUntil([&] { return look.PopUps() == none; });
            OtherProgramsRoundTrip();
        })) << "another program waited on the program as the list closed";
        ASSERT_TRUE(tindrel->Running());
        ASSERT_TRUE(look.PopUps() == none) << "the list closed";
        EXPECT_TRUE(WaitUntil([&] { return !x.CanGrabKeyboard(); })) << "the key lock is back";
    }
    x.Chord({kControl, kAlt, kEscape});
    EXPECT_EQ(tindrel->WaitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Closes, StoppedAsAListCloses,
                         ::testing::Values(ChordCase{"ByEscape", {kEscape}},
                                           ChordCase{"ByPicking", {kDown, kReturn}}),
                         [](const auto &info) { return std::string(info.param.name); });

class TwoKeysInTheOptions : public ListOfTheOptions, public ::testing::WithParamInterface<ChordCase> {};

// Only Ctrl+Alt+Esc ends the program from the options dialog: two of its three keys, which a child
// finds easily, do nothing. The list opening after them shows the program and the dialog took them.
TEST_P(TwoKeysInTheOptions, DoNotEndTheProgram) {
    ASSERT_NO_FATAL_FAILURE(Start({}));
    x.Chord(GetParam().keys);
    ASSERT_NO_FATAL_FAILURE(OpenTheList());
    EXPECT_TRUE(tindrel->Running());
    EXPECT_NE(Client("Options and Preferences"), 0u) << "the dialog stays";
    x.Chord({kEscape});
    ASSERT_TRUE(WaitUntil([&] { return look.PopUps() == none; }));
    x.Chord({kControl, kAlt, kEscape});
    EXPECT_EQ(tindrel->WaitExit(), 0);
}

constexpr uint32_t kDelete = 0xffff;

INSTANTIATE_TEST_SUITE_P(Chords, TwoKeysInTheOptions,
                         ::testing::Values(ChordCase{"CtrlEscape", {kControl, kEscape}},
                                           ChordCase{"AltEscape", {kAlt, kEscape}},
                                           ChordCase{"CtrlDelete", {kControl, kDelete}}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
