#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_ui.h"
#include "app/mainformunit.h"
#include "scene/main_show.h"
#include "tests/app/app_fakes.h"

namespace {

using apptest::FakeInputHost;
using apptest::FakeOptions;
using apptest::FakeTimer;

// The key and timer role over fakes of everything it touches.
struct InputRig {
    NyLifecycle life;
    NyRunMode mode;
    NySceneState scene;
    FakeTimer stuff, advance, watch;
    FakeInputHost host;
    FakeOptions options;
    TMainInput input{life, mode, scene, stuff, advance, watch, host, options};
    InputRig() { host.life = &life; }
};

// ---------------------------------------------------------------------------------------------------------
// Keys

enum class Mode { Full, EmbeddedPreview, Screensaver };

struct KeyCase {
    const char *name;
    Mode mode;
    bool armed;
    std::vector<std::pair<NyOptionName, bool>> options;
    int key;
    NyShiftState shift;
    std::vector<std::string> calls;
    bool advance; // the screen-advance timer was asked for
};

void PrintTo(const KeyCase &c, std::ostream *os) {
    *os << c.name;
}

class Keys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(Keys, FormKeyDown) {
    const KeyCase &c = GetParam();
    InputRig rig;
    rig.mode.previewmode = c.mode == Mode::EmbeddedPreview;
    rig.mode.previewparent = c.mode == Mode::EmbeddedPreview ? 77 : 0;
    rig.mode.screensaver = c.mode == Mode::Screensaver;
    rig.life.wakeuparmed = c.armed;
    for (const auto &[name, value] : c.options)
        rig.options.numbers[name] = value;

