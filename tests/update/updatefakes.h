// Fakes for the update check's tests: user interfaces that record what would be shown (one of them
// waiting for the network as the programs do), a downloader that must not be asked, and a check whose
// server never answers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/sandbox.h"
#include "tests/update/testhttpserver.h"
#include "update/nyutils_hvu.h"
#include "update/updatedialog.h"
#include "update/webdownload.h"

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

// The check as the programs run it (the Qt user interface, recording what it would show) against a
// version server on 127.0.0.1 that accepts the request and never answers. The download's time-outs are
// the test's: the check ends by them unless something ends it first.
struct StalledCheck {
    explicit StalledCheck(long timeoutMs)
        : downloader(std::make_shared<NyCurlDownloader>(box / "cache", timeoutMs, timeoutMs)) {
        server.Set("/v.txt", {200, "", "", true});
        box.WriteFile("prog/Tindrel.hvupdate", "<WebPage>https://w/</WebPage>\n<Version>1.0</Version>\n"
                                               "<VersionFileRemote>" +
                                                   server.Url("/v.txt") + "</VersionFileRemote>\n");
    }
    void Run() { BuiltinUpdateCheck(services, "Tindrel", box / "prog", "", "-show"); }
    bool RequestHeld() const { return server.Requests("/v.txt") > 0; }

    SandBoxDir box;
    ScopedEnv home{"HOME", box / "home"};
    ScopedEnv noProxy{"no_proxy", "127.0.0.1"};
    TestHttpServer server;
    std::shared_ptr<NyCurlDownloader> downloader;
    RecordingQtUi ui;
    NyUpdateServices services{downloader, ui};
};

} // namespace testsupport
