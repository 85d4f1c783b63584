// Fakes of the shell's seams: the desktop, the message boxes, timers, the option values and the hosts
// of the key and set-up roles. Each records what was asked of it as short texts, in order.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/main_setup.h"
#include "app/main_ui.h"
#include "app/windowsystem.h"
#include "tests/support/optiondefaults.h"

namespace apptest {

class FakeWindowSystem : public NyWindowSystem {
  public:
    std::vector<NyRect> monitors;
    NyRect desktop;
    NyPoint cursor;
    std::set<NyWindowId> visible;
    std::vector<std::string> calls;
    std::function<void()> onEmbed;

    std::vector<NyRect> Monitors() const override { return monitors; }
    NyRect VirtualDesktop() const override { return desktop; }
    NyPoint CursorPos() const override { return cursor; }
    bool IsWindowVisible(NyWindowId window) const override { return visible.count(window) != 0; }
    void EmbedWindowAsChild(NyWindowId, NyWindowId parent) override {
        calls.push_back("embed " + std::to_string(parent));
        if (onEmbed)
            onEmbed();
    }
    void FitWindowToParent(NyWindowId, NyWindowId parent) override {
        calls.push_back("fit " + std::to_string(parent));
    }
    void RestoreTopMostWindows() override {}
};

class FakeMessages : public NyMessageBoxes {
  public:
    std::vector<std::string> shown;
    void ShowMessage(const std::string &text) override { shown.push_back(text); }
};

class FakeTimer : public NyTimer {
  public:
    int interval = 99999;
    bool enabled = false;
    int restarts = 0; // times it was switched on from off
    void SetInterval(int ms) override { interval = ms; }
    int Interval() const override { return interval; }
    void SetEnabled(bool on) override {
        if (on && !enabled)
            ++restarts;
        enabled = on;
    }
    bool Enabled() const override { return enabled; }
};

// The saved defaults of Tindrel, with overrides; a name that is no option fails the test.
using FakeOptions = testsupport::FakeOptionReader;

class FakeInputHost : public NyInputHost {
  public:
    std::vector<std::string> calls;
    bool optionsShown = false;
    bool visible = true;
    bool stayOnTop = false;
    bool foregroundOwn = true;
    NyPoint cursor;
    std::set<NyWindowId> visibleWindows;
    NyLifecycle *life = nullptr; // RequestExit sets exitrequested like the form does

    void RequestExit() override {
        calls.push_back("exit");
        if (life)
            life->exitrequested = true;
    }
    void RequestMonitorRebuild() override { calls.push_back("rebuild"); }
    void PerformPendingRebuild() override {
        calls.push_back("perform rebuild");
        if (life)
            life->rebuildpending = false;
    }
    void ShowNextScreen() override { calls.push_back("next screen"); }
    void ShowOptions(bool modal) override { calls.push_back(modal ? "options modal" : "options"); }
    void HandleSpeechKeyPress(int key) override { calls.push_back(std::string("letter ") + char(key)); }
    bool IsOptionsShown() const override { return optionsShown; }
    bool IsMainFormVisible() const override { return visible; }
    bool IsStayOnTop() const override { return stayOnTop; }
    bool ForegroundIsOwnWindow() const override { return foregroundOwn; }
    void ClearActiveControl() override { calls.push_back("clear active control"); }
    void RestoreTopMostWindows() override { calls.push_back("top-most"); }
    NyPoint CursorPos() const override { return cursor; }
    bool IsWindowVisible(NyWindowId window) const override { return visibleWindows.count(window) != 0; }
    int64_t now = 0; // the clock, in milliseconds
    int64_t TickCount() const override { return now; }
};

class FakeSetupHost : public NySetupHost {
  public:
    std::vector<std::string> calls;
    std::string caption;
    std::vector<std::string> messages;
    void SetCaption(const std::string &text) override { caption = text; }
    void ShowMessage(const std::string &text) override { messages.push_back(text); }
    void EnableParentWatch() override { calls.push_back("watch"); }
    void EmbedIntoParent(NyWindowId parent) override { calls.push_back("embed " + std::to_string(parent)); }
    void RequestMonitorRebuild() override { calls.push_back("rebuild"); }
    // The quick-away dialog's scripted answer.
    int awayResult = 2;
    std::string awayText;
    void RunUpdater(const std::string &options) override { calls.push_back("updater " + options); }
    int RunQuickAwayDialog() override {
        calls.push_back("quick away");
        return awayResult;
    }
    std::string GetRecentAwayText() override { return awayText; }
    void EndWithoutSaving() override { calls.push_back("end without saving"); }
};

} // namespace apptest