    int key = c.key;
    rig.input.FormKeyDown(key, c.shift);
    EXPECT_EQ(key, 0) << "keys are never passed on";
    EXPECT_EQ(rig.host.calls, c.calls);
    EXPECT_EQ(rig.advance.enabled, c.advance);
    if (c.advance) {
        EXPECT_EQ(rig.advance.interval, 5);
    }
}

const NyShiftState kNone{};
const NyShiftState kCtrlAlt{false, true, true};
const NyShiftState kCtrl{false, true, false};

INSTANTIATE_TEST_SUITE_P(
    Table, Keys,
    ::testing::Values(
        // Ctrl+Alt+Escape asks twice (as the combination and as Escape); the form closes once.
        KeyCase{"CtrlAltEscape",
                Mode::Full,
                false,
                {{nyoption::CheckBoxExitOnEscape, false}},
                nykey::Escape,
                kCtrlAlt,
                {"exit", "exit"},
                false},
        KeyCase{"CtrlAltDelete", Mode::Full, false, {}, nykey::Delete, kCtrlAlt, {"exit"}, false},
        KeyCase{"EscapeWithOption",
                Mode::Full,
                false,
                {{nyoption::CheckBoxExitOnEscape, true}},
                nykey::Escape,
                kNone,
                {"exit"},
                false},
        KeyCase{"EscapeWithoutOption",
                Mode::Full,
                false,
                {{nyoption::CheckBoxExitOnEscape, false}},
                nykey::Escape,
                kNone,
                {},
                false},
        KeyCase{"CtrlEscapeIsPlainEscape",
                Mode::Full,
                false,
                {{nyoption::CheckBoxExitOnEscape, false}},
                nykey::Escape,
                kCtrl,
                {},
                false},
        KeyCase{"CtrlAltOWithoutOptionKeys",
                Mode::Full,
                false,
                {{nyoption::CheckBoxRespondToOptionKeys, false}},
                nykey::O,
                kCtrlAlt,
                {"options modal"},
                false},
        KeyCase{"OWithOptionKeys",
                Mode::Full,
                false,
                {{nyoption::CheckBoxRespondToOptionKeys, true}},
                nykey::O,
                kNone,
                {"options modal"},
                false},
        // Without the option keys O is a letter like any other.
        KeyCase{"OWithoutOptionKeys",
                Mode::Full,
                false,
                {{nyoption::CheckBoxRespondToOptionKeys, false},
                 {nyoption::CheckBoxSpeechModeLetterKeyImages, true}},
                nykey::O,
                kNone,
                {"letter O"},
                false},
        KeyCase{"SpaceAdvances",
                Mode::Full,
                false,
                {{nyoption::CheckBoxRespondToOptionKeys, true}},
                nykey::Space,
                kNone,
                {},
                true},
        KeyCase{"SpaceWithoutOptionKeys",
                Mode::Full,
                false,
                {{nyoption::CheckBoxRespondToOptionKeys, false}},
                nykey::Space,
                kNone,
                {},
                false},
        KeyCase{"MRebuilds",
                Mode::Full,
                false,
                {{nyoption::CheckBoxRespondToOptionKeys, true}},
                nykey::M,
                kNone,
                {"rebuild"},
                false},
        KeyCase{"LetterKey",
                Mode::Full,
                false,
                {{nyoption::CheckBoxSpeechModeLetterKeyImages, true}},
                'K',
                kNone,
                {"letter K"},
                false},
        KeyCase{"LetterKeysOff",
                Mode::Full,
                false,
                {{nyoption::CheckBoxSpeechModeLetterKeyImages, false}},
                'K',
                kNone,
                {},
                false},
        KeyCase{"NumpadIsNoLetter",
                Mode::Full,
                false,
                {{nyoption::CheckBoxSpeechModeLetterKeyImages, true},
                 {nyoption::CheckBoxRespondToOptionKeys, true}},
                nykey::Numpad0 + 1,
                kNone,
                {},
                false},
        KeyCase{"FunctionKeyIsNoLetter",
                Mode::Full,
                false,
                {{nyoption::CheckBoxSpeechModeLetterKeyImages, true},
                 {nyoption::CheckBoxRespondToOptionKeys, true}},
                nykey::F1 + 10,
                kNone,
                {},
                false},
        KeyCase{"PreviewSwallowsCtrlAltO", Mode::EmbeddedPreview, true, {}, nykey::O, kCtrlAlt, {}, false},
        KeyCase{"PreviewStillExitsOnCtrlAltEscape",
                Mode::EmbeddedPreview,
                true,
                {},
                nykey::Escape,
                kCtrlAlt,
                {"exit"},
                false},
        KeyCase{
            "ScreensaverWakesWhenArmed",
            Mode::Screensaver,
            true,
            {{nyoption::CheckBoxSpeechModeLetterKeyImages, false}, {nyoption::acCheckBoxWakupOnKey, true}},
            'X',
            kNone,
            {"exit"},
            false},
        KeyCase{
            "ScreensaverNotYetArmed",
            Mode::Screensaver,
            false,
            {{nyoption::CheckBoxSpeechModeLetterKeyImages, false}, {nyoption::acCheckBoxWakupOnKey, true}},
            'X',
            kNone,
            {},
            false},
        KeyCase{
            "ScreensaverWakeOnKeyOff",
            Mode::Screensaver,
            true,
            {{nyoption::CheckBoxSpeechModeLetterKeyImages, false}, {nyoption::acCheckBoxWakupOnKey, false}},
            'X',
            kNone,
            {},
            false}),
    [](const ::testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });

TEST(QtKeys, MapToVirtualKeys) {
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        int vk;
    };
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, 'A'},
        {Qt::Key_O, Qt::ControlModifier | Qt::AltModifier, nykey::O},
        {Qt::Key_Z, Qt::ShiftModifier, 'Z'},
        {Qt::Key_Space, Qt::NoModifier, nykey::Space},
        {Qt::Key_Escape, Qt::ControlModifier | Qt::AltModifier, nykey::Escape},
        {Qt::Key_Delete, Qt::NoModifier, nykey::Delete},
        {Qt::Key_F11, Qt::NoModifier, nykey::F1 + 10},
        {Qt::Key_3, Qt::KeypadModifier, nykey::Numpad0 + 3},
        {Qt::Key_Plus, Qt::KeypadModifier, nykey::Other},
        {Qt::Key_Enter, Qt::KeypadModifier, nykey::Other},
        {Qt::Key_Return, Qt::NoModifier, nykey::Other},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VirtualKeyFromQt(c.qtKey, c.modifiers), c.vk) << std::hex << c.qtKey;
}

// ---------------------------------------------------------------------------------------------------------
// Timers

