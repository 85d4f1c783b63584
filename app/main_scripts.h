// The main form's scripting role: the process runner component, the meta-quote processor and the
// default and dynamic pictures, held together because each needs the others (a meta quote may rescan
// the default pictures; a picture folder's script is run by the meta-quote processor). The form hands
// the processor and the refresher to the composition of screens. GUI thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/main_dynamicimages.h"
#include "app/main_processmetaquotes.h"
#include "app/mainstate.h"
#include "foundation/ttamapprunner.h"

class TOptionsForm;

class TMainScripts : private NyMetaQuoteHost, private NyDefaultImageOptions {
  public:
    // `options` answers the options dialog when there is one; `message` shows the runner's message.
    TMainScripts(const NyFolders &folders, NyConfigManager<ConfigEntry> &imagelist,
                 std::function<const TOptionsForm *()> options,
                 std::function<void(const std::string &)> message);

    TTamAppRunner &Runner() { return runner_; }
    TMainMetaQuotes &MetaQuotes() { return metaquotes_; }
    TMainDynamicImages &DynamicImages() { return dynamicimages_; }
    int ScanDefaultImages() override { return dynamicimages_.ScanDefaultImages(); }
    // Stops a child that still runs (the program is closing).
    void StopRunningApp();

  private:
    std::string AppDir() const override { return folders_.appdir; }
    std::string ConfigDir() const override { return folders_.configdir; }
    bool Checked(std::string_view name) const override;
    std::vector<std::string> Lines(std::string_view name) const override;

    const NyFolders &folders_;
    std::function<const TOptionsForm *()> options_;
    TTamAppRunner runner_;
    TMainMetaQuotes metaquotes_;
    TMainDynamicImages dynamicimages_;
};
