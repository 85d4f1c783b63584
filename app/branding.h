// What differs between the two programs built from these sources, given by each program's main.
#pragma once

#include "catalogue/nyproduct.h"

struct NyBranding {
    const char *title;       // the application's title: "Tindrel" or "Solvane"
    NyProduct product;       //
    const char *productName; // names the configuration folder: "Tindrel", or "Kestrum" for the screensaver
    // The screensaver product's display name, whose installer key is also searched for the media root
    // when the program is named "Solvane".
    const char *screensaverDisplayName;
};
