// Tindrel: the picture-and-word toy for young children.
#include "app/programentry.h"

namespace {

const NyBranding kBranding = {
    "Tindrel",            // title
    NyProduct::Tindrel,   //
    "Tindrel",            // configuration folder's product name
    "Solvane Screensaver" // the screensaver's installer key (searched only by a program named Solvane)
};

} // namespace

int main(int argc, char **argv) {
    return RunProgram(kBranding, argc, argv);
}
