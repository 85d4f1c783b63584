#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/programfile.h"
#include "tests/support/sandbox.h"

namespace {

dev_t DeviceOf(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_dev;
}

TEST(ProgramFile, ExecutableAndItsFolder) {
    const std::string exe = programfile::ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '/');
    EXPECT_EQ(exe.substr(exe.find_last_of('/') + 1), "platform_tests");
    struct stat st {};
    ASSERT_EQ(stat(exe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(programfile::ExecutableDir(), exe.substr(0, exe.find_last_of('/')));
}

TEST(ProgramFile, MountPointOfKnownPlaces) {
    EXPECT_EQ(programfile::MountPointOf("/"), "/");
    EXPECT_EQ(programfile::MountPointOf("/proc/self/status"), "/proc");
}

TEST(ProgramFile, MountPointHoldsThePath) {
    testsupport::SandBoxDir box;
    const std::string dir = box.MakeDir("a b/c");
    const std::string mount = programfile::MountPointOf(dir);
    ASSERT_FALSE(mount.empty());
    EXPECT_TRUE(mount == "/" || mount.back() != '/') << mount;
    EXPECT_EQ(DeviceOf(mount), DeviceOf(dir));
    // A path that does not exist yet is judged by its nearest existing folder.
    EXPECT_EQ(programfile::MountPointOf(dir + "/not/yet"), mount);
}

struct MountCase {
    const char *name;
    const char *path;
    const char *expected;
};

const char kMountInfo[] = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                          "30 22 8:2 / /mnt/data rw shared:2 - ext4 /dev/sda2 rw\n"
                          "31 22 8:3 / /media/usb\\040stick rw shared:3 - vfat /dev/sdb1 rw\n"
                          "32 30 8:4 /sub /mnt/data/inner rw shared:4 - ext4 /dev/sdc1 rw\n"
                          "garbage line\n";

const MountCase kMounts[] = {
    {"root", "/home/user", "/"},
    {"mount itself", "/mnt/data", "/mnt/data"},
    {"inside mount", "/mnt/data/x/y", "/mnt/data"},
    {"prefix is not a mount boundary", "/mnt/database/x", "/"},
    {"nested mount is longest", "/mnt/data/inner/z", "/mnt/data/inner"},
    {"escaped blank", "/media/usb stick/pics", "/media/usb stick"},
};

class MountInfo : public testing::TestWithParam<MountCase> {};

TEST_P(MountInfo, LongestMountPoint) {
    EXPECT_EQ(programfile::LongestMountPoint(kMountInfo, GetParam().path), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, MountInfo, testing::ValuesIn(kMounts), [](const auto &info) {
    std::string n = info.param.name;
    for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

} // namespace
