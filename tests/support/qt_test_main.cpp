// Widget tests need one QApplication for the whole run; headless unless a platform is asked for. A read
// of an option the options dialog does not have fails the running test.
#include <QApplication>

#include <gtest/gtest.h>

#include "tests/support/optionwarnings.h"
#include "tests/support/qtstateguard.h"
#include "tests/support/stateguard.h"

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::InstallStateGuard();
    testsupport::GuardQtApplicationState();
    testsupport::FailTestsOnUnknownOptions();
    return RUN_ALL_TESTS();
}
