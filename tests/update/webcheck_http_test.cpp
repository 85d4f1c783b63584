// The built-in web check against an HTTP server run by the test on 127.0.0.1, through the real libcurl
// downloader into a cache folder of the test's own.
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QTimer>

#include <gtest/gtest.h>

#include "tests/support/sandbox.h"
#include "tests/update/testhttpserver.h"
#include "tests/update/testtlsserver.h"
#include "tests/update/updatefakes.h"
#include "update/nyutils_hvu.h"
#include "update/updatedialog.h"
#include "update/webdownload.h"

using testsupport::RecordingQtUi;
using testsupport::RecordingUpdateUi;
using testsupport::SandBoxDir;
using testsupport::ScopedEnv;
using testsupport::ShownResult;
using testsupport::TestHttpServer;
using testsupport::TestTlsServer;

namespace {

const std::string kOfferUpdater =
    "You may want to install the full Kardon application to support more powerful "
    "update checking (see link below).";
const std::string kDefaultWhatsNew =
    "Please visit the program web page for more information and to learn about the latest features.";

std::string VersionFile(const std::string &version, const std::string &extra = "") {
    return "<Program_Version>" + version + "</Program_Version>\n" + extra;
}

class WebCheckTest : public ::testing::Test {
  protected:
    WebCheckTest()
        : home_("HOME", box / "home"), cache_("XDG_CACHE_HOME", box / "cache"),
          noProxy_("no_proxy", "127.0.0.1"),
          downloaderShared_(std::make_shared<NyCurlDownloader>(box / "cache/Tindrel")) {}

    // The program's description pointing at the server's version file.
    void Describe(const std::string &version, const std::string &remotePath = "/v.txt") {
        box.WriteFile("prog/Tindrel.hvupdate", "<WebPage>https://example.org/tindrel</WebPage>\n<Version>" +
                                                   version + "</Version>\n<VersionFileRemote>" +
                                                   server.Url(remotePath) + "</VersionFileRemote>\n");
    }
    // The check as the programs run it: options "-show" and the updater's, no title.
    void Check(const std::string &extraOptions = "") {
        BuiltinUpdateCheck(services_, "Tindrel", box / "prog/", "",
                           "-show" + extraOptions + " -check -closexits \"-scandir=" + box / "prog" + "\"");
    }
    const ShownResult &OnlyResult() {
        EXPECT_EQ(ui_.results.size(), 1u);
        static const ShownResult none;
        return ui_.results.empty() ? none : ui_.results.front();
    }

