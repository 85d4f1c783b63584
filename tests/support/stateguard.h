// A test gives back what it changed in its process: the environment, the working folder, the file mode
// mask, the handlers of the signals that end a program, the flag that says the program is ending, and
// what a test program adds of its own. CTest runs each test in a process of its own, which hides a test
// that leaves a change for the next; the guard compares the state at each test's end with its start
// and fails the test that left a change, so that it shows under CTest as well as in a whole run.
#pragma once

#include <functional>
#include <string>

namespace testsupport {

// Adds the guard to the test program; once, before RUN_ALL_TESTS.
void InstallStateGuard();

// More state to guard in the test programs that link this: `describe` gives it as lines of text. True,
// so that a test file can register at namespace scope: `const bool kGuarded = GuardState(...);`.
bool GuardState(std::string name, std::function<std::string()> describe);

} // namespace testsupport
