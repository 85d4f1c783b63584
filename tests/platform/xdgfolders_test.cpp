#include <gtest/gtest.h>

#include "platform/xdgfolders.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::SandBoxDir;
using testsupport::ScopedEnv;

class XdgFolders : public testing::Test {
  protected:
    SandBoxDir box;
    std::string home = box.MakeDir("home");
    ScopedEnv homeEnv{"HOME", home};
    ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv data{"XDG_DATA_HOME", std::nullopt};
    ScopedEnv cache{"XDG_CACHE_HOME", std::nullopt};
    ScopedEnv dirs{"XDG_CONFIG_DIRS", std::nullopt};
};

TEST_F(XdgFolders, DefaultsUnderHome) {
    EXPECT_EQ(xdg::Home(), home);
    EXPECT_EQ(xdg::ConfigHome(), home + "/.config");
    EXPECT_EQ(xdg::DataHome(), home + "/.local/share");
    EXPECT_EQ(xdg::CacheHome(), home + "/.cache");
    EXPECT_EQ(xdg::ConfigDirs(), "/etc/xdg");
    EXPECT_EQ(xdg::DocumentsDir(), home + "/Documents");
    EXPECT_EQ(xdg::PicturesDir(), home + "/Pictures");
}

TEST_F(XdgFolders, EnvironmentOverridesAndTheirLimits) {
    {
        ScopedEnv c("XDG_CONFIG_HOME", box / "cfg/");
        ScopedEnv h("HOME", home + "/");
        EXPECT_EQ(xdg::ConfigHome(), box / "cfg");
        EXPECT_EQ(xdg::Home(), home);
    }
    {
        // Relative values are ignored by the convention.
        ScopedEnv d("XDG_DATA_HOME", "relative/share");
        EXPECT_EQ(xdg::DataHome(), home + "/.local/share");
    }
    ScopedEnv d("XDG_CONFIG_DIRS", "/a:/b");
    EXPECT_EQ(xdg::ConfigDirs(), "/a:/b");
}

struct UserDirCase {
    const char *name;
    const char *line; // "<HOME>" stands for the sandbox home
    const char *expected;
};

const UserDirCase kUserDirs[] = {
    {"home relative", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"", "<HOME>/Docs"},
    {"absolute", "XDG_DOCUMENTS_DIR=\"/srv/docs/\"", "/srv/docs"},
    {"escaped quote and blanks", "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\" \"", "<HOME>/My \"Docs\" "},
    {"unquoted", "XDG_DOCUMENTS_DIR=$HOME/Papers", "<HOME>/Papers"},
    {"home itself", "XDG_DOCUMENTS_DIR=\"$HOME/\"", "<HOME>"},
    {"commented out", "# XDG_DOCUMENTS_DIR=\"$HOME/Docs\"", "<HOME>/Documents"},
    {"other entry only", "XDG_DOCUMENTS_DIRX=\"$HOME/Docs\"", "<HOME>/Documents"},
    {"relative value ignored", "XDG_DOCUMENTS_DIR=\"Docs\"", "<HOME>/Documents"},
    {"later line wins", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"", "<HOME>/B"},
    {"CR LF file", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\r", "<HOME>/Docs"},
};

class UserDirs : public XdgFolders, public testing::WithParamInterface<UserDirCase> {};

TEST_P(UserDirs, ReadsUserDirsFile) {
    const UserDirCase &c = GetParam();
    box.WriteFile("home/.config/user-dirs.dirs",
                  std::string("# written by xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Pics\"\n") +
                      c.line + "\n");
    std::string expected = c.expected;
    if (expected.rfind("<HOME>", 0) == 0)
        expected = home + expected.substr(6);
    EXPECT_EQ(xdg::DocumentsDir(), expected);
    EXPECT_EQ(xdg::PicturesDir(), home + "/Pics");
}

INSTANTIATE_TEST_SUITE_P(Cases, UserDirs, testing::ValuesIn(kUserDirs), [](const auto &info) {
    std::string n = info.param.name;
    for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST_F(XdgFolders, UserDirsFileFollowsConfigHome) {
    box.WriteFile("cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n");
    ScopedEnv c("XDG_CONFIG_HOME", box / "cfg");
    EXPECT_EQ(xdg::UserDir("XDG_DOCUMENTS_DIR", "Documents"), home + "/Elsewhere");
    EXPECT_EQ(xdg::UserDir("XDG_MUSIC_DIR", "Music"), home + "/Music");
}

} // namespace
