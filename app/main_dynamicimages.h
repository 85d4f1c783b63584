// The default pictures and the dynamic image folders. The default-picture scan refills the main
// picture list with the pictures under SolMedia/DefaultImages and the additional folders of the
// options, and so sets the folders in which that list later looks for scripts. A folder of a picture
// list that holds a "runimages.dat" is a dynamic image folder: before a screen draws pictures from the
// list, each line of the file is run like a quote by the meta-quote processor (at most once per list
// and screen), so a script can fetch or renew pictures, create folders or rescan the default pictures
// just before they are used.
//
// GUI thread only. A script line that captures a program's output waits in an event loop, so words
// and keys are handled in the middle of a refresh.
#pragma once

#include <string>

#include "catalogue/nyconfigmanager.h"
#include "foundation/nybuildslowdown.h"
#include "options/optionreader.h"
#include "scene/main_compose.h"

class TMainDynamicImages : public NyDynamicImageRefresher {
  public:
    // The file a dynamic image folder holds.
    static constexpr const char *kScriptName = "runimages.dat";
    // The search for a list's scripts runs before every screen that draws from the list.
    static constexpr int kScriptSearchMaxMs = 50 * kWorkSlowdown;

    TMainDynamicImages(NyConfigManager<ConfigEntry> &imagelist, const std::string &defaultimagesdir,
                       NyMetaQuoteProcessor &metaquotes, const NyOptionReader &options);

    // Refills the main picture list with the default pictures; their number.
    int ScanDefaultImages();
    // Finds and runs the scripts of the list's folders; true when there was at least one.
    bool RunDynamicImageScriptsOf(NyConfigManager<ConfigEntry> &list);
    // Runs the lines of one script file.
    void RunImageScripts(const std::string &path);

  protected:
    void RunDynamicImageScripts(NyConfigManager<ConfigEntry> *list) override;

  private:
    NyConfigManager<ConfigEntry> &imagelist_;
    const std::string &defaultimagesdir_;
    NyMetaQuoteProcessor &metaquotes_;
    const NyOptionReader &options_;
};
