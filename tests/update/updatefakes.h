// Fakes for the update check's tests: user interfaces that record what would be shown (one of them
// waiting for the network as the programs do), and a downloader that must not be asked.
#pragma once

#include <string>
#include <vector>

#include "update/nyutils_hvu.h"
#include "update/updatedialog.h"

namespace testsupport {

struct ShownResult {
    std::string webPage, updaterPage, title, message, whatsNew;
};

class RecordingUpdateUi : public NyUpdateUi {
  public:
    void ShowInformation(const std::string &title, const std::string &text) override {
        infos.push_back({title, text});
    }
    void ShowResultDialog(const std::string &webPage, const std::string &updaterPage,
                          const std::string &title, const std::string &message,
                          const std::string &whatsNew) override {
        results.push_back({webPage, updaterPage, title, message, whatsNew});
    }
    std::vector<std::pair<std::string, std::string>> infos;
    std::vector<ShownResult> results;
};

class NoDownloads : public NyUrlDownloader {
  public:
    bool DownloadToCacheFile(const std::string &url, std::string &localFile) override {
        asked.push_back(url);
        localFile.clear();
        return false;
    }
    std::vector<std::string> asked;
};

// The user interface of the programs, but recording instead of showing.
class RecordingQtUi : public NyQtUpdateUi {
  public:
    RecordingQtUi() : NyQtUpdateUi(nullptr) {}
    void ShowInformation(const std::string &title, const std::string &text) override {
        recorder.ShowInformation(title, text);
    }
    void ShowResultDialog(const std::string &webPage, const std::string &updaterPage,
                          const std::string &title, const std::string &message,
                          const std::string &whatsNew) override {
        recorder.ShowResultDialog(webPage, updaterPage, title, message, whatsNew);
        eventsHandledBeforeResult = eventsHandled;
    }
    RecordingUpdateUi recorder;
    bool eventsHandled = false;
    bool eventsHandledBeforeResult = false;
};

} // namespace testsupport
