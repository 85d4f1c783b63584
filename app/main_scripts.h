// The main form's scripting role: the process runner component, the meta-quote processor and the
// default and dynamic pictures, held together because each needs the others (a meta quote may rescan
// the default pictures; a picture folder's script is run by the meta-quote processor). The form hands
// the processor and the refresher to the composition of screens. GUI thread only.
#pragma once

#include <functional>
#include <string>

#include "app/main_dynamicimages.h"
#include "app/main_processmetaquotes.h"
#include "app/mainstate.h"
#include "foundation/ttamapprunner.h"

class TMainScripts : private NyMetaQuoteHost {
  public:
    // The default-picture scan reads `options`; `message` shows the runner's message.
    TMainScripts(const NyFolders &folders, NyConfigManager<ConfigEntry> &imagelist,
                 const NyOptionReader &options, std::function<void(const std::string &)> message);

    TTamAppRunner &Runner() { return runner_; }
    TMainMetaQuotes &MetaQuotes() { return metaquotes_; }
    TMainDynamicImages &DynamicImages() { return dynamicimages_; }
    int ScanDefaultImages() override { return dynamicimages_.ScanDefaultImages(); }
    // Stops a child that still runs (the program is closing).
    void StopRunningApp();

  private:
    std::string AppDir() const override { return folders_.appdir; }
    std::string ConfigDir() const override { return folders_.configdir; }

    const NyFolders &folders_;
    TTamAppRunner runner_;
    TMainMetaQuotes metaquotes_;
    TMainDynamicImages dynamicimages_;
};
