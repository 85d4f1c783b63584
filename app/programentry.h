// The body of each program's main: the Qt application, the main form and the options dialog, the
// one-time start-up and the event loop. Both programs run the same entry with their own branding.
#pragma once

#include "app/branding.h"

int RunProgram(const NyBranding &branding, int argc, char **argv);