TEST(HousekeepingTimer, FirstTickRebuildsSecondTickArms) {
    InputRig rig;
    rig.host.cursor = {5, 6};
    rig.input.ResetWakeupArming(); // as the start-up does, then 10 ms
    rig.stuff.SetInterval(kFirstHousekeepingTickMs);
    rig.stuff.SetEnabled(true);
    rig.life.rebuildpending = true;

    rig.input.TimerStuffTimer();
    EXPECT_FALSE(rig.life.wakeuparmed);
    EXPECT_EQ(rig.stuff.interval, 1000);
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"clear active control", "perform rebuild"}));

    rig.host.calls.clear();
    rig.host.cursor = {50, 60};
    rig.input.TimerStuffTimer();
    EXPECT_TRUE(rig.life.wakeuparmed);
    EXPECT_EQ(rig.life.lastcursorpos, (NyPoint{50, 60}));
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"clear active control"}));
    EXPECT_TRUE(rig.life.hadforeground);

    // Disarmed again until the next tick.
    const int restarts = rig.stuff.restarts;
    rig.input.ResetWakeupArming();
    EXPECT_FALSE(rig.life.wakeuparmed);
    EXPECT_TRUE(rig.stuff.enabled);
    EXPECT_EQ(rig.stuff.restarts, restarts + 1);
}

TEST(HousekeepingTimer, SkipsWhileAScreenIsBuilt) {
    InputRig rig;
    rig.stuff.interval = 1000;
    rig.life.rebuildpending = true;
    rig.scene.scenebuilding = true;
    rig.input.TimerStuffTimer();
    EXPECT_TRUE(rig.host.calls.empty());
    EXPECT_FALSE(rig.life.wakeuparmed);
    EXPECT_TRUE(rig.life.rebuildpending);
}

TEST(HousekeepingTimer, LosingTheForegroundEndsTheScreensaver) {
    struct Case {
        bool screensaver, armed, optionsShown;
        std::vector<std::string> calls;
    };
    const Case cases[] = {{true, true, false, {"exit"}},
                          {true, true, true, {}},
                          {true, false, false, {"top-most"}},
                          {false, true, false, {"top-most"}}};
    for (const Case &c : cases) {
        InputRig rig;
        rig.stuff.interval = 1000;
        rig.mode.screensaver = c.screensaver;
        rig.life.wakeuparmed = c.armed;
        rig.life.hadforeground = true;
        rig.host.foregroundOwn = false;
        rig.host.optionsShown = c.optionsShown;
        rig.options.numbers[nyoption::acCheckBoxOnLoseForeground] = true;
        rig.input.TimerStuffTimer();
        EXPECT_EQ(rig.host.calls, c.calls) << c.screensaver << c.armed << c.optionsShown;
    }
}

TEST(ScreenAdvanceTimer, WaitsWhileBuildingThenShowsOnce) {
    InputRig rig;
    rig.input.AdvanceNow();
    rig.input.AdvanceNow(); // several requests, one screen
    EXPECT_EQ(rig.advance.interval, 5);
    EXPECT_EQ(rig.advance.restarts, 1);

    rig.scene.scenebuilding = true;
    rig.input.TimerScreenAdvanceTimer();
    EXPECT_TRUE(rig.advance.enabled);
    EXPECT_EQ(rig.advance.interval, 100);
    EXPECT_TRUE(rig.host.calls.empty());

    rig.scene.scenebuilding = false;
    rig.host.optionsShown = true;
    rig.input.TimerScreenAdvanceTimer();
    EXPECT_TRUE(rig.advance.enabled);
    EXPECT_TRUE(rig.host.calls.empty());

    rig.host.optionsShown = false;
    rig.input.TimerScreenAdvanceTimer();
    EXPECT_FALSE(rig.advance.enabled);
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"next screen"}));
}

TEST(ScreenAdvanceTimer, NoScreenWhenExitingOrRebuilding) {
    for (int which = 0; which < 2; ++which) {
        InputRig rig;
        rig.life.exitrequested = which == 0;
        rig.life.rebuildpending = which == 1;
        rig.input.AdvanceNow();
        rig.input.TimerScreenAdvanceTimer();
        EXPECT_FALSE(rig.advance.enabled);
        EXPECT_TRUE(rig.host.calls.empty());
    }
}

// ---------------------------------------------------------------------------------------------------------
// Mouse and the watched window

TEST(Mouse, MovementOfElevenPixelsWakesTheScreensaver) {
    struct Case {
        NyPoint to;
        bool exits;
    };
    const Case cases[] = {{{110, 100}, false}, {{111, 100}, true}, {{95, 95}, false}, {{94, 95}, true}};
    for (const Case &c : cases) {
        InputRig rig;
        rig.mode.screensaver = true;
        rig.life.wakeuparmed = true;
        rig.life.lastcursorpos = {100, 100};
        rig.options.numbers[nyoption::acCheckBoxWakeupOnMouse] = true;
        rig.host.cursor = c.to;
        rig.input.FormMouseMove();
        EXPECT_EQ(rig.life.exitrequested, c.exits) << c.to.x << "," << c.to.y;
    }
}

