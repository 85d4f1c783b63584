// Solvane: the same engine as a screensaver of pictures and quotes.
#include "app/programentry.h"

namespace {

const NyBranding kBranding = {
    "Solvane",            // title
    NyProduct::Solvane,   //
    "Kestrum",            // configuration folder's product name: the shared project's
    "Solvane Screensaver" // the screensaver's installer key, searched after the program's own
};

} // namespace

int main(int argc, char **argv) {
    return RunProgram(kBranding, argc, argv);
}
