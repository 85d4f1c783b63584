// The main form's scripting role; see main_scripts.h.
#include "app/main_scripts.h"

TMainScripts::TMainScripts(const NyFolders &folders, NyConfigManager<ConfigEntry> &imagelist,
                           const NyOptionReader &options, std::function<void(const std::string &)> message)
    : folders_(folders), metaquotes_(*this, runner_),
      dynamicimages_(imagelist, folders.defaultimagesdir, metaquotes_, options) {
    // Console programs whose output is captured; nothing of theirs is shown.
    runner_.SetRedirectStdio(true);
    runner_.SetWindowShowState(ShowWindow_Hidden);
    runner_.SetSleepTime(50);
    runner_.SetKillThreadOnExit(true);
    runner_.SetMessageHandler(std::move(message));
}

void TMainScripts::StopRunningApp() {
    if (runner_.roIsRunning())
        runner_.StopRunningApp();
}
