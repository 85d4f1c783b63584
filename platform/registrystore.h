// The machine-wide registry, read-only, backed by "Halvarn/registry.ini" in the XDG config folders
// ($XDG_CONFIG_DIRS, default /etc/xdg). One section per key path, e.g.
//   [SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Tindrel]
//   InstallLocation=/opt/Tindrel
// Key paths, value names and section names compare without regard to case.
#pragma once

#include <string>

namespace registrystore {

// Where the store is read from: the first readable candidate. Tests point it at their own file.
void SetStoreFileForTests(const std::string &path);
void ClearStoreFileForTests();
std::string StoreFile();

// False when the key or the value is missing.
bool ReadString(const std::string &keyPath, const std::string &valueName, std::string &value);

} // namespace registrystore

// A path kept in the store ('\\' read as '/'); empty when the key or the value is missing.
std::string ReadMachineRegistryString(const std::string &key, const std::string &valueName);
