// The single-instance check: a second check of the same program file name hands over, another name
// does not, a socket left behind by a crashed instance is taken over, and a socket file of another
// user is never trusted.
#include <filesystem>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "platform/singleinstance.h"
#include "tests/support/sandbox.h"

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

TEST_F(SingleInstanceTest, WithoutARuntimeFolderTheTemporaryFolderServes) {
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    NySingleInstance first, second;
    EXPECT_EQ(first.Init("Tindrel", {}), Outcome::First);
    EXPECT_EQ(NySingleInstance::SocketPath("Tindrel"),
              box / ("tmp/Tindrel-" + std::to_string(getuid()) + ".instance"));
    EXPECT_EQ(second.Init("Tindrel", {}), Outcome::HandedOver);
}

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
    return RUN_ALL_TESTS();
}
