// The running program file and the file system it sits on.
#pragma once

#include <string>

namespace programfile {

std::string ExecutablePath(); // /proc/self/exe, resolved
std::string ExecutableDir();  // its folder, without a trailing '/'
// The mount point of the file system that holds the path ("/" at worst), without trailing '/'
// except for "/" itself.
std::string MountPointOf(const std::string &path);
// The longest mount point of /proc/self/mountinfo text that holds the absolute path; empty when none.
std::string LongestMountPoint(const std::string &mountinfoText, const std::string &path);

} // namespace programfile
