// An address-space limit for a test's own child process (a death test): a runaway allocation then
// fails at once (std::bad_alloc, which ends the child) instead of taking the machine's memory, so a
// bound that keeps a text or a buffer small fails its test when it is broken, whatever the machine
// holds. The limit stays for the rest of the process: set it only in a child.
//
// Not in the checked build: AddressSanitizer maps terabytes of shadow memory and cannot run under it.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>

#include <sys/resource.h>

namespace testsupport {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressLimitWorks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressLimitWorks = false;
#else
inline constexpr bool kAddressLimitWorks = true;
#endif
#else
inline constexpr bool kAddressLimitWorks = true;
#endif

// Caps the process's address space at what it maps now and `growth` bytes more; false when it could
// not.
inline bool LimitAddressSpaceGrowth(size_t growth) {
    std::ifstream status("/proc/self/status");
    std::string key;
    size_t kilobytes = 0;
    while (status >> key) {
        if (key == "VmSize:") {
            status >> kilobytes;
            break;
        }
    }
    if (kilobytes == 0)
        return false;
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(kilobytes) * 1024 + growth;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace testsupport
