// The single-instance check: a second check of the same program file name hands over, another name
// does not, a socket left behind by a crashed instance is taken over, a socket file of another user is
// never trusted, and without a runtime folder the user's private folder in the temporary folder is used
// only when it passes its checks.
#include <filesystem>
#include <functional>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "platform/singleinstance.h"
#include "tests/support/sandbox.h"
#include "tests/support/stateguard.h"

namespace {

using Outcome = NySingleInstance::Outcome;
using testsupport::SandBoxDir;
using testsupport::ScopedEnv;

class SingleInstanceTest : public ::testing::Test {
  protected:
    SingleInstanceTest()
        : runtime_("XDG_RUNTIME_DIR", box.MakeDir("run")), tmp_("TMPDIR", box.MakeDir("tmp")) {}

    SandBoxDir box;
    ScopedEnv runtime_, tmp_;
};

TEST_F(SingleInstanceTest, SecondOfTheSameNameHandsOver) {
    NySingleInstance first, second, other;
    EXPECT_EQ(first.Init("Tindrel", {}), Outcome::First);
    EXPECT_EQ(NySingleInstance::SocketPath("Tindrel"),
              box / ("run/Tindrel-" + std::to_string(getuid()) + ".instance"));
    EXPECT_EQ(second.Init("Tindrel", {"/s", "with blank"}), Outcome::HandedOver);
    // The file name decides, extension and all.
    EXPECT_EQ(other.Init("ssTindrel.scr", {}), Outcome::First);
}

TEST_F(SingleInstanceTest, EndedInstanceFreesTheName) {
    {
        NySingleInstance first;
        ASSERT_EQ(first.Init("Solvane", {}), Outcome::First);
    }
    NySingleInstance next;
    EXPECT_EQ(next.Init("Solvane", {}), Outcome::First);
}

TEST_F(SingleInstanceTest, StaleSocketOfACrashedInstanceIsTakenOver) {
    // A socket file nobody listens on, as a killed instance leaves it.
    const std::string path = NySingleInstance::SocketPath("Tindrel");
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    close(fd);
    ASSERT_TRUE(std::filesystem::exists(path));

    NySingleInstance first, second;
    EXPECT_EQ(first.Init("Tindrel", {}), Outcome::First);
    EXPECT_EQ(second.Init("Tindrel", {}), Outcome::HandedOver);
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderAPrivateFolderInTheTemporaryFolderServes) {
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const std::string folder = box / ("tmp/Halvarn-" + std::to_string(getuid()));
    // What another user could leave in the temporary folder itself no longer matters.
    box.WriteFile("tmp/Tindrel-" + std::to_string(getuid()) + ".instance.lock", "");
    NySingleInstance first, second;
    EXPECT_EQ(first.Init("Tindrel", {}), Outcome::First);
    EXPECT_EQ(NySingleInstance::SocketPath("Tindrel"),
              folder + "/Tindrel-" + std::to_string(getuid()) + ".instance");
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(second.Init("Tindrel", {}), Outcome::HandedOver);
}

// A private folder that is not: whoever can enter it could take the socket's or the lock's name first.
struct FolderCase {
    const char *name;
    bool needsRoot; // making a file of another user
    std::function<void(const std::string &folder, const SandBoxDir &box)> make;
    const char *problem; // in the line on standard error
};

void PrintTo(const FolderCase &c, std::ostream *os) {
    *os << c.name;
}

class UnfitFolder : public SingleInstanceTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(UnfitFolder, IsNotUsedAndTheCheckIsSkippedWithALine) {
    const FolderCase &c = GetParam();
    if (c.needsRoot && getuid() != 0)
        GTEST_SKIP() << "making a folder of another user needs root";
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const std::string folder = box / ("tmp/Halvarn-" + std::to_string(getuid()));
    c.make(folder, box);

    testing::internal::CaptureStderr();
    NySingleInstance first, second;
    const Outcome outcome = first.Init("Tindrel", {});
    const Outcome again = second.Init("Tindrel", {});
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome, Outcome::NotChecked);
    EXPECT_EQ(again, Outcome::NotChecked) << "never handed over through that folder";
    const std::string line =
        "Tindrel: not checking for another running instance: " + folder + " " + c.problem + "\n";
    EXPECT_EQ(said, line + line) << "one line for each start";
    EXPECT_EQ(NySingleInstance::SocketPath("Tindrel"), "");
    EXPECT_FALSE(std::filesystem::exists(folder + "/Tindrel-" + std::to_string(getuid()) + ".instance"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Tindrel-" + std::to_string(getuid()) + ".instance.lock"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnfitFolder,
    ::testing::Values(FolderCase{"AnotherOwner", true,
                                 [](const std::string &folder, const SandBoxDir &) {
                                     ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
                                     ASSERT_EQ(chown(folder.c_str(), 12345, 12345), 0);
                                 },
                                 "belongs to another user"},
                      FolderCase{"OpenToOthers", false,
                                 [](const std::string &folder, const SandBoxDir &) {
                                     ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
                                     ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
                                 },
                                 "is open to other users (mode 0755, not 0700)"},
                      FolderCase{"WritableByTheGroup", false,
                                 [](const std::string &folder, const SandBoxDir &) {
                                     ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
                                     ASSERT_EQ(chmod(folder.c_str(), 0770), 0);
                                 },
                                 "is open to other users (mode 0770, not 0700)"},
                      // A link could be pointed at another folder by its owner whenever it likes.
                      FolderCase{"LinkToAPrivateFolder", false,
                                 [](const std::string &folder, const SandBoxDir &box) {
                                     const std::string real = box.MakeDir("real");
                                     ASSERT_EQ(chmod(real.c_str(), 0700), 0);
                                     ASSERT_EQ(symlink(real.c_str(), folder.c_str()), 0);
                                 },
                                 "is not a folder"},
                      FolderCase{"AFile", false,
                                 [](const std::string &folder, const SandBoxDir &) {
                                     std::FILE *f = std::fopen(folder.c_str(), "w");
                                     ASSERT_NE(f, nullptr);
                                     std::fclose(f);
                                 },
                                 "is not a folder"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SingleInstanceTest, AnotherUsersSocketFileIsLeftAlone) {
    if (getuid() != 0)
        GTEST_SKIP() << "making a file of another user needs root";
    const std::string path = NySingleInstance::SocketPath("Tindrel");
    box.WriteFile("run/" + std::filesystem::path(path).filename().string(), "");
    ASSERT_EQ(chown(path.c_str(), 12345, 12345), 0);
    NySingleInstance first;
    EXPECT_EQ(first.Init("Tindrel", {}), Outcome::NotChecked);
    EXPECT_TRUE(std::filesystem::exists(path));
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::InstallStateGuard();
    return RUN_ALL_TESTS();
}
