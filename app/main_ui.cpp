// Keys, mouse and timers; see main_ui.h for the why.
#include "app/main_ui.h"

#include <cstdlib>

#include "scene/main_show.h"

namespace {

constexpr int kHousekeepingMs = 1000;
// An interval this long or longer means the first tick has passed: the wake-up exits may be armed.
constexpr int kArmingIntervalMs = 800;
// The same second counted on the clock, for the time the tick is skipped.
constexpr int64_t kArmingDelayMs = 1000;
constexpr int kAdvanceMs = 5;
constexpr int kAdvanceRetryMs = 100;
constexpr int kWatchMs = 250;
// A slower drift of the mouse between two housekeeping ticks does not wake the screen.
constexpr long long kMouseWakeDistance = 10;

} // namespace

TMainInput::TMainInput(NyLifecycle &life, const NyRunMode &mode, const NySceneState &scene,
                       NyTimer &timerStuff, NyTimer &timerScreenAdvance, NyTimer &timerWatch,
                       NyInputHost &host, const NyOptionReader &options)
    : life_(life), mode_(mode), scene_(scene), timerStuff_(timerStuff),
      timerScreenAdvance_(timerScreenAdvance), timerWatch_(timerWatch), host_(host), options_(options) {}

void TMainInput::FormKeyDown(int &key, NyShiftState shift) {
    const bool ctrlAlt = shift.ctrl && shift.alt;
    // Ctrl+Alt+Escape ends the program whatever the options and the mode say.
    if (ctrlAlt && (key == nykey::Delete || key == nykey::Escape))
        host_.RequestExit();
    // An embedded preview swallows every key.
    if (mode_.previewmode && mode_.previewparent != 0) {
        key = nykey::None;
        return;
    }
    const bool optionKeys = options_.Checked(nyoption::CheckBoxRespondToOptionKeys);
    if (optionKeys && key == nykey::Space) {
        AdvanceNow();
    } else if ((optionKeys || ctrlAlt) && key == nykey::O) {
        host_.ShowOptions(true);
    } else if (key == nykey::Escape) {
        if (ctrlAlt || options_.Checked(nyoption::CheckBoxExitOnEscape))
            host_.RequestExit();
    } else if (optionKeys && key == nykey::M) {
        host_.RequestMonitorRebuild();
    } else if (options_.Checked(nyoption::CheckBoxSpeechModeLetterKeyImages) && key >= nykey::A &&
               key <= nykey::Z) {
        host_.HandleSpeechKeyPress(key);
    } else if (mode_.IsRunningAsScreensaver() && WakeupArmed() &&
               options_.Checked(nyoption::acCheckBoxWakupOnKey)) {
        host_.RequestExit();
    }
    key = nykey::None;
}

bool TMainInput::WakeupArmed() const {
    if (!life_.wakeuparmed && host_.TickCount() - armingstart_ >= kArmingDelayMs)
        life_.wakeuparmed = true;
    return life_.wakeuparmed;
}

bool TMainInput::WakeupExitApplies(NyOptionName option) const {
    return mode_.IsRunningAsScreensaver() && WakeupArmed() && !host_.IsOptionsShown() &&
           options_.Checked(option) && host_.IsMainFormVisible();
}

void TMainInput::FormMouseDown() {
    if (WakeupExitApplies(nyoption::acCheckBoxWakeupOnMouse))
        host_.RequestExit();
}

void TMainInput::FormMouseMove() {
    if (!WakeupExitApplies(nyoption::acCheckBoxWakeupOnMouse))
        return;
    const NyPoint p = host_.CursorPos();
    const long long distance = std::llabs((long long)p.x - life_.lastcursorpos.x) +
                               std::llabs((long long)p.y - life_.lastcursorpos.y);
    if (distance > kMouseWakeDistance)
        host_.RequestExit();
}

void TMainInput::TimerStuffTimer() {
    // A screen being built owns the cells; this tick is skipped.
    if (scene_.scenebuilding)
        return;
    if (host_.IsStayOnTop())
        host_.RestoreTopMostWindows();
    if (!mode_.windowed && !mode_.previewmode) {
        if (host_.ForegroundIsOwnWindow()) {
            life_.hadforeground = true;
            if (!host_.IsOptionsShown())
                host_.ClearActiveControl();
        } else if (life_.wakeuparmed && life_.hadforeground &&
                   options_.Checked(nyoption::acCheckBoxOnLoseForeground) && mode_.screensaver) {
            if (!host_.IsOptionsShown())
                host_.RequestExit();
        } else {
            host_.RestoreTopMostWindows();
        }
    }
    if (timerStuff_.Interval() >= kArmingIntervalMs)
        life_.wakeuparmed = true;
    timerStuff_.SetInterval(kHousekeepingMs);
    if (life_.rebuildpending)
        host_.PerformPendingRebuild();
    if (life_.wakeuparmed)
        RememberCursorPos();
}

void TMainInput::TimerScreenAdvanceTimer() {
    if (scene_.scenebuilding || host_.IsOptionsShown()) {
        if (timerScreenAdvance_.Interval() < kAdvanceRetryMs)
            timerScreenAdvance_.SetInterval(kAdvanceRetryMs);
        return;
    }
    timerScreenAdvance_.SetEnabled(false);
    if (!life_.exitrequested && !life_.rebuildpending)
        host_.ShowNextScreen();
}

void TMainInput::AdvanceNow() {
    timerScreenAdvance_.SetInterval(kAdvanceMs);
    timerScreenAdvance_.SetEnabled(true);
}

void TMainInput::RememberCursorPos() {
    life_.lastcursorpos = host_.CursorPos();
}

void TMainInput::ResetWakeupArming() {
    timerStuff_.SetEnabled(false);
    timerStuff_.SetEnabled(true);
    life_.wakeuparmed = false;
    armingstart_ = host_.TickCount();
    RememberCursorPos();
}

void TMainInput::EnableParentWatch() {
    timerWatch_.SetInterval(kWatchMs);
    timerWatch_.SetEnabled(true);
}

void TMainInput::CheckParentWindowGone(bool ignore) {
    if (!life_.wakeuparmed || ignore || mode_.watchedwindow == 0)
        return;
    if (host_.IsWindowVisible(mode_.watchedwindow))
        return;
    life_.startfailed = true;
    host_.RequestExit();
}