TEST(Mouse, ClickWakesOnlyAnArmedScreensaverWithoutOptions) {
    struct Case {
        bool screensaver, wakeupallowed, armed, optionsShown, visible, exits;
    };
    const Case cases[] = {{true, true, true, false, true, true},   {false, true, true, false, true, false},
                          {true, false, true, false, true, false}, {true, true, false, false, true, false},
                          {true, true, true, true, true, false},   {true, true, true, false, false, false}};
    for (const Case &c : cases) {
        InputRig rig;
        rig.mode.screensaver = c.screensaver;
        rig.mode.wakeupallowed = c.wakeupallowed;
        rig.life.wakeuparmed = c.armed;
        rig.host.optionsShown = c.optionsShown;
        rig.host.visible = c.visible;
        rig.options.numbers[nyoption::acCheckBoxWakeupOnMouse] = true;
        rig.input.FormMouseDown();
        EXPECT_EQ(rig.life.exitrequested, c.exits);
    }
}

// The first screen may be built for half a minute (a meta quote's program) while the housekeeping tick
// is skipped: clicks, moves and keys still wake the screensaver once a second has passed since start-up.
TEST(Wakeup, ArmedBySecondsSinceStartWhileTheFirstScreenIsBuilt) {
    enum class Input { Click, Move, Key };
    struct Case {
        Input input;
        int64_t at; // milliseconds after start-up
        bool exits;
    };
    const Case cases[] = {{Input::Click, 999, false}, {Input::Click, 1000, true}, {Input::Click, 3000, true},
                          {Input::Move, 500, false},  {Input::Move, 3000, true},  {Input::Key, 900, false},
                          {Input::Key, 4500, true}};
    for (const Case &c : cases) {
        InputRig rig;
        rig.mode.screensaver = true;
        rig.options.numbers[nyoption::acCheckBoxWakeupOnMouse] = true;
        rig.options.numbers[nyoption::acCheckBoxWakupOnKey] = true;
        rig.host.now = 7000;
        rig.host.cursor = {100, 100};
        rig.input.ResetWakeupArming(); // start-up
        rig.stuff.SetInterval(kFirstHousekeepingTickMs);
        rig.life.rebuildpending = true;
        rig.input.TimerStuffTimer(); // the first tick starts the first screen...
        rig.scene.scenebuilding = true;
        rig.host.now = 7000 + c.at;
        rig.input.TimerStuffTimer(); // ...and the later ticks are skipped while it is built
        switch (c.input) {
        case Input::Click:
            rig.input.FormMouseDown();
            break;
        case Input::Move:
            rig.host.cursor = {200, 100};
            rig.input.FormMouseMove();
            break;
        case Input::Key: {
            int key = nykey::Other;
            rig.input.FormKeyDown(key, {});
            break;
        }
        }
        EXPECT_EQ(rig.life.exitrequested, c.exits) << static_cast<int>(c.input) << " at " << c.at;
    }
}

TEST(ParentWatch, EndsWithoutSavingOnceTheWindowIsGone) {
    InputRig rig;
    rig.mode.watchedwindow = 4321;
    rig.input.EnableParentWatch();
    EXPECT_TRUE(rig.watch.enabled);
    EXPECT_EQ(rig.watch.interval, 250);

    rig.input.TimerWatchSSCloseTimer(); // not armed yet: the first second is left alone
    EXPECT_TRUE(rig.host.calls.empty());

    rig.life.wakeuparmed = true;
    rig.host.visibleWindows.insert(4321);
    rig.input.TimerWatchSSCloseTimer();
    rig.input.CheckParentWindowGone(true);
    EXPECT_TRUE(rig.host.calls.empty());

    rig.host.visibleWindows.clear();
    rig.input.CheckParentWindowGone(true); // ignored when asked to
    EXPECT_TRUE(rig.host.calls.empty());
    rig.input.TimerWatchSSCloseTimer();
    EXPECT_EQ(rig.host.calls, (std::vector<std::string>{"exit"}));
    EXPECT_TRUE(rig.life.startfailed);
}

} // namespace
