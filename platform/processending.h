// One flag for "the program is ending", set from a SIGTERM/SIGINT handler (so only a lock-free
// atomic store) and read by every wait that could keep the GUI thread from its event loop: a wait
// for a picture, for a child process. Such a wait gives up as soon as the flag is set, so the
// program ends at once in every state.
#pragma once

#include <atomic>

inline std::atomic<bool> gNyProcessEnding{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

inline void MarkProcessEnding() {
    gNyProcessEnding.store(true, std::memory_order_relaxed);
}

inline bool IsProcessEnding() {
    return gNyProcessEnding.load(std::memory_order_relaxed);
}
