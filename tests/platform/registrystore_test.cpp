#include <gtest/gtest.h>

#include "platform/registrystore.h"
#include "tests/support/sandbox.h"
#include "tests/support/stateguard.h"

namespace {

// The store file a test sets for itself is the process's: the test clears it again.
[[maybe_unused]] const bool kStoreGuarded =
    testsupport::GuardState("the registry store", registrystore::StoreFile);

using testsupport::SandBoxDir;
using testsupport::ScopedEnv;

struct StoreFileGuard {
    ~StoreFileGuard() { registrystore::ClearStoreFileForTests(); }
};

TEST(RegistryStore, ReadsValuesIgnoringCase) {
    SandBoxDir box;
    StoreFileGuard guard;
    registrystore::SetStoreFileForTests(box.WriteFile(
        "registry.ini", "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tindrel_is1]\n"
                        "InstallLocation=C:\\Program Files\\Tindrel\\\n"));
    struct Case {
        const char *key;
        const char *value;
        bool found;
        const char *expected;
    } cases[] = {
        {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tindrel_is1", "InstallLocation", true,
         "C:\\Program Files\\Tindrel\\"},
        {"software\\microsoft\\windows\\currentversion\\uninstall\\TINDREL_IS1", "installlocation", true,
         "C:\\Program Files\\Tindrel\\"},
        {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Solvane_is1", "InstallLocation", false,
         ""},
        {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tindrel_is1", "DisplayName", false, ""},
    };
    for (const Case &c : cases) {
        std::string v = "stale";
        EXPECT_EQ(registrystore::ReadString(c.key, c.value, v), c.found) << c.key << " " << c.value;
        EXPECT_EQ(v, c.expected) << c.key << " " << c.value;
    }
}

TEST(RegistryStore, MissingStoreFileReadsNothing) {
    SandBoxDir box;
    StoreFileGuard guard;
    registrystore::SetStoreFileForTests(box / "none.ini");
    std::string v;
    EXPECT_FALSE(registrystore::ReadString("A", "B", v));
    EXPECT_EQ(v, "");
}

TEST(RegistryStore, FirstConfigDirHoldingTheFileWins) {
    SandBoxDir box;
    registrystore::ClearStoreFileForTests();
    box.MakeDir("empty");
    const std::string second = box.WriteFile("second/Halvarn/registry.ini", "[K]\nv=second\n");
    box.WriteFile("third/Halvarn/registry.ini", "[K]\nv=third\n");
    ScopedEnv dirs("XDG_CONFIG_DIRS",
                   "relative:" + box / "empty" + ":" + box / "second/" + ":" + box / "third");
    EXPECT_EQ(registrystore::StoreFile(), second);
    std::string v;
    EXPECT_TRUE(registrystore::ReadString("k", "V", v));
    EXPECT_EQ(v, "second");
}

TEST(RegistryStore, NoStoreInAnyConfigDir) {
    SandBoxDir box;
    registrystore::ClearStoreFileForTests();
    box.MakeDir("Halvarn/registry.ini"); // a folder, not a file
    ScopedEnv dirs("XDG_CONFIG_DIRS", box.Path());
    EXPECT_EQ(registrystore::StoreFile(), "");
}

TEST(MachineRegistry, ReadsTypedPathWithSlashes) {
    SandBoxDir box;
    StoreFileGuard guard;
    registrystore::SetStoreFileForTests(
        box.WriteFile("registry.ini", "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tindrel]\n"
                                      "InstallLocation=\\opt\\Tindrel\\\n"));
    EXPECT_EQ(ReadMachineRegistryString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tindrel",
                                        "InstallLocation"),
              "/opt/Tindrel/");
    EXPECT_EQ(ReadMachineRegistryString("SOFTWARE\\Missing", "InstallLocation"), "");
    EXPECT_EQ(ReadMachineRegistryString("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tindrel",
                                        "Missing"),
              "");
}

} // namespace
