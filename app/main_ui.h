// Keys, mouse and timers of the main form. The program has no loop of its own: Qt's event loop calls
// these handlers on the GUI thread. The housekeeping timer keeps the screen on top, watches the
// foreground, arms the wake-up exits and carries out a pending rebuild of the cells; the one-shot
// screen-advance timer builds the next screen shortly after it was asked for; keys open the options,
// rebuild the cells, show letter words or end the program; in screensaver mode keys, clicks and mouse
// movement end it. Every handler is a plain method, so tests drive them without a clock.
//
// The wake-up exits are armed one second after start-up (or after the options were closed), counted on
// the host's clock, not by the housekeeping tick: that tick is skipped while a screen is built, and the
// first screen may wait half a minute for a meta quote's program while clicks and keys keep arriving.
#pragma once

#include <cstdint>

#include "app/mainstate.h"
#include "foundation/nytimer.h"
#include "options/optionreader.h"

struct NySceneState;

// The first housekeeping tick comes this soon after start-up; later ones once a second.
inline constexpr int kFirstHousekeepingTickMs = 10;

// Virtual-key codes, the codes the key handling works in; mainformunit.cpp maps Qt's keys to them.
namespace nykey {
inline constexpr int None = 0;
inline constexpr int Space = 0x20;
inline constexpr int Escape = 0x1B;
inline constexpr int Delete = 0x2E;
inline constexpr int A = 0x41;
inline constexpr int M = 0x4D;
inline constexpr int O = 0x4F;
inline constexpr int Z = 0x5A;
inline constexpr int F1 = 0x70;      // F1..F24 follow
inline constexpr int Numpad0 = 0x60; // Numpad0..Numpad9 follow
inline constexpr int Other = 0xFF;   // a key that none of the handlers knows
} // namespace nykey

struct NyShiftState {
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
};

// What the key and timer handlers make the rest of the program do.
class NyInputHost {
  public:
    virtual ~NyInputHost() = default;
    virtual void RequestExit() = 0;
    virtual void RequestMonitorRebuild() = 0;
    virtual void PerformPendingRebuild() = 0;
    virtual void ShowNextScreen() = 0;
    virtual void ShowOptions(bool modal) = 0;
    virtual void HandleSpeechKeyPress(int key) = 0;
    virtual bool IsOptionsShown() const = 0;
    virtual bool IsMainFormVisible() const = 0;
    virtual bool IsStayOnTop() const = 0;
    // The foreground (active) window is the main form or the options dialog.
    virtual bool ForegroundIsOwnWindow() const = 0;
    // Gives the keyboard back to the main form when a control of it holds it.
    virtual void ClearActiveControl() = 0;
    virtual void RestoreTopMostWindows() = 0;
    virtual NyPoint CursorPos() const = 0;
    virtual bool IsWindowVisible(NyWindowId window) const = 0;
    // Milliseconds of a steady clock.
    virtual int64_t TickCount() const = 0;
};

class TMainInput {
  public:
    TMainInput(NyLifecycle &life, const NyRunMode &mode, const NySceneState &scene, NyTimer &timerStuff,
               NyTimer &timerScreenAdvance, NyTimer &timerWatch, NyInputHost &host,
               const NyOptionReader &options);

    // Always sets the key to 0: keys are never passed on.
    void FormKeyDown(int &key, NyShiftState shift);
    void FormMouseDown();
    void FormMouseMove();
    void TimerStuffTimer();
    void TimerScreenAdvanceTimer();
    void TimerWatchSSCloseTimer() { CheckParentWindowGone(false); }

    void AdvanceNow();
    void RememberCursorPos();
    void ResetWakeupArming();
    void EnableParentWatch();
    // Ends the program, without saving, when the watched window went away.
    void CheckParentWindowGone(bool ignore);

  private:
    bool WakeupExitApplies(NyOptionName option) const;
    // Arms the wake-up exits once a second has passed since the last reset; whether they are armed.
    bool WakeupArmed() const;

    NyLifecycle &life_;
    const NyRunMode &mode_;
    const NySceneState &scene_;
    NyTimer &timerStuff_;
    NyTimer &timerScreenAdvance_;
    NyTimer &timerWatch_;
    NyInputHost &host_;
    const NyOptionReader &options_;
    int64_t armingstart_ = 0; // the host's clock at the last ResetWakeupArming
};
