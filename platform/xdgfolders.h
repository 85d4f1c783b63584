// The user's folders after the XDG base-directory and user-dirs conventions. Every result is an
// absolute path without a trailing '/' (or empty when there is no such folder).
#pragma once

#include <string>

namespace xdg {

std::string Home();         // $HOME
std::string ConfigHome();   // $XDG_CONFIG_HOME, default ~/.config
std::string DataHome();     // $XDG_DATA_HOME, default ~/.local/share
std::string CacheHome();    // $XDG_CACHE_HOME, default ~/.cache
std::string ConfigDirs();   // $XDG_CONFIG_DIRS, default /etc/xdg (':'-separated)
std::string DocumentsDir(); // XDG_DOCUMENTS_DIR of user-dirs.dirs, default ~/Documents
std::string PicturesDir();  // XDG_PICTURES_DIR of user-dirs.dirs, default ~/Pictures

// One entry of $XDG_CONFIG_HOME/user-dirs.dirs ("XDG_DOCUMENTS_DIR" ...), "$HOME" expanded.
std::string UserDir(const std::string &name, const std::string &fallbackUnderHome);

} // namespace xdg
