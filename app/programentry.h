// The body of each program's main: the Qt application, the main form and the options dialog, the
// one-time start-up and the event loop. Both programs run the same entry with their own branding.
#pragma once

#include "app/branding.h"

// The exit code: 0, also for a start the user abandoned or that handed over to a running instance; 1
// when the program could not run (no media root, an error that reached the entry), which it also says
// on one line of standard error.
int RunProgram(const NyBranding &branding, int argc, char **argv);
