// The main form: the program's one window and the owner of its run-time state (run mode, folders,
// flags, cells, panels, timers). The work is done by roles it holds, each seeing only the part of the
// state it needs: set-up (TMainSetup), keys, mouse and timers (TMainInput), showing screens (TMainShow),
// composing them (TMainCompose), words, letters and sounds (TMainSpeech) and the monitor rebuild
// (main_monitors.h). The form itself does the lifecycle: construction, the one-time start-up, closing
// and shutdown, and turns Qt's events into the roles' handlers.
//
// Runs on the GUI thread. Handlers are plain methods so tests can call them without a clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QTimer>
#include <QWidget>

#include "app/branding.h"
#include "app/main_compose_host.h"
#include "app/main_monitors.h"
#include "app/main_options.h"
#include "app/main_scripts.h"
#include "app/main_setup.h"
#include "app/main_speech.h"
#include "app/main_ui.h"
#include "app/mainstate.h"
#include "app/screenstate.h"
#include "app/windowsystem.h"
#include "catalogue/nybookmanager.h"
#include "options/optionreader.h"
#include "platform/singleinstance.h"
#include "scene/main_show.h"
#include "scene/multimonmanager.h"
#include "scene/quoteframeunit.h"

class NyCloseMessageFilter;
class QScreen;
class NySettingsFile;
class TOptionsForm;
class TQuickAwayForm;

// The start-up instructions, shown alone on the first screen when the options say so.
inline constexpr const char *kSpeechInstructions =
    "To start just say a word that I know or type any letter.\r\n\r\nHit Ctr+Alt+Esc to exit, or Ctrl+Alt+O "
    "for options.";

// How the program was started.
struct NyStartInfo {
    std::string programFile;       // the running program's file
    std::vector<std::string> args; // the command-line arguments after it
};

// A QTimer seen through the handlers' NyTimer.
class NyQtTimer : public NyTimer {
  public:
    NyQtTimer(int interval, std::function<void()> onTick);
    void SetInterval(int ms) override { timer_.setInterval(ms); }
    int Interval() const override { return timer_.interval(); }
    // Switching on a running timer does not restart its countdown; switching off and on does.
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return timer_.isActive(); }

  private:
    QTimer timer_;
};

// Qt key code and modifiers to the virtual-key code the key handling works with: letters A to Z, Space,
// Escape, Delete and F1 to F24 keep their virtual-key codes; keys of the numeric pad become
// nykey::Numpad0.. (digits) or nykey::Other, and so never count as letters.
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);

// The form font of the class library's design at the screen's DPI: the size is kept at 96 dpi and below
// 41 (no usable value); otherwise trunc(size * 96 / dpi + 0.7).
int FormFontSizeForDpi(int size, int dpi);
void FixFormFontForDpi(QWidget *form, int dpi);
// The screen's horizontal logical pixels per inch; -1 without a screen.
int GetScreenDpi();

