// The sandbox that the real main form's widget tests start it in: a home and XDG folders of its own, a
// registry store of its own, and a program file beside a media root, so that a TMainForm starts as it
// would from an installed program. The form changes the working folder; it is given back afterwards.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/mainformunit.h"
#include "app/windowsystem_x11.h"
#include "platform/registrystore.h"
#include "tests/app/app_fakes.h"
#include "tests/support/freshdecodepool.h"
#include "tests/support/sandbox.h"

namespace testsupport {

class MainFormFixture : public ::testing::Test {
  protected:
    static inline const NyBranding kTindrel{"Tindrel", NyProduct::Tindrel, "Tindrel", "Solvane Screensaver"};

    MainFormFixture()
        : home_("HOME", box / "home"), config_("XDG_CONFIG_HOME", box / "home/.config"),
          data_("XDG_DATA_HOME", box / "home/.local/share"), dirs_("XDG_CONFIG_DIRS", box / "etc"),
          cwd_(std::filesystem::current_path()) {
        registrystore::SetStoreFileForTests(box / "registry.ini");
        box.MakeDir("prog/KsMedia");
        box.WriteFile("prog/Tindrel", "program");
    }
    ~MainFormFixture() override {
        registrystore::ClearStoreFileForTests();
        std::filesystem::current_path(cwd_);
    }

    std::string ProgramFile() const { return box / "prog/Tindrel"; }
    std::string SettingsPath() const { return box / "home/Documents/Halvarn/Tindrel/Tindrel.ini"; }

    // A Tindrel main form on the sandbox's program file, on the real window system; not started yet.
    std::unique_ptr<TMainForm> NewForm(std::vector<std::string> args = {}) {
        return std::make_unique<TMainForm>(kTindrel, NyStartInfo{ProgramFile(), std::move(args)}, windows,
                                           messages);
    }

    SandBoxDir box;

  private:
    FreshDecodePool pool_;
    ScopedEnv home_, config_, data_, dirs_;
    std::filesystem::path cwd_;

  protected:
    NyX11WindowSystem windows;
    apptest::FakeMessages messages;
};

} // namespace testsupport
