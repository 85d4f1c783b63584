// The options dialog of the real programs on an X server (run under Xvfb), driven by keys typed through
// the X test extension as a parent would type them: Ctrl+Alt+O over the full-screen window, a changed
// split count accepted and kept on disk and after a restart, Cancel, and the configuration-only start
// that shows nothing but the dialog and ends with it.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include "tests/support/sandbox.h"

extern char **environ;

namespace {

using testsupport::ReadWholeFile;
using testsupport::SandBoxDir;

constexpr int kPatienceMs = 30000; // against a hang; the checks are on state, not on time
constexpr const char *kDialogTitle = "Options and Preferences";
constexpr const char *kMainTitle = "Tindrel powered by halvarn.example";

bool WaitUntil(const std::function<bool()> &done, int ms = kPatienceMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The test's own X client: windows by title, stacking, focus, typed keys.
class Keyboard {
  public:
    Keyboard() : conn_(xcb_connect(nullptr, nullptr)) {
        if (!xcb_connection_has_error(conn_))
            root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
    }
    ~Keyboard() { xcb_disconnect(conn_); }
    bool Ok() const { return root_ != 0; }

    // The mapped top-level window with this title, or 0; its place in the stacking order (bottom first).
    xcb_window_t Window(const std::string &title, int *stackIndex = nullptr) {
        std::vector<xcb_window_t> children;
        if (xcb_query_tree_reply_t *t = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr)) {
            const xcb_window_t *c = xcb_query_tree_children(t);
            children.assign(c, c + xcb_query_tree_children_length(t));
            std::free(t);
        }
        for (size_t i = 0; i < children.size(); ++i)
            if (Mapped(children[i]) && Title(children[i]) == title) {
                if (stackIndex)
                    *stackIndex = int(i);
                return children[i];
            }
        return 0;
    }

    // True when this client could take the pointer: nobody holds it (the program holds it while its
    // cursor is hidden over the full screen). Let go at once.
    bool CanGrabPointer() {
        xcb_grab_pointer_reply_t *r = xcb_grab_pointer_reply(
            conn_,
            xcb_grab_pointer(conn_, 0, root_, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                             XCB_CURRENT_TIME),
            nullptr);
        const bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(r);
        if (ok)
            xcb_ungrab_pointer(conn_, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
        return ok;
    }

    xcb_window_t Focus() {
        xcb_get_input_focus_reply_t *r = xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr);
        const xcb_window_t focus = r ? r->focus : 0;
        std::free(r);
        return focus;
    }

    // Presses the keys in order and lets them go in reverse, as a user does a chord.
    void Chord(const std::vector<uint32_t> &keysyms) {
        std::vector<xcb_keycode_t> codes;
        for (const uint32_t sym : keysyms)
            codes.push_back(Keycode(sym));
        for (const xcb_keycode_t code : codes)
            xcb_test_fake_input(conn_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        for (auto it = codes.rbegin(); it != codes.rend(); ++it)
            xcb_test_fake_input(conn_, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(conn_, xcb_get_input_focus(conn_), nullptr));
        // Keys come at a typing pace, so that a busy program takes them as a user's.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    void Type(const std::string &text) {
        for (const char c : text)
            Chord({uint32_t(static_cast<unsigned char>(c))});
    }
    void Repeat(const std::vector<uint32_t> &keysyms, int times) {
        for (int i = 0; i < times; ++i)
            Chord(keysyms);
    }

  private:
    bool Mapped(xcb_window_t window) {
        xcb_get_window_attributes_reply_t *r =
            xcb_get_window_attributes_reply(conn_, xcb_get_window_attributes(conn_, window), nullptr);
        const bool mapped = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(r);
        return mapped;
    }
    std::string Title(xcb_window_t window) {
        xcb_get_property_reply_t *r = xcb_get_property_reply(
            conn_, xcb_get_property(conn_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        std::string title;
        if (r)
            title.assign(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        return title;
    }
    xcb_keycode_t Keycode(uint32_t keysym) {
        const xcb_setup_t *setup = xcb_get_setup(conn_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *map = xcb_get_keyboard_mapping_reply(
            conn_, xcb_get_keyboard_mapping(conn_, setup->min_keycode, uint8_t(count)), nullptr);
        xcb_keycode_t code = 0;
        if (map) {
            const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map);
            for (int i = 0; i < count && !code; ++i)
                for (int j = 0; j < map->keysyms_per_keycode && !code; ++j)
                    if (syms[i * map->keysyms_per_keycode + j] == keysym)
                        code = xcb_keycode_t(setup->min_keycode + i);
            std::free(map);
        }
        EXPECT_NE(code, 0) << "no key for keysym " << keysym;
        return code;
    }

    xcb_connection_t *conn_;
    xcb_window_t root_ = 0;
};

constexpr uint32_t kControl = 0xffe3, kAlt = 0xffe9, kShift = 0xffe1, kTab = 0xff09, kEscape = 0xff1b,
                   kSpace = 0x20;

// One run of the real Tindrel with the sandbox as its home.
class Tindrel {
  public:
    Tindrel(const SandBoxDir &box, std::vector<std::string> args) {
        std::vector<std::string> vars = {"HOME=" + box / "home",
                                         "XDG_CONFIG_HOME=" + box / "home/.config",
                                         "XDG_DATA_HOME=" + box / "home/.local/share",
                                         "XDG_CONFIG_DIRS=" + box / "etc",
                                         "XDG_RUNTIME_DIR=" + box / "run",
                                         "TMPDIR=" + box / "tmp",
                                         "SDL_AUDIODRIVER=dummy",
                                         "QT_QPA_PLATFORM=xcb"};
        for (char **e = environ; *e; ++e) {
            const std::string var = *e;
            const std::string name = var.substr(0, var.find('='));
            if (name == "DISPLAY" || name == "PATH" || name == "XAUTHORITY" || name == "LANG")
                vars.push_back(var);
        }
        args.insert(args.begin(), NY_TINDREL_PROGRAM);
        std::vector<char *> argv, envp;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string &v : vars)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    }
    ~Tindrel() {
        if (Running()) {
            kill(pid_, SIGKILL);
            WaitExit();
        }
    }
    bool Running() {
        int status = 0;
        if (!exited_ && waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return !exited_;
    }
    int WaitExit(int ms = kPatienceMs) {
        WaitUntil([this] { return !Running(); }, ms);
        return exited_ ? code_ : -1;
    }

  private:
    pid_t pid_ = 0;
    bool exited_ = false;
    int code_ = -1;
};

class OptionsOfTheRealProgram : public ::testing::Test {
  protected:
    OptionsOfTheRealProgram() {
        box.MakeDir("home/Documents");
        box.MakeDir("etc");
        box.MakeDir("tmp");
        box.MakeDir("run");
        std::system(("chmod 700 '" + box / "run" + "'").c_str());
    }
    std::string SettingsFile() const { return box / "home/Documents/Halvarn/Tindrel/Tindrel.ini"; }
    std::string Settings() const { return ReadWholeFile(SettingsFile()); }

    // In the dialog as it opens (the page tree has the keyboard): the monitor page, the row count, and
    // back over the dialog's last buttons to Accept.
    void SetSplitRowsAndAccept(const std::string &rows) {
        WaitForTheDialog();
        keys.Type("mon");
        keys.Repeat({kShift, kTab}, 12); // back over the page's controls to "Split Monitors (Row Count):"
        keys.Chord({kControl, 'a'});
        keys.Type(rows);
        keys.Repeat({kShift, kTab}, 7); // the split group, the page, the tree, Help, Apply, Cancel, Accept
        keys.Chord({kSpace});
    }

    // Mapped, holding the keyboard, and a moment to take in its focus as a user's eyes would.
    void WaitForTheDialog() {
        ASSERT_TRUE(WaitUntil([&] { return keys.Focus() != 0 && keys.Focus() == keys.Window(kDialogTitle); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    SandBoxDir box;
    Keyboard keys;
};

TEST_F(OptionsOfTheRealProgram, CtrlAltOOverTheFullScreenWindowAcceptKeepsTheValue) {
    ASSERT_TRUE(keys.Ok());
    {
        Tindrel program(box, {});
        int mainIndex = -1;
        ASSERT_TRUE(WaitUntil([&] { return keys.Window(kMainTitle, &mainIndex) != 0; }));
        ASSERT_TRUE(WaitUntil([&] { return !keys.CanGrabPointer(); })) << "the cursor is hidden";
        // The first-use save has written the defaults.
        ASSERT_TRUE(WaitUntil([&] { return Settings().find("NumberEditSplitRows.Value=2") != std::string::npos; }));

        keys.Chord({kControl, kAlt, 'o'});
        int dialogIndex = -1;
        ASSERT_TRUE(WaitUntil([&] { return keys.Window(kDialogTitle, &dialogIndex) != 0; }));
        keys.Window(kMainTitle, &mainIndex);
        EXPECT_GT(dialogIndex, mainIndex) << "the dialog is above the stay-on-top window";
        // Above it for good: the housekeeping raises the stay-on-top windows every second.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        keys.Window(kDialogTitle, &dialogIndex);
        keys.Window(kMainTitle, &mainIndex);
        EXPECT_GT(dialogIndex, mainIndex);
        ASSERT_TRUE(WaitUntil([&] { return keys.Focus() == keys.Window(kDialogTitle); }))
            << "the dialog has the keyboard";
        EXPECT_TRUE(keys.CanGrabPointer()) << "the cursor is shown over the dialog";

        SetSplitRowsAndAccept("3");
        ASSERT_TRUE(WaitUntil([&] { return keys.Window(kDialogTitle) == 0; }));
        EXPECT_NE(Settings().find("NumberEditSplitRows.Value=3\r\n"), std::string::npos) << Settings();
        EXPECT_NE(keys.Window(kMainTitle), 0u) << "the full-screen window is back";
        EXPECT_TRUE(WaitUntil([&] { return !keys.CanGrabPointer(); })) << "the cursor is hidden again";
        EXPECT_TRUE(program.Running());

        // Cancel after an edit leaves the accepted value.
        keys.Chord({kControl, kAlt, 'o'});
        ASSERT_TRUE(WaitUntil([&] { return keys.Window(kDialogTitle) != 0; }));
        WaitForTheDialog();
        keys.Type("mon");
        keys.Repeat({kShift, kTab}, 12);
        keys.Chord({kControl, 'a'});
        keys.Type("7");
        keys.Chord({kEscape});
        ASSERT_TRUE(WaitUntil([&] { return keys.Window(kDialogTitle) == 0; }));

        keys.Chord({kControl, kAlt, kEscape});
        EXPECT_EQ(program.WaitExit(), 0);
    }
    EXPECT_NE(Settings().find("NumberEditSplitRows.Value=3\r\n"), std::string::npos)
        << "the cancelled 7 is not saved at the exit";

    // A restart reads it: Accept saves every value the dialog holds, changed or not.
    Tindrel again(box, {"/c"});
    WaitForTheDialog();
    keys.Repeat({kShift, kTab}, 4); // from the tree back over Help, Apply and Cancel to Accept
    keys.Chord({kSpace});
    EXPECT_EQ(again.WaitExit(), 0);
    EXPECT_NE(Settings().find("NumberEditSplitRows.Value=3\r\n"), std::string::npos);
}

TEST_F(OptionsOfTheRealProgram, ConfigurationOnlyShowsOnlyTheDialogAndEndsWithIt) {
    ASSERT_TRUE(keys.Ok());
    {
        Tindrel program(box, {"/c"});
        WaitForTheDialog();
        EXPECT_EQ(keys.Window(kMainTitle), 0u) << "no main window at all";
        SetSplitRowsAndAccept("4");
        EXPECT_EQ(program.WaitExit(), 0) << "the program ends with its dialog";
        EXPECT_NE(Settings().find("NumberEditSplitRows.Value=4\r\n"), std::string::npos) << Settings();
    }
    {
        // Escape is Cancel: nothing is saved and the program ends as well.
        Tindrel program(box, {"/c"});
        WaitForTheDialog();
        EXPECT_EQ(keys.Window(kMainTitle), 0u);
        keys.Type("mon");
        keys.Repeat({kShift, kTab}, 12);
        keys.Chord({kControl, 'a'});
        keys.Type("9");
        keys.Chord({kEscape});
        EXPECT_EQ(program.WaitExit(), 0);
        EXPECT_NE(Settings().find("NumberEditSplitRows.Value=4\r\n"), std::string::npos);
    }
}

} // namespace
