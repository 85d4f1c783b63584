// The shell's tests need one QApplication for the whole run; headless unless a platform is asked for.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>

#include <gtest/gtest.h>

#include "platform/image/imagepool.h"
#include "platform/registrystore.h"
#include "tests/support/optionwarnings.h"
#include "tests/support/qtstateguard.h"
#include "tests/support/stateguard.h"

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // No test plays to a sound card or listens to a microphone.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    // Device pixels, as the programs run.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // A runtime folder of this process's own: the single-instance check of the forms under test must
    // not meet the forms of tests running beside it (or a program the user runs).
    std::string runtime = (std::filesystem::temp_directory_path() / "tindrel-run-XXXXXX").string();
    if (mkdtemp(runtime.data()))
        qputenv("XDG_RUNTIME_DIR", runtime.c_str());
    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        ::testing::InitGoogleTest(&argc, argv);
        testsupport::InstallStateGuard();
        testsupport::GuardQtApplicationState();
        // Made once for the program: a test that starts a main form gives back what the form set.
        testsupport::GuardState("the shared decoder's reduced copies", [] {
            const auto copies = SharedDecodePool().ReducedCopies();
            return copies ? copies->Folder() : std::string("none");
        });
        testsupport::GuardState("the registry store", registrystore::StoreFile);
        // A read of an option the options dialog does not have fails the running test.
        testsupport::FailTestsOnUnknownOptions();
        result = RUN_ALL_TESTS();
    }
    std::error_code ec;
    std::filesystem::remove_all(runtime, ec);
    return result;
}
