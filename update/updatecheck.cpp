// The programs' entry points into the update check; see updatecheck.h for the why.
#include "update/updatecheck.h"

#include <memory>

#include "update/nyutils_hvu.h"
#include "update/updatedialog.h"
#include "update/webdownload.h"

bool RunProgramUpdateCheck(QWidget *parent, const std::string &programName, const std::string &programFolder,
                           const std::string &options) {
    // The GUI keeps running during the downloads, so the button that started a check can be pressed again.
    static bool running = false;
    if (running)
        return false;
    running = true;
    struct Reset {
        ~Reset() { running = false; }
    } reset;
    NyQtUpdateUi ui(parent);
    NyUpdateServices services{
        std::make_shared<NyCurlDownloader>(NyCurlDownloader::CacheFolderFor(programName)), ui};
    return RunUpdateCheck(services, programName, programFolder, "", options, "", false);
}
