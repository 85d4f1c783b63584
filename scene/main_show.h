// Showing a screen: the panel lists and their rotation from screen to screen, making a panel on a cell,
// revealing the panels of a new screen, the closing sequence that replaces the old screen by the new
// one, the one-off text screen (a queued text shown alone) and the about text assembled from the credit
// files. The main form holds this role and gives it a narrow view of itself (NyShowHost).
//
// While `scenebuilding` is set the running composition owns the panel lists and the cells' use marks;
// pending events are processed in between (ProcessMessagesAndCheckAbort), and those events may only ask
// to abandon the screen or to rebuild the cells later. `scenebuilding` is cleared on every way out of a
// composition, an exception included, or no screen would ever be built again. GUI thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalogue/nyproduct.h"
#include "options/optionreader.h"

class NyFontSource;
class NyVMonitor;
class NyVMonitorManager;
class QWidget;
class TImageFrame;
class TQuoteFrame;
class TSBaseFrame;

// The state a composition shares with the shell.
struct NySceneState {
    bool scenebuilding = false;
    bool abortscenecreation = false;
    // Shown alone on the next screen, then cleared; empty when none.
    std::string oneofftext;
};

// What showing a screen needs from the main form.
class NyShowHost {
  public:
    virtual ~NyShowHost() = default;
    // The window panels are placed on.
    virtual QWidget *PanelParent() = 0;
    virtual NyVMonitorManager &Monitors() = 0;
    // Cells are in screen coordinates, panels in the form's.
    virtual void DesktopToFormCoords(int &x, int &y) const = 0;
    // Lets the application handle every pending event.
    virtual void ProcessMessages() = 0;
    virtual bool IsExitRequested() const = 0;
    virtual void StopScreenAdvance() = 0;
    // The options, read when they are needed.
    virtual const NyOptionReader &Options() const = 0;
    virtual void ShowMessage(const std::string &text) = 0;
    // Where text panels take their fonts from; may be null (the panels' design font).
    virtual NyFontSource *FontSource() = 0;
};

// Composes a normal screen (quotes and pictures); the shell asks for it whenever no one-off text is
// queued.
class NyScreenComposer {
  public:
    virtual ~NyScreenComposer() = default;
    virtual void PutOnShow_QuoteAndPictures() = 0;
};

using NyFrameList = std::vector<std::unique_ptr<TSBaseFrame>>;

class TMainShow {
  public:
    TMainShow(NySceneState &scene, NyShowHost &host);
    ~TMainShow();
    TMainShow(const TMainShow &) = delete;
    TMainShow &operator=(const TMainShow &) = delete;

    // Not owned; without one a normal screen shows nothing.
    void SetComposer(NyScreenComposer *composer) { composer_ = composer; }

    // Panel lists. The current screen's panels are in Frames(); while a screen is composed the screen
    // before it stays visible from PreviousFrames().
    const NyFrameList &Frames() const { return frames_; }
    const NyFrameList &PreviousFrames() const { return previousframes_; }
    void FreeCurrentFrames();
    void FreePreviousFrames();
    // Frees the previous screen's panels and moves the current ones there.
    void RotateFrameLists();

    // Places the panel, hidden, on the cell (in form coordinates), keeps it in the current list and
    // marks the cell and every cell overlapping it used. Returns the panel.
    TSBaseFrame *AddFrameToCell(std::unique_ptr<TSBaseFrame> panel, NyVMonitor *cell);
    // A null panel is refused with an internal-error message.
    bool AddFrameToKeepListOrError(std::unique_ptr<TSBaseFrame> panel);
    TQuoteFrame *MakeQuoteFrame(NyVMonitor *cell);
    TImageFrame *MakeImageFrame(NyVMonitor *cell);

    // Cell picking for a composition.
    void ResetCellAvailability();
    NyVMonitor *PickRandomAvailableMonitor(bool singleCellOnly, bool noEvenSpanAcrossMonitors,
                                           bool allowUnequal, bool allowSpanMonitors, bool requireFullMonitor,
                                           int minW, int maxW, int minH, int maxH, int minRatio, int maxRatio,
                                           bool pickClosest);

    // Processes pending events, then tells whether the screen is to be abandoned.
    bool ProcessMessagesAndCheckAbort();
    bool IsSceneAborted() const;

    // Refreshes and reveals the current panels, all at once after loading with
    // CheckBoxPreloadPanelsFirst, else each as soon as it is ready.
    void ShowFrames();
    // Replaces the old screen by the new one once the composition has placed its panels.
    void RunClosingSequence();

    // The shell's entry point for a new screen: the queued one-off text alone, else a composed screen.
    void ShowNextScreen();
    void PutOnShow_JustThisText(const std::string &text);

  private:
    NySceneState &scene_;
    NyShowHost &host_;
    NyScreenComposer *composer_ = nullptr;
    NyFrameList frames_;
    NyFrameList previousframes_;
};

// Marks a composition as running for its scope: on every way out, a normal return or an exception,
// `scenebuilding` and `abortscenecreation` are cleared again, unless a composition was already running
// when the scope began (then that one owns them).
class NySceneBuildingScope {
  public:
    NySceneBuildingScope(NySceneState &scene, bool begin);
    ~NySceneBuildingScope();
    NySceneBuildingScope(const NySceneBuildingScope &) = delete;
    NySceneBuildingScope &operator=(const NySceneBuildingScope &) = delete;

  private:
    NySceneState &scene_;
    bool owner_;
};

// The about text: every "*credits*.txt" under the media root (none below a folder whose path holds
// "Builder", "Distribution/Distribution", "Internal" or "Junk"), in path order, each as its entry name,
// ":" and its trimmed text, separated by a line of 80 dashes; files that are empty or unreadable are
// left out. Lines end in CR LF.
std::string BuildCreditsText(const std::string &mediaRoot, NyProduct product);
