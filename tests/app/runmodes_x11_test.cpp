// The real programs on an X server (run under Xvfb): the kiosk locks against a second X client, a
// dock window hidden and shown again, every way out leaving nothing locked, the preview in a window made
// here and in the screensaver daemon's window, the single-instance hand-over, and the quick-away dialog
// answered with keys typed through the X test extension.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "platform/windowhelpers.h"
#include "tests/support/sandbox.h"

extern char **environ;

namespace {

using testsupport::ReadWholeFile;
using testsupport::SandBoxDir;

// A generous bound against a hang; the behaviour is checked by state, not by time.
constexpr int kPatienceMs = 20000;

bool WaitUntil(const std::function<bool()> &done, int ms = kPatienceMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Another X client: the test's own windows, grabs and typed keys.
class XClient {
  public:
    XClient() : conn_(xcb_connect(nullptr, nullptr)) {
        if (!xcb_connection_has_error(conn_))
            screen_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data;
    }
    ~XClient() { xcb_disconnect(conn_); }
    bool Ok() const { return screen_ != nullptr; }
    xcb_window_t Root() const { return screen_->root; }

    void Sync() { std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr)); }

    xcb_atom_t Atom(const char *name) {
        xcb_intern_atom_reply_t *r = xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return atom;
    }

    xcb_window_t MakeWindow(uint16_t w, uint16_t h, bool dock = false) {
        const xcb_window_t window = xcb_generate_id(conn_);
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, w, h, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
        if (dock) {
            const xcb_atom_t type = Atom("_NET_WM_WINDOW_TYPE_DOCK");
            xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window, Atom("_NET_WM_WINDOW_TYPE"),
                                XCB_ATOM_ATOM, 32, 1, &type);
        }
        xcb_map_window(conn_, window);
        Sync();
        return window;
    }

    // What a window manager does when the user minimises a window: iconic state, then unmapped.
    void Iconify(xcb_window_t window) {
        const uint32_t state[2] = {3, XCB_NONE};
        const xcb_atom_t wmState = Atom("WM_STATE");
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, state);
        xcb_unmap_window(conn_, window);
        Sync();
    }

    void SetWmState(xcb_window_t window, uint32_t value) {
        const uint32_t state[2] = {value, XCB_NONE};
        const xcb_atom_t wmState = Atom("WM_STATE");
        xcb_change_property(conn_, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, state);
        Sync();
    }

    xcb_window_t MakeChild(xcb_window_t parent) {
        const xcb_window_t window = xcb_generate_id(conn_);
        xcb_create_window(conn_, XCB_COPY_FROM_PARENT, window, parent, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
        xcb_map_window(conn_, window);
        Sync();
        return window;
    }

    void Focus(xcb_window_t window) {
        xcb_set_input_focus(conn_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        Sync();
    }

    void Unmap(xcb_window_t window) {
        xcb_unmap_window(conn_, window);
        Sync();
    }

    void Destroy(xcb_window_t window) {
        xcb_destroy_window(conn_, window);
        Sync();
    }

    bool IsMapped(xcb_window_t window) {
        xcb_get_window_attributes_reply_t *r =
            xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window), nullptr);
        const bool mapped = r && r->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(r);
        return mapped;
    }

    std::vector<xcb_window_t> Children(xcb_window_t window) {
        std::vector<xcb_window_t> out;
        if (xcb_query_tree_reply_t *t = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, window), nullptr)) {
            const xcb_window_t *c = xcb_query_tree_children(t);
            out.assign(c, c + xcb_query_tree_children_length(t));
            std::free(t);
        }
        return out;
    }

    std::pair<int, int> Size(xcb_window_t window) {
        xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr);
        const std::pair<int, int> size =
            g ? std::make_pair(int(g->width), int(g->height)) : std::make_pair(0, 0);
        std::free(g);
        return size;
    }

    // A mapped child of the window with its size (our program's window once it is there).
    bool HasMappedChildOfSize(xcb_window_t parent, int w, int h) {
        for (const xcb_window_t child : Children(parent))
            if (IsMapped(child) && Size(child) == std::make_pair(w, h))
                return true;
        return false;
    }

    std::string Title(xcb_window_t window) {
        const xcb_atom_t name = Atom("_NET_WM_NAME");
        xcb_get_property_reply_t *r = xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        std::string title;
        if (r)
            title.assign(static_cast<const char *>(xcb_get_property_value(r)),
                         xcb_get_property_value_length(r));
        std::free(r);
        return title;
    }

    bool MappedWindowTitled(const std::string &title) {
        for (const xcb_window_t child : Children(Root()))
            if (IsMapped(child) && Title(child) == title)
                return true;
        return false;
    }

    bool HoldKeyboard() {
        xcb_grab_keyboard_reply_t *r = xcb_grab_keyboard_reply(
            conn_,
            xcb_grab_keyboard(conn_, 0, Root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(r);
        return ok;
    }
    void ReleaseKeyboard() {
        xcb_ungrab_keyboard(conn_, XCB_CURRENT_TIME);
        Sync();
    }
    // True when this client could take the keyboard (it lets it go at once).
    bool CanGrabKeyboard() {
        const bool ok = HoldKeyboard();
        if (ok)
            ReleaseKeyboard();
        return ok;
    }

    // True when this client could take the pointer (it lets it go at once).
    bool CanGrabPointer() {
        xcb_grab_pointer_reply_t *r = xcb_grab_pointer_reply(
            conn_,
            xcb_grab_pointer(conn_, 0, Root(), 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                             XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        const bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(r);
        if (ok) {
            xcb_ungrab_pointer(conn_, XCB_CURRENT_TIME);
            Sync();
        }
        return ok;
    }

    // Presses the keys in order and releases them in reverse, as a user does a chord.
    void Chord(const std::vector<uint32_t> &keysyms) {
        std::vector<xcb_keycode_t> codes;
        for (const uint32_t sym : keysyms)
            codes.push_back(Keycode(sym));
        for (const xcb_keycode_t code : codes)
            xcb_test_fake_input(conn_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            xcb_test_fake_input(conn_, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Sync();
        Pause(50);
    }

    // Lower-case letters, digits and blanks: no Shift is pressed.
    void Type(const std::string &text) {
        for (const char c : text)
            Chord({uint32_t(static_cast<unsigned char>(c))});
    }

  private:
    xcb_keycode_t Keycode(uint32_t keysym) {
        const xcb_setup_t *setup = xcb_get_setup(conn_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
            conn_, xcb_get_keyboard_mapping(conn_, setup->min_keycode, uint8_t(count)), nullptr);
        xcb_keycode_t code = 0;
        if (map) {
            const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int i = 0; i < count && !code; ++i)
                for (int j = 0; j < map->keysyms_per_keycode; ++j)
                    if (syms[i * map->keysyms_per_keycode + j] == keysym) {
                        code = xcb_keycode_t(setup->min_keycode + i);
                        break;
                    }
            std::free(map);
        }
        EXPECT_NE(code, 0) << "no key for keysym " << keysym;
        return code;
    }

    xcb_connection_t *conn_;
    const xcb_screen_t *screen_ = nullptr;
};

constexpr uint32_t kControl = 0xffe3, kAlt = 0xffe9, kEscape = 0xff1b, kReturn = 0xff0d;

// One run of a real program in the sandbox's home and runtime folders.
class Program {
  public:
    Program(const SandBoxDir &box, const std::string &name, const std::vector<std::string> &args,
            std::map<std::string, std::optional<std::string>> env = {}) {
        env["HOME"] = box / "home";
        env["XDG_CONFIG_HOME"] = box / "home/.config";
        env["XDG_DATA_HOME"] = box / "home/.local/share";
        env["XDG_CONFIG_DIRS"] = box / "etc";
        env["XDG_RUNTIME_DIR"] = box / "run";
        env["TMPDIR"] = box / "tmp";
        env["SDL_AUDIODRIVER"] = "dummy";
        env["QT_QPA_PLATFORM"] = "xcb";
        if (!env.count("XSCREENSAVER_WINDOW"))
            env["XSCREENSAVER_WINDOW"] = std::nullopt;
        std::vector<std::string> vars;
        for (char **e = environ; *e; ++e) {
            const std::string var = *e;
            if (!env.count(var.substr(0, var.find('='))))
                vars.push_back(var);
        }
        for (const auto &[key, value] : env)
            if (value)
                vars.push_back(key + "=" + *value);
        std::vector<std::string> argv = {std::string(NY_PROGRAMS_DIR) + "/" + name};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char *> cargv, cenv;
        for (std::string &a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        for (std::string &v : vars)
            cenv.push_back(v.data());
        cenv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Started from a folder that is not the program's.
        posix_spawn_file_actions_addchdir_np(&actions, (box / "tmp").c_str());
        EXPECT_EQ(posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), cenv.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() {
        if (Running()) {
            kill(pid_, SIGKILL);
            WaitExit();
        }
    }

    bool Running() {
        if (exited_)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return !exited_;
    }
    // The exit code, or -1 when the program is still running after the patience.
    int WaitExit(int ms = kPatienceMs) {
        WaitUntil([this] { return !Running(); }, ms);
        return exited_ ? code_ : -1;
    }
    void Signal(int signal) { kill(pid_, signal); }

  private:
    pid_t pid_ = 0;
    bool exited_ = false;
    int code_ = -1;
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
    RealProgramTest() {
        box.MakeDir("home/Documents");
        box.MakeDir("etc");
        box.MakeDir("tmp");
        std::filesystem::permissions(box.MakeDir("run"), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    }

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

    SandBoxDir box;
    XClient x;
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
    x.Focus(other);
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
    std::map<std::string, std::optional<std::string>> env;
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
    Settings("Tindrel", "MemoQuickAwayHistory.Lines=\"Back soon\"\r\n");
    Program tindrel(box, "Tindrel", {"/away"});
    ASSERT_TRUE(
        WaitUntil([&] { return x.MappedWindowTitled("Set Quick Away Message before launching Solvane"); }));
    Pause(300);
    x.Type("gone fishing");
    x.Chord({kReturn});
    ASSERT_TRUE(WaitUntil([&] { return FullScreenShown(); }));
    // Ctrl+Alt+Esc closes normally, so the changed history is saved.
    Pause(500);
    x.Chord({kControl, kAlt, kEscape});
    EXPECT_EQ(tindrel.WaitExit(), 0);
    const std::string saved = SettingsText("Tindrel");
    EXPECT_NE(saved.find("gone fishing"), std::string::npos) << saved;
    EXPECT_LT(saved.find("gone fishing"), saved.find("Back soon")) << saved;
}

TEST_F(RealProgramTest, AwayWithTextAsksNothing) {
    ASSERT_TRUE(x.Ok());
    Program tindrel(box, "Tindrel", {"/away", "back at noon"});
    ASSERT_TRUE(WaitUntil([&] { return FullScreenShown(); }));
    EXPECT_FALSE(x.MappedWindowTitled("Set Quick Away Message before launching Solvane"));
    tindrel.Signal(SIGTERM);
    EXPECT_EQ(tindrel.WaitExit(), 0);
}

TEST_F(RealProgramTest, AwayCancelledEndsTheStartWithoutSaving) {
    ASSERT_TRUE(x.Ok());
    Settings("Tindrel", "MemoQuickAwayHistory.Lines=\"Back soon\"\r\n");
    Program tindrel(box, "Tindrel", {"/away"});
    ASSERT_TRUE(
        WaitUntil([&] { return x.MappedWindowTitled("Set Quick Away Message before launching Solvane"); }));
    Pause(300);
    x.Type("never");
    x.Chord({kEscape});
    EXPECT_EQ(tindrel.WaitExit(), 0);
    EXPECT_FALSE(FullScreenShown());
    EXPECT_EQ(SettingsText("Tindrel").find("never"), std::string::npos);
}

} // namespace