    SandBoxDir box;
    ScopedEnv home_, cache_, noProxy_;
    TestHttpServer server;
    std::shared_ptr<NyCurlDownloader> downloaderShared_;
    NyCurlDownloader &downloader_ = *downloaderShared_;
    RecordingUpdateUi ui_;
    NyUpdateServices services_{downloaderShared_, ui_};
};

TEST_F(WebCheckTest, UpToDateShowsNothingWithoutTitleAndABoxWithOne) {
    Describe("1.36.1");
    server.SetBody("/v.txt", VersionFile("1.36.1"));
    Check();
    EXPECT_TRUE(ui_.results.empty());
    EXPECT_TRUE(ui_.infos.empty());

    BuiltinUpdateCheck(services_, "Tindrel", box / "prog", "My Title", "-show");
    ASSERT_EQ(ui_.infos.size(), 1u);
    EXPECT_EQ(ui_.infos[0].first, "My Title");
    EXPECT_EQ(ui_.infos[0].second, "Tindrel is up to date (v1.36.1).\r\n\r\n Update check complete.");
    EXPECT_EQ(server.Requests("/v.txt"), 2);
}

TEST_F(WebCheckTest, NewerVersionWithWhatsNewNewestFirst) {
    Describe("1.36");
    // The last line of the version file has no line break.
    server.SetBody("/v.txt", "<Program_Version>1.37</Program_Version>");
    server.SetBody("/whatsnew.txt", "News\n@1.37\nFaster.\n@1.36\nOlder.\n");
    Check();
    const ShownResult &r = OnlyResult();
    EXPECT_EQ(r.title, "Update Check for Tindrel");
    EXPECT_EQ(r.message, "A new version is available (v1.37).\r\n\r\n" + kOfferUpdater);
    EXPECT_EQ(r.whatsNew, "News\r\n@1.37\r\nFaster.\r\n");
    EXPECT_EQ(r.webPage, "https://example.org/tindrel");
    EXPECT_EQ(r.updaterPage, kUpdaterWebPage);
    // The what's-new copy is not kept; the version file is.
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(box / "cache/Tindrel"))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST_F(WebCheckTest, NewerVersionWithNamedWhatsNewOldestFirstAndOwnWebPage) {
    Describe("1.36");
    server.SetBody("/v.txt",
                   VersionFile("1.38", "<WhatsNewFile>notes/wn.txt</WhatsNewFile>\n"
                                       "<Override_WebPage>https://example.org/new</Override_WebPage>\n"));
    server.SetBody("/notes/wn.txt", "@1.35\na\n@1.36\nb\n@1.37\nc\n@1.38\nd\n");
    Check(" -dontofferkardonpage");
    const ShownResult &r = OnlyResult();
    EXPECT_EQ(r.message,
              "A new version is available (v1.38).\r\n\r\nYou can now visit the web page and download "
              "the latest update.");
    EXPECT_EQ(r.whatsNew, "@1.37\r\nc\r\n@1.38\r\nd\r\n");
    EXPECT_EQ(r.webPage, "https://example.org/new");
    EXPECT_EQ(r.updaterPage, "");
    EXPECT_EQ(server.Requests("/whatsnew.txt"), 0);
}

TEST_F(WebCheckTest, MissingWhatsNewFallsBackToTheDefaultText) {
    Describe("1.36");
    server.SetBody("/v.txt", VersionFile("1.37", "<WhatsNewFile>gone.txt</WhatsNewFile>\n"));
    Check();
    EXPECT_EQ(OnlyResult().whatsNew, kDefaultWhatsNew);
    EXPECT_EQ(server.Requests("/gone.txt"), 1);
    EXPECT_EQ(server.Requests("/whatsnew.txt"), 1);
}

struct FailureCase {
    const char *name;
    std::string localVersion;
    std::string versionFile; // served at /v.txt unless status says otherwise
    int status;
    std::string expectedMessageStart;
};

void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << c.name;
}

class WebCheckResults : public WebCheckTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WebCheckResults, ShowTheDialogWithTheReason) {
    Describe(GetParam().localVersion);
    server.Set("/v.txt", {GetParam().status, GetParam().versionFile, "", false});
    Check();
    const ShownResult &r = OnlyResult();
    EXPECT_EQ(r.title, "Update Check for Tindrel");
    EXPECT_EQ(r.message.substr(0, GetParam().expectedMessageStart.size()), GetParam().expectedMessageStart);
    EXPECT_EQ(r.whatsNew, kDefaultWhatsNew);
    EXPECT_EQ(server.Requests("/whatsnew.txt"), 0);