class TMainForm : public QWidget,
                  private NySetupHost,
                  private NyInputHost,
                  private NyShowHost,
                  private NySpeechHost,
                  private NyOptionsHost,
                  public NyFontSource {
  public:
    // Runs the folder set-up; on failure the exit is requested at once (IsExitRequested).
    TMainForm(const NyBranding &branding, NyStartInfo start, NyWindowSystem &windows,
              NyMessageBoxes &messages);
    ~TMainForm() override;

    // Not owned; given before the start-up and kept until the end.
    void SetOptionsForm(TOptionsForm *options) { optionsform_ = options; }
    TOptionsForm *OptionsForm() const { return optionsform_; }
    // The options as the roles read them: the dialog's once it is given; before, nothing is checked,
    // every number is 0 and no item is chosen.
    const NyOptionReader &Options() const override { return optionreader_; }
    // Not owned; the dialog that asks for the away message when /away comes without one.
    void SetQuickAwayForm(TQuickAwayForm *form);
    // Called once, the first time the form closes: the program ends (the application's quit).
    void SetQuitHandler(std::function<void()> handler) { quithandler_ = std::move(handler); }
    // Replaces the composer of normal screens (not owned); null restores the form's own.
    void SetScreenComposer(NyScreenComposer *composer);
    // Replaces what the O keys do (tests); empty restores the options dialog's host.
    void SetShowOptionsHandler(std::function<void(bool modal)> handler) { showoptions_ = std::move(handler); }
    // Shows the options dialog and carries out what its closing asks for (app/main_options.h).
    TMainOptions &OptionsHost() { return options_; }
    // The millisecond clock of the sound timings; steady time since the form was made unless replaced
    // (tests). Null restores that clock.
    void SetMillisecondClock(std::function<int64_t()> clock);

    bool IsExitRequested() const override { return life_.exitrequested; }
    // Why the program cannot run (the text of the message it showed); empty when it can.
    const std::string &StartFailure() const { return setup_.Failure(); }
    bool IsConfigOnly() const { return mode_.configonly; }
    // The settings file (options/settingsfile.h), read and written through the options dialog given
    // by SetOptionsForm. Both answer the real result; a successful load or save clears the dirty flag,
    // a failed save shows "ERROR: settings could not be saved." and leaves it as it was.
    bool LoadSettings(bool restorePlacement);
    bool SaveSettings();
    void SetSettingsDirty(bool dirty) { life_.settingsdirty = dirty; }
    bool SettingsDirty() const { return life_.settingsdirty; }
    // The one-time start-up, after the options dialog exists.
    void StartupAfterFormsCreated();
    void RequestExit();
    // Ends the program without saving anything (the session or the process is being ended).
    void EndWithoutSaving();
    void ShutdownMainForm();

    // Window style of the run mode: a resizable window, a frameless preview, or a frameless stay-on-top
    // window over the whole desktop.
    void SetWindowMode();
    void FitToVirtualDesktop();
    // The cursor over the full-screen form (app/screenstate.h); the options dialog's host shows it while
    // the dialog is open and hides it again after.
    void SetCursorVisible(bool show) { screen_.SetCursorVisible(show); }
    // The cursor, the screensaver-running flag and the kiosk locks as they were before the start-up.
    void RestoreScreenState() { screen_.RestoreScreenState(); }
    const NyScreenState &ScreenState() const { return screen_; }
    // Ends the program, without saving, when the window given on the command line went away.
    void CheckParentWindowGone(bool ignore) { input_.CheckParentWindowGone(ignore); }
    void ApplyOptions();
    NyPanelFont PickRandomFont() override;
    void BuildCreditsText();

    void RequestMonitorRebuild() override;
    void PerformPendingRebuild() override;
    void RebuildMonitors();
    void DesktopToFormCoords(int &x, int &y) const override;

    TMainShow &Show() { return show_; }
    TMainSpeech &Speech() { return speech_; }
    const NyWordState &Word() const { return word_; }
    // The runner, the meta-quote processor and the default and dynamic pictures.
    TMainScripts &Scripts() { return scripts_; }
    NyWordState &WordState() { return word_; }
    void ShowNextScreen() override { show_.ShowNextScreen(); }
    // What a close message of another program (our X11 client message) does.
    void CloseMessage(unsigned long wParam, unsigned long lParam);

    // Read-only views for the program and tests.
    const NyFolders &Folders() const { return folders_; }
    const NyRunMode &Mode() const { return mode_; }
    const NyLifecycle &Life() const { return life_; }
    const NySceneState &Scene() const { return scene_; }
    NySceneState &SceneState() { return scene_; }
    const NyWindowMapping &Mapping() const { return mapping_; }
    const NyVMonitorManager &Cells() const { return monitors_; }
    NyTimer &TimerStuff() { return timerstuff_; }
    NyTimer &TimerScreenAdvance() { return timerscreenadvance_; }
    // How many times the shutdown has run (once at most).
    int ShutdownRuns() const { return shutdownruns_; }

  protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;

  private:
    // NySetupHost
    void SetCaption(const std::string &caption) override;
    void ShowMessage(const std::string &text) override;
    void EnableParentWatch() override { input_.EnableParentWatch(); }
    void EmbedIntoParent(NyWindowId parent) override;
    void RunUpdater(const std::string &options) override;
    int RunQuickAwayDialog() override;
    std::string GetRecentAwayText() override;
    // NyInputHost
    void ShowOptions(bool modal) override;
    void HandleSpeechKeyPress(int key) override;
    bool IsOptionsShown() const override;
    bool IsMainFormVisible() const override { return isVisible(); }
    bool IsStayOnTop() const override;
    bool ForegroundIsOwnWindow() const override;
    void ClearActiveControl() override;
    // The options dialog stays above the form it was opened over.
    void RestoreTopMostWindows() override {
        windows_.RestoreTopMostWindows();
        options_.KeepDialogOnTop();
    }
    NyPoint CursorPos() const override { return windows_.CursorPos(); }
    bool IsWindowVisible(NyWindowId window) const override { return windows_.IsWindowVisible(window); }
    // NyShowHost
    QWidget *PanelParent() override { return this; }
    NyVMonitorManager &Monitors() override { return monitors_; }
    void ProcessMessages() override;
    void StopScreenAdvance() override { timerscreenadvance_.SetEnabled(false); }
    NyFontSource *FontSource() override { return this; }
    // NySpeechHost (its ShowMessage is the set-up's)
    void AdvanceNow() override { input_.AdvanceNow(); }
    int64_t TickCount() const override { return clock_(); }
    std::unique_ptr<NyTimer> MakeTimer(std::function<void()> onTick) override;
    // NyOptionsHost (the rest are the form's own public operations)
    QWidget *MainWidget() override { return this; }
    void ResetWakeupArming() override { input_.ResetWakeupArming(); }
    NyRect VirtualDesktop() const override { return windows_.VirtualDesktop(); }
    void OpenDocument(const std::string &path) override;

    NyRect FormRect() const;
    NySettingsFile &SettingsFile(); // needs the options dialog
    void FormClose();
    void RequestRebuildIfMoved();
    void WatchScreen(QScreen *screen);
    // A monitor added, removed, moved or resized: the full-screen window covers the new desktop at
    // once; the cells and a new screen follow once the change has settled.
    void RequestRebuildForMonitors();
    // Full screen: true when the window is where the desktop is (or nothing says otherwise); else asks
    // for it to be put there again and answers false.
    bool KeepOnTheDesktop();
    void FollowParentSize();

    const NyBranding &branding_;
    NyWindowSystem &windows_;
    NyMessageBoxes &messages_;
    TOptionsForm *optionsform_ = nullptr;
    NyDialogOptionReader optionreader_; // reads optionsform_

    NyFolders folders_;
    NyRunMode mode_;
    NyLifecycle life_;
    NySceneState scene_;
    NyWindowMapping mapping_;
    NyRect rebuiltform_;     // the form's rectangle at the last rebuild
    QTimer monitorschanged_; // a change of the monitors is carried out this soon, not at the next tick
    QTimer placecheck_;      // reads back where the window manager put the full-screen window
    int placechecks_ = 0;
    NyVMonitorManager monitors_;
    NyWordState word_;
    std::function<int64_t()> clock_;

    NyQtTimer timerstuff_;
    NyQtTimer timerscreenadvance_;
    NyQtTimer timerwatch_;

    TMainSetup setup_;
    TMainInput input_;
    TMainShow show_;
    TMainSpeech speech_;
    NyBookManager books_;
    TMainScripts scripts_;
    NyMainComposeHost composehost_;
    TMainCompose compose_;
    std::unique_ptr<NyCloseMessageFilter> closefilter_;
    NyScreenState screen_;
    NySingleInstance oneinstance_;
    TQuickAwayForm *quickawayform_ = nullptr;

    std::function<void()> quithandler_;
    std::function<void(bool)> showoptions_;
    std::unique_ptr<NySettingsFile> settings_;
    bool closed_ = false;
    int shutdownruns_ = 0;
    TMainOptions options_;
};
