// Reduced copies of large photos through the real main form on Qt's offscreen platform: a typed
// letter shows the word's photo whether or not the user's cache folder can be written, and a
// writable one gets the photo's copy.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include "app/mainformunit.h"
#include "app/windowsystem_x11.h"
#include "options/optionsform.h"
#include "platform/image/imagepool.h"
#include "platform/registrystore.h"
#include "scene/imageframeunit.h"
#include "scene/main_show.h"
#include "tests/app/app_fakes.h"
#include "tests/support/freshdecodepool.h"
#include "tests/support/patience.h"
#include "tests/support/sandbox.h"
#include "tests/support/sinewav.h"

namespace {

namespace fs = std::filesystem;
using testsupport::SandBoxDir;
using testsupport::ScopedEnv;

const NyBranding kTindrel{"Tindrel", NyProduct::Tindrel, "Tindrel", "Solvane Screensaver"};

bool WaitFor(const std::function<bool()> &done) {
    return QTest::qWaitFor(done, testsupport::Patience(15000));
}

class ReducedCopiesFormTest : public ::testing::TestWithParam<bool> {
  protected:
    ReducedCopiesFormTest()
        : home_("HOME", box / "home"), config_("XDG_CONFIG_HOME", box / "home/.config"),
          data_("XDG_DATA_HOME", box / "home/.local/share"), dirs_("XDG_CONFIG_DIRS", box / "etc"),
          // Unwritable: below a file, which not even root can make a folder in.
          cache_("XDG_CACHE_HOME", GetParam() ? box / "home/.cache" : box / "not-a-folder/cache"),
          cwd_(fs::current_path()) {
        registrystore::SetStoreFileForTests(box / "registry.ini");
        box.WriteFile("not-a-folder", "x");
        box.WriteFile("prog/Tindrel", "program");
        // A photo far larger than a monitor: it gets a copy once it was shown.
        QImage photo(4000, 3000, QImage::Format_RGB32);
        photo.fill(Qt::red);
        fs::create_directories(box / "prog/KsMedia/Animals");
        EXPECT_TRUE(photo.save(QString::fromStdString(box / "prog/KsMedia/Animals/cat_1.jpg"), "JPG"));
        box.WriteFile("prog/KsMedia/Animals/cat_1.wav", testsupport::SineWav(0.2));
        options.SetChecked(nyoption::GroupBoxMonitorSplitting, false);
        // Cells stay within one of the two 1920 x 1080 monitors, so the photo is well above any.
        options.SetChecked(nyoption::acCheckBoxDontMergeCells, true);
        options.SetChecked(nyoption::CheckBoxShowSpeechInstructionsOnStart, false);
        options.SetChecked(nyoption::CheckBoxEnableSpeechRecognition, false);
    }
    // The form changes the working folder to its program's.
    ~ReducedCopiesFormTest() override {
        registrystore::ClearStoreFileForTests();
        fs::current_path(cwd_);
    }

    std::unique_ptr<TMainForm> Start() {
        auto form = std::make_unique<TMainForm>(kTindrel, NyStartInfo{box / "prog/Tindrel", {}}, windows, messages);
        form->SetQuitHandler([] {});
        form->SetOptionsForm(&options);
        form->StartupAfterFormsCreated();
        return form;
    }

    // Types C and waits for the screen; the picture panels that show a picture. `width`: the width
    // of the pixels the last of them holds.
    int ShowCat(TMainForm &form, int *width = nullptr) {
        QTest::keyClick(&form, Qt::Key_C);
        EXPECT_TRUE(WaitFor([&] {
            return !form.TimerScreenAdvance().Enabled() && !form.Scene().scenebuilding && !form.Show().Frames().empty();
        }));
        int shown = 0;
        for (const auto &panel : form.Show().Frames())
            if (auto *picture = dynamic_cast<TImageFrame *>(panel.get());
                picture && picture->isVisible() && !picture->ShownPicture().IsNull()) {
                ++shown;
                if (width)
                    *width = picture->ShownPicture().image.width();
            }
        return shown;
    }

    SandBoxDir box;
    testsupport::FreshDecodePool pool_;
    ScopedEnv home_, config_, data_, dirs_, cache_;
    ScopedEnv driver_{"SDL_AUDIODRIVER", "dummy"};
    fs::path cwd_;
    NyX11WindowSystem windows;
    apptest::FakeMessages messages;
    TOptionsForm options{NyProduct::Tindrel};
};

TEST_P(ReducedCopiesFormTest, PhotoIsShownAndCopiedWhereTheCacheAllows) {
    auto form = Start();
    form->show();
    ASSERT_TRUE(WaitFor([&] { return !form->Life().rebuildpending && !form->Scene().scenebuilding; }));
    EXPECT_GE(ShowCat(*form), 1);

    const std::shared_ptr<NyReducedCopies> copies = SharedDecodePool().ReducedCopies();
    ASSERT_NE(copies, nullptr);
    copies->WaitIdle();
    const std::string copy = copies->CopyPath(box / "prog/KsMedia/Animals/cat_1.jpg");
    EXPECT_EQ(fs::exists(copy), GetParam());
    if (GetParam()) {
        EXPECT_EQ(fs::path(copy).parent_path().string(),
                  box / ("home/.cache/" + QCoreApplication::applicationName().toStdString() + "/reduced"));
    }

    // The next screen of the word, from the copy (1920 x 1440, which covers a monitor) or from the
    // original again (at 1/2, 2000 x 1500).
    SharedDecodePool().Cache().Clear();
    form->WordState().currentword.clear();
    int width = 0;
    EXPECT_GE(ShowCat(*form, &width), 1);
    EXPECT_EQ(width, GetParam() ? 1920 : 2000);
    form->close();
}

INSTANTIATE_TEST_SUITE_P(CacheFolder, ReducedCopiesFormTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Writable" : "Unwritable");
                         });

} // namespace
