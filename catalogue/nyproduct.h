// Which of the two programs built from these sources is running. The engine is shared; the few places
// where the screensaver build behaves differently (no sounds, its own scan masks, a single media folder)
// ask this value instead of being compiled twice.
#pragma once

enum class NyProduct {
    Tindrel, // the children's toy: sounds, '|' folder lists
    Solvane, // the screensaver: pictures only, one folder text taken whole
};