    // -silenterror silences all of these.
    ui_.results.clear();
    Check(" -silenterror");
    EXPECT_TRUE(ui_.results.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebCheckResults,
    ::testing::ValuesIn(std::vector<FailureCase>{
        {"Older", "1.37", VersionFile("1.36"), 200,
         "You have a newer version (v1.37) than what's on the web (v1.36).\r\n\r\n" + kOfferUpdater},
        {"Malformed", "1.36", VersionFile("1.-1"), 200, "Version information in wrong format.\r\n\r\n"},
        {"MissingTag", "1.36", "<WhatsNewFile>w.txt</WhatsNewFile>\n", 200,
         "Remote version information not found in http://127.0.0.1:"},
        {"NotFound", "1.36", "gone", 404, "Could not download internet version file at http://127.0.0.1:"},
        {"LocalVersionMissing", "", VersionFile("1.36"), 200, "Local version information not found."},
        {"MegabyteVersion", "1.36", VersionFile(std::string(1 << 20, '7')), 200,
         "Version information in wrong format.\r\n\r\n"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// A chain of version files, each naming the next in "Override_VersionFileRemote".
void ServeChain(TestHttpServer &server, int overrides) {
    for (int i = 0; i < overrides; ++i)
        server.SetBody("/v" + std::to_string(i) + ".txt",
                       "<Override_VersionFileRemote>" + server.Url("/v" + std::to_string(i + 1) + ".txt") +
                           "</Override_VersionFileRemote>\n");
    server.SetBody("/v" + std::to_string(overrides) + ".txt", VersionFile("1.36"));
}

TEST_F(WebCheckTest, TenOverridesAreFollowed) {
    Describe("1.36", "/v0.txt");
    ServeChain(server, 10);
    Check();
    EXPECT_TRUE(ui_.results.empty()); // up to date
    EXPECT_EQ(server.Requests("/v10.txt"), 1);
}

TEST_F(WebCheckTest, ElevenOverridesAreTooMany) {
    Describe("1.36", "/v0.txt");
    ServeChain(server, 11);
    Check();
    EXPECT_EQ(OnlyResult().message.substr(0, OnlyResult().message.find("\r\n")),
              "Too many redirect Overrides found in " + server.Url("/v11.txt") + " (originally " +
                  server.Url("/v0.txt") + " before redirect");
    EXPECT_EQ(server.Requests("/v11.txt"), 0);
}

TEST_F(WebCheckTest, OverrideToItselfIsFetchedOnce) {
    Describe("1.36");
    server.SetBody("/v.txt", VersionFile("1.36", "<Override_VersionFileRemote>" + server.Url("/v.txt") +
                                                     "</Override_VersionFileRemote>\n"));
    Check();
    EXPECT_TRUE(ui_.results.empty());
    EXPECT_EQ(server.Requests("/v.txt"), 1);
}

TEST_F(WebCheckTest, OnlyWebAddressesAreFetched) {
    box.WriteFile("secret.txt", VersionFile("9.9"));
    const std::string fileUrl = "file://" + box / "secret.txt";
    Describe("1.36");
    server.SetBody("/v.txt", "<Override_VersionFileRemote>" + fileUrl + "</Override_VersionFileRemote>\n");
    Check();
    EXPECT_EQ(OnlyResult().message.substr(0, OnlyResult().message.find("\r\n")),
              "Could not download internet version file at " + fileUrl + " (originally " +
                  server.Url("/v.txt") + " before redirect)");

    // Nor does an HTTP redirection lead anywhere but to http or https.
    ui_.results.clear();
    server.Set("/v.txt", {302, "", fileUrl, false});
    Check();
    EXPECT_EQ(OnlyResult().message.substr(0, OnlyResult().message.find("\r\n")),
              "Could not download internet version file at " + server.Url("/v.txt"));
}

// Were the redirection followed, libcurl's FTP client would connect to this same server a second time.
TEST_F(WebCheckTest, RedirectionToAnotherSchemeIsNotFollowed) {
    Describe("1.36");
    const std::string ftpUrl = "ftp" + server.Url("/v.txt").substr(4);
    server.Set("/v.txt", {302, "", ftpUrl, false});
    auto quick = std::make_shared<NyCurlDownloader>(box / "cache/Tindrel", 1000, 2000);
    RecordingUpdateUi ui;
    NyUpdateServices services{quick, ui};
    BuiltinUpdateCheck(services, "Tindrel", box / "prog", "", "-show");
    ASSERT_EQ(ui.results.size(), 1u);
    EXPECT_EQ(ui.results[0].message.substr(0, ui.results[0].message.find("\r\n")),
              "Could not download internet version file at " + server.Url("/v.txt"));
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(WebCheckTest, HttpRedirectionsAreFollowed) {
    Describe("1.36");
    server.Set("/v.txt", {301, "", server.Url("/moved.txt"), false});
    server.SetBody("/moved.txt", VersionFile("1.37"));
    Check();
    EXPECT_EQ(OnlyResult().message.substr(0, 35), "A new version is available (v1.37).");
}

// A server that accepts and then says nothing: the download gives up after its time-out (short here),
// and the GUI thread handles its events meanwhile.
TEST_F(WebCheckTest, StalledServerTimesOutWhileTheProgramStaysResponsive) {
    Describe("1.36");
    server.Set("/v.txt", {200, "", "", true});
    auto quick = std::make_shared<NyCurlDownloader>(box / "cache/Tindrel", 500, 1000);
    RecordingQtUi ui;
    NyUpdateServices services{quick, ui};
    QTimer::singleShot(0, [&ui] { ui.eventsHandled = true; });
    BuiltinUpdateCheck(services, "Tindrel", box / "prog", "", "-show");
    ASSERT_EQ(ui.recorder.results.size(), 1u);
    EXPECT_EQ(ui.recorder.results[0].message.substr(0, ui.recorder.results[0].message.find("\r\n")),
              "Could not download internet version file at " + server.Url("/v.txt"));
    EXPECT_TRUE(ui.eventsHandledBeforeResult);
    EXPECT_EQ(server.Requests("/v.txt"), 1);
}

// Slow answers one after another: the whole check ends at its deadline (short here), however many
// answers are still to come, and says that it could not download the version file.
TEST_F(WebCheckTest, ChainOfSlowAnswersEndsAtTheChecksDeadline) {
    Describe("1.36", "/v0.txt");
    for (int i = 0; i < 5; ++i)
        server.Set("/v" + std::to_string(i) + ".txt",
                   {200,
                    "<Override_VersionFileRemote>" + server.Url("/v" + std::to_string(i + 1) + ".txt") +
                        "</Override_VersionFileRemote>\n",
                    "", false, 400});
    server.Set("/v5.txt", {200, VersionFile("1.36"), "", false, 400});
    auto slow = std::make_shared<NyCurlDownloader>(box / "cache/Tindrel", 5000, 5000, 1500);
    RecordingUpdateUi ui;
    NyUpdateServices services{slow, ui};
    BuiltinUpdateCheck(services, "Tindrel", box / "prog", "", "-show");
    ASSERT_EQ(ui.results.size(), 1u);
    EXPECT_EQ(ui.results[0].message.rfind("Could not download internet version file at ", 0), 0u);
    EXPECT_EQ(server.Requests("/v5.txt"), 0);
}

struct SizeCase {
    const char *name;
    long long size;
    bool chunked; // no length said beforehand
    bool kept;
};

void PrintTo(const SizeCase &c, std::ostream *os) {
    *os << c.name;
}

class AnswerSize : public WebCheckTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(AnswerSize, AboveTheCapNothingIsKept) {
    const SizeCase &c = GetParam();
    server.Set("/big.txt", {200, std::string(static_cast<size_t>(c.size), 'x'), "", false, 0, c.chunked});
    std::string local;
    EXPECT_EQ(downloader_.DownloadToCacheFile(server.Url("/big.txt"), local), c.kept);
    int files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(box / "cache/Tindrel")) {
        ++files;
        EXPECT_EQ(static_cast<long long>(entry.file_size()), c.size);
    }
    EXPECT_EQ(files, c.kept ? 1 : 0);
}

// The cap written out, not taken from the code: any value the code held would pass against itself.
constexpr long long kSixteenMegabytes = 16LL * 1024 * 1024;

INSTANTIATE_TEST_SUITE_P(Cases, AnswerSize,
                         ::testing::ValuesIn(std::vector<SizeCase>{
                             {"ChunkedAtTheCap", kSixteenMegabytes, true, true},
                             {"ChunkedAboveTheCap", kSixteenMegabytes + 1, true, false},
                             {"SizedAboveTheCap", kSixteenMegabytes + 1, false, false},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

// A server whose certificate no authority of the system vouches for is not asked anything, although
// the certificate names the right address and the server answers a client that checks nothing.
TEST_F(WebCheckTest, SelfSignedCertificateIsRefused) {
    TestTlsServer tls(VersionFile("1.37"));
    EXPECT_NE(tls.FetchUnchecked("/v.txt").find("<Program_Version>1.37</Program_Version>"),
              std::string::npos);
    ASSERT_EQ(tls.Served(), 1);
    std::string local;
    EXPECT_FALSE(downloader_.DownloadToCacheFile(tls.Url("/v.txt"), local));
    EXPECT_EQ(local, "");
    EXPECT_EQ(tls.Connections(), 2);
    EXPECT_EQ(tls.Served(), 1);
}

// Why the version file could not be downloaded: the downloader's reason, on the line below the message.
enum class Refusal { ClosedPort, SelfSignedCertificate, OversizedAnswer, RedirectionToFtp, SilentServer };

struct ReasonCase {
    const char *name;
    Refusal refusal;
    std::string reason; // a part of the reason's line
};

void PrintTo(const ReasonCase &c, std::ostream *os) {
    *os << c.name;
}

class DownloadReason : public WebCheckTest, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(DownloadReason, FollowsTheMessageOnALineOfItsOwn) {
    std::string url = server.Url("/v.txt");
    std::unique_ptr<TestTlsServer> tls;
    // Short time-outs for the silent server only: elsewhere a busy machine must not turn the reason
    // into a time-out.
    auto downloader = downloaderShared_;
    switch (GetParam().refusal) {
    case Refusal::ClosedPort: {
        int port = 0;
        {
            testsupport::LoopbackListener gone;
            port = gone.Port();
        }
        url = "http://127.0.0.1:" + std::to_string(port) + "/v.txt";
        break;
    }
    case Refusal::SelfSignedCertificate:
        tls = std::make_unique<TestTlsServer>(VersionFile("1.37"));
        url = tls->Url("/v.txt");
        break;
    case Refusal::OversizedAnswer:
        server.Set("/v.txt", {200, std::string(static_cast<size_t>(NyCurlDownloader::kMaxBytes + 1), 'x'), "",
                              false, 0, true});
        break;
    case Refusal::RedirectionToFtp:
        server.Set("/v.txt", {302, "", "ftp" + url.substr(4), false});
        break;
    case Refusal::SilentServer:
        server.Set("/v.txt", {200, "", "", true});
        downloader = std::make_shared<NyCurlDownloader>(box / "cache/Tindrel", 500, 1000);
        break;
    }
    box.WriteFile("prog/Tindrel.hvupdate", "<WebPage>https://example.org/tindrel</WebPage>\n<Version>1.36"
                                           "</Version>\n<VersionFileRemote>" + url + "</VersionFileRemote>\n");
    RecordingUpdateUi ui;
    NyUpdateServices services{downloader, ui};
    BuiltinUpdateCheck(services, "Tindrel", box / "prog/", "", "-show");
    ASSERT_EQ(ui.results.size(), 1u);
    const std::string &message = ui.results[0].message;
    const size_t firstEnd = message.find("\r\n");
    ASSERT_NE(firstEnd, std::string::npos) << message;
    EXPECT_EQ(message.substr(0, firstEnd), "Could not download internet version file at " + url);
    const size_t reasonEnd = message.find("\r\n", firstEnd + 2);
    const std::string reason = message.substr(firstEnd + 2, reasonEnd - firstEnd - 2);
    EXPECT_NE(reason.find(GetParam().reason), std::string::npos) << message;
    EXPECT_EQ(message.substr(reasonEnd, 4), "\r\n\r\n") << "then the text the check always gives";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadReason,
    ::testing::ValuesIn(std::vector<ReasonCase>{
        {"ClosedPort", Refusal::ClosedPort, "Couldn't connect to server"},
        {"SelfSignedCertificate", Refusal::SelfSignedCertificate, "certificate"},
        {"OversizedAnswer", Refusal::OversizedAnswer, "the answer is larger than 16 MB"},
        {"RedirectionToFtp", Refusal::RedirectionToFtp, "ftp"},
        {"SilentServer", Refusal::SilentServer, "timed out"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WebCheckTest, CacheNamesComeFromAHashOfTheAddress) {
    server.SetBody("/dir/v.txt", "x");
    std::string local;
    ASSERT_TRUE(downloader_.DownloadToCacheFile(server.Url("/dir/v.txt"), local));
    const std::string kept = std::filesystem::path(local).filename().string();
    EXPECT_EQ(std::filesystem::path(local).parent_path(), std::filesystem::path(box / "cache/Tindrel"));
    EXPECT_EQ(local.find("v.txt"), std::string::npos);
    EXPECT_FALSE(downloader_.DownloadToCacheFile("ftp://127.0.0.1/v.txt", local));
    EXPECT_EQ(local, "");
    // A failed download leaves nothing behind, not even its temporary file.
    EXPECT_FALSE(downloader_.DownloadToCacheFile(server.Url("/gone.txt"), local));
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(box / "cache/Tindrel"))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{kept});
}

} // namespace
