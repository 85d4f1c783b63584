// How long a test waits for something that takes real time (a real program binary, a child process, a
// server, a worker thread, the speech decoder) before it calls the wait a hang.
//
// A bound is written for a normal build on a machine kept busy by other work; the checked build
// (AddressSanitizer and UBSan) runs several times slower, so there every bound grows by the factor its
// CTest limits grow by (NY_CHECKED_SLOWDOWN in tests/CMakeLists.txt, passed in as NY_TEST_SLOWDOWN).
// Tests check state, never time: a bound only keeps a hang from waiting for the CTest limit.
#pragma once

#include <chrono>
#include <thread>

#ifndef NY_TEST_SLOWDOWN
#error "NY_TEST_SLOWDOWN comes from tests/CMakeLists.txt through the testsupport library"
#endif

namespace testsupport {

// 1 in a normal build; the checked build's slowdown there.
inline constexpr int kBuildSlowdown = NY_TEST_SLOWDOWN;

// `ms`, a bound for a normal build, grown for the build under test.
constexpr int Patience(int ms) {
    return ms * kBuildSlowdown;
}

// The bound for one step of a real program under Xvfb: its first window, a file it writes, its exit
// after a signal or a key.
inline constexpr int kProgramPatienceMs = Patience(30000);

// Lets a real program run on for `ms` (grown for the build): past its first second, through one of its
// housekeeping ticks, or long enough that something it must not do would have happened by then.
inline void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(Patience(ms)));
}

} // namespace testsupport
