// The main form's scripting role; see main_scripts.h.
#include "app/main_scripts.h"

#include "options/optionsform.h"

TMainScripts::TMainScripts(const NyFolders &folders, NyConfigManager<ConfigEntry> &imagelist,
                           std::function<const TOptionsForm *()> options,
                           std::function<void(const std::string &)> message)
    : folders_(folders), options_(std::move(options)), metaquotes_(*this, runner_),
      dynamicimages_(imagelist, folders.defaultimagesdir, metaquotes_, *this) {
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

bool TMainScripts::Checked(std::string_view name) const {
    const TOptionsForm *options = options_ ? options_() : nullptr;
    return options && options->Checked(name);
}

std::vector<std::string> TMainScripts::Lines(std::string_view name) const {
    const TOptionsForm *options = options_ ? options_() : nullptr;
    return options ? options->Lines(name) : std::vector<std::string>{};
}
