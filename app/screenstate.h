// What a full-screen run changes on the screen, and giving it back: the kiosk locks, the hidden mouse
// cursor and the screensaver-running flag. While full screen the cursor is a blank cursor on the main
// form plus a pointer grab (the form covers the desktop, so the cursor is hidden everywhere); the grab
// needs a mapped window, so one that fails is tried again when the form is shown and on every
// housekeeping tick. It is a pointer grab only, so it never fights the keyboard grab of the key locks.
// Dialogs and message boxes that open while the cursor is hidden get the cursor back and come to the
// top, so the program never looks hung; it is hidden again when the last of them closes.
// While the key locks hold the keyboard, keys that X reports on the root window (the focus was on a
// window not ours) go to the main form, or to the modal dialog of ours that blocks it (which a key then
// makes the active window again), so that Ctrl+Alt+Esc ends the program wherever the focus is.
// RestoreScreenState undoes all of it; the program calls it on every way out. GUI thread only.
#pragma once

#include <memory>
#include <string>

#include <QObject>

#include "app/mainstate.h"

class NyOptionReader;
class QWidget;

class NyScreenState : public QObject {
  public:
    NyScreenState(QWidget &form, const NyRunMode &mode, NyLifecycle &life, const NyOptionReader &options);
    ~NyScreenState() override;
    NyScreenState(const NyScreenState &) = delete;
    NyScreenState &operator=(const NyScreenState &) = delete;

    // When the kiosk-locks group and at least one of its choices are checked: kiosklocked, the kiosk
    // module active with the folder, and the locks taken.
    void TakeKioskLocks(const std::string &folder);
    // Nothing in window or preview mode; hides only while "Hide mouse cursor" is checked; one change per
    // change of state.
    void SetCursorVisible(bool show);
    bool CursorShown() const { return cursorshown_; }
    // The cursor, the screensaver-running flag and the kiosk locks as they were; nothing in window or
    // preview mode.
    void RestoreScreenState();
    // Housekeeping: a pointer grab or kiosk lock that failed or was lost is taken again.
    void Tick();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void GrabPointer();
    bool IsFullScreen() const { return !mode_.windowed && !mode_.previewmode; }
    bool OtherDialogVisible(const QWidget *except) const;

    class RootKeys;
    std::unique_ptr<RootKeys> rootkeys_;
    QWidget &form_;
    const NyRunMode &mode_;
    NyLifecycle &life_;
    const NyOptionReader &options_;
    bool cursorshown_ = true;
    bool pointergrabbed_ = false;
    bool shownfordialog_ = false; // the cursor is shown because a dialog opened over the hidden one
};

// The system's screensaver-running flag. On Linux there is no such system setting, so it is the
// program's own, set while a full-screen screensaver run is on.
void SetScreenSaverRunning(bool running);
bool IsScreenSaverRunning();
