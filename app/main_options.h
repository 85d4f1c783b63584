// Hosting the options dialog: showing it over the running screens (or alone, in a configuration-only
// start), and what happens when it closes: Accept saves and applies, Cancel puts back every option as
// it was when the dialog opened and applies that, Apply applies without saving. Also the dialog's Help
// and update buttons. The values put back on Cancel are a snapshot taken when the dialog opens, not the
// settings file: what was not yet saved (the away history of this run, an Accept whose save failed)
// survives a Cancel. GUI thread only.
#pragma once

#include <string>

#include <QPointer>

#include "app/mainstate.h"
#include "options/optionsform.h"
#include "options/settingsfile.h"

class QWidget;

// What hosting the dialog asks of the main form.
class NyOptionsHost {
  public:
    virtual ~NyOptionsHost() = default;
    virtual TOptionsForm *OptionsForm() const = 0;
    virtual QWidget *MainWidget() = 0;
    virtual bool IsMainFormVisible() const = 0;
    virtual bool IsStayOnTop() const = 0;
    virtual bool SaveSettings() = 0;
    virtual void ApplyOptions() = 0;
    virtual void RequestExit() = 0;
    virtual void CheckParentWindowGone(bool ignore) = 0;
    virtual void SetCursorVisible(bool show) = 0;
    virtual void RestoreTopMostWindows() = 0;
    virtual void FitToVirtualDesktop() = 0;
    virtual void ResetWakeupArming() = 0;
    virtual NyRect VirtualDesktop() const = 0;
    // The shell's "open" on a local file; errors are the shell's.
    virtual void OpenDocument(const std::string &path) = 0;
    virtual void RunUpdater(const std::string &options) = 0;
};

class TMainOptions : public NyOptionsFormHost {
  public:
    TMainOptions(NyLifecycle &life, const NyRunMode &mode, const NyFolders &folders, NyOptionsHost &host);
    // The dialog may outlive the main form: it reports to nobody after this.
    ~TMainOptions() override;
    TMainOptions(const TMainOptions &) = delete;
    TMainOptions &operator=(const TMainOptions &) = delete;

    // Modal from the O keys; modeless for a configuration-only start. A dialog already showing is only
    // brought to the front.
    void ShowOptions(bool modal);
    void PrepareScreenForOptions();
    void ApplyAcceptedOptions(bool save) override;
    void RevertOptions();
    void RestoreMainScreen();
    // The dialog, when shown, above the stay-on-top main form again (after the housekeeping raised the
    // form), and any modal window opened over the dialog or the form above them.
    void KeepDialogOnTop();

    // NyOptionsFormHost: the dialog's reports and buttons.
    void OptionsClosed(bool accepted) override;
    bool IsMainFormVisible() const override { return host_.IsMainFormVisible(); }
    void HideMainForm() override;
    // The media root's file named after the program, with ".chm".
    std::string HelpFile() const override;
    void ShowHelp() override;
    void RunUpdater(const std::string &options) override { host_.RunUpdater(options); }
    // The emergency keys: the dialog closes as cancelled, then the program ends.
    void RequestExit() override;

  private:
    NyLifecycle &life_;
    const NyRunMode &mode_;
    const NyFolders &folders_;
    NyOptionsHost &host_;
    NySettingsSnapshot opened_; // every saved option as it was when the dialog opened
    bool exitpending_ = false;  // the dialog is closing to end the program
    QPointer<TOptionsForm> hosted_; // the dialog that reports here
};
