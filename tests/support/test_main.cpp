// main() of the test programs without widgets.
#include <gtest/gtest.h>

#include "tests/support/stateguard.h"

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::InstallStateGuard();
    return RUN_ALL_TESTS();
}
