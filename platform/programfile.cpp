// The running program file and the file system it sits on. %APPDIR% and %APPDRIVE% are built from
// these; the mount point plays the part a drive letter plays elsewhere.
#include "platform/programfile.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace programfile {

namespace {

// Mount points in mountinfo escape space, tab, newline and backslash as three octal digits.
std::string UnescapeMountField(const std::string &field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                     (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

bool IsUnder(const std::string &path, const std::string &mount) {
    if (mount == "/")
        return !path.empty() && path[0] == '/';
    return path.compare(0, mount.size(), mount) == 0 &&
           (path.size() == mount.size() || path[mount.size()] == '/');
}

// The nearest existing folder at or above the path, resolved; empty when nothing can be resolved.
std::string ResolveExisting(std::string path) {
    if (path.empty())
        return {};
    if (path[0] != '/') {
        char *cwd = getcwd(nullptr, 0);
        if (!cwd)
            return {};
        path = std::string(cwd) + "/" + path;
        free(cwd);
    }
    for (;;) {
        if (char *real = realpath(path.c_str(), nullptr)) {
            std::string out(real);
            free(real);
            return out;
        }
        const size_t slash = path.find_last_of('/');
        if (slash == 0 || slash == std::string::npos)
            return "/";
        path.resize(slash);
    }
}

std::string MountPointByDevice(const std::string &resolved) {
    struct stat st {};
    if (stat(resolved.c_str(), &st) != 0)
        return "/";
    std::string cur = resolved;
    while (cur != "/") {
        const size_t slash = cur.find_last_of('/');
        const std::string parent = slash == 0 ? "/" : cur.substr(0, slash);
        struct stat pst {};
        if (stat(parent.c_str(), &pst) != 0 || pst.st_dev != st.st_dev)
            return cur;
        cur = parent;
    }
    return "/";
}

} // namespace

std::string LongestMountPoint(const std::string &mountinfoText, const std::string &path) {
    std::istringstream lines(mountinfoText);
    std::string line;
    std::string best;
    while (std::getline(lines, line)) {
        // Fields: id, parent id, major:minor, root, mount point, ...
        std::istringstream fields(line);
        std::string id, parent, dev, root, mount;
        if (!(fields >> id >> parent >> dev >> root >> mount))
            continue;
        mount = UnescapeMountField(mount);
        if (mount.empty() || mount[0] != '/')
            continue;
        if (IsUnder(path, mount) && mount.size() > best.size())
            best = mount;
    }
    return best;
}

std::string ExecutablePath() {
    std::vector<char> buf(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        if (static_cast<size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

std::string ExecutableDir() {
    const std::string exe = ExecutablePath();
    const size_t slash = exe.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : exe.substr(0, slash);
}

std::string MountPointOf(const std::string &path) {
    const std::string resolved = ResolveExisting(path);
    if (resolved.empty())
        return "/";
    std::ifstream in("/proc/self/mountinfo");
    if (in) {
        std::stringstream text;
        text << in.rdbuf();
        const std::string best = LongestMountPoint(text.str(), resolved);
        if (!best.empty())
            return best;
    }
    return MountPointByDevice(resolved);
}

} // namespace programfile
