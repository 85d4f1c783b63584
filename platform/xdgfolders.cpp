// The user's folders after the XDG base-directory and user-dirs conventions. Read from the
// environment on every call (tests and the shell may change it); cheap enough for start-up use.
#include "platform/xdgfolders.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace xdg {

namespace {

std::string Env(const char *name) {
    const char *v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

void StripTrailingSlashes(std::string &path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
}

std::string Join(const std::string &base, const std::string &rel) {
    if (base.empty())
        return {};
    if (rel.empty())
        return base;
    return base == "/" ? "/" + rel : base + "/" + rel;
}

// The convention ignores relative values: they would depend on the current folder.
std::string AbsoluteEnvOr(const char *name, const std::string &fallbackUnderHome) {
    std::string v = Env(name);
    if (!v.empty() && v[0] == '/') {
        StripTrailingSlashes(v);
        return v;
    }
    return Join(Home(), fallbackUnderHome);
}

// The value of a shell assignment as xdg-user-dirs writes it: "$HOME/Documents" or "/abs/path".
std::string ParseUserDirValue(std::string raw) {
    std::string v;
    if (!raw.empty() && raw[0] == '"') {
        for (size_t i = 1; i < raw.size() && raw[i] != '"'; ++i) {
            if (raw[i] == '\\' && i + 1 < raw.size())
                ++i;
            v += raw[i];
        }
    } else {
        v = raw;
        const size_t end = v.find_first_of(" \t\r");
        if (end != std::string::npos)
            v.resize(end);
    }
    if (v.compare(0, 5, "$HOME") == 0 && (v.size() == 5 || v[5] == '/')) {
        std::string rest = v.substr(5);
        while (!rest.empty() && rest[0] == '/')
            rest.erase(0, 1);
        v = Join(Home(), rest);
    } else if (v.empty() || v[0] != '/') {
        return {};
    }
    StripTrailingSlashes(v);
    return v;
}

} // namespace

std::string Home() {
    std::string home = Env("HOME");
    if (home.empty()) {
        if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
            home = pw->pw_dir;
    }
    StripTrailingSlashes(home);
    return home;
}

std::string ConfigHome() {
    return AbsoluteEnvOr("XDG_CONFIG_HOME", ".config");
}
std::string DataHome() {
    return AbsoluteEnvOr("XDG_DATA_HOME", ".local/share");
}
std::string CacheHome() {
    return AbsoluteEnvOr("XDG_CACHE_HOME", ".cache");
}

std::string ConfigDirs() {
    const std::string v = Env("XDG_CONFIG_DIRS");
    return v.empty() ? std::string("/etc/xdg") : v;
}

std::string DocumentsDir() {
    return UserDir("XDG_DOCUMENTS_DIR", "Documents");
}
std::string PicturesDir() {
    return UserDir("XDG_PICTURES_DIR", "Pictures");
}

std::string UserDir(const std::string &name, const std::string &fallbackUnderHome) {
    const std::string file = ConfigHome();
    std::string found;
    if (!file.empty()) {
        std::ifstream in(Join(file, "user-dirs.dirs"));
        std::string line;
        while (std::getline(in, line)) {
            size_t p = line.find_first_not_of(" \t");
            if (p == std::string::npos || line[p] == '#')
                continue;
            if (line.compare(p, name.size(), name) != 0 || p + name.size() >= line.size() ||
                line[p + name.size()] != '=')
                continue;
            // Later assignments win, as when the file is sourced by a shell.
            std::string v = ParseUserDirValue(line.substr(p + name.size() + 1));
            if (!v.empty())
                found = v;
        }
    }
    return found.empty() ? Join(Home(), fallbackUnderHome) : found;
}

} // namespace xdg
