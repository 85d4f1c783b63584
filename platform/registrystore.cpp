// The machine-wide registry as a read-only INI file that the installer (or the administrator)
// writes. Read on every call: it is asked a handful of times at start-up only.
#include "platform/registrystore.h"

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/inifile.h"
#include "platform/xdgfolders.h"

namespace registrystore {

namespace {

std::optional<std::string> &TestFile() {
    static std::optional<std::string> file;
    return file;
}

bool IsReadableFile(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

} // namespace

void SetStoreFileForTests(const std::string &path) {
    TestFile() = path;
}
void ClearStoreFileForTests() {
    TestFile().reset();
}

std::string StoreFile() {
    if (TestFile())
        return *TestFile();
    const std::string dirs = xdg::ConfigDirs();
    size_t pos = 0;
    while (pos <= dirs.size()) {
        size_t end = dirs.find(':', pos);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(pos, end - pos);
        pos = end + 1;
        // Relative entries are ignored, as the XDG convention asks.
        if (dir.empty() || dir[0] != '/')
            continue;
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        const std::string candidate = (dir == "/" ? "" : dir) + "/Halvarn/registry.ini";
        if (IsReadableFile(candidate))
            return candidate;
    }
    return {};
}

bool ReadString(const std::string &keyPath, const std::string &valueName, std::string &value) {
    value.clear();
    const std::string file = StoreFile();
    IniFile ini;
    if (file.empty() || !ini.Load(file))
        return false;
    return ini.Get(keyPath, valueName, value);
}

} // namespace registrystore

std::string ReadMachineRegistryString(const std::string &key, const std::string &valueName) {
    std::string value;
    if (!registrystore::ReadString(key, valueName, value))
        return {};
    // The values are paths typed by whoever installed the program.
    for (char &c : value)
        if (c == '\\')
            c = '/';
    return value;
}
