// Test helpers: a temporary folder removed at the end of the test, and an environment variable
// that is restored at the end of the test.
#pragma once

#include <optional>
#include <string>

namespace testsupport {

class SandBoxDir {
  public:
    SandBoxDir();
    ~SandBoxDir();
    SandBoxDir(const SandBoxDir &) = delete;
    SandBoxDir &operator=(const SandBoxDir &) = delete;

    // Absolute path without trailing '/'.
    const std::string &Path() const { return path_; }
    std::string operator/(const std::string &relative) const { return path_ + "/" + relative; }

    // Writes a file (creating its folders); returns its full path.
    std::string WriteFile(const std::string &relative, const std::string &content) const;
    std::string MakeDir(const std::string &relative) const;

  private:
    std::string path_;
};

class ScopedEnv {
  public:
    // value nullopt unsets the variable for the scope.
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

std::string ReadWholeFile(const std::string &path);

} // namespace testsupport
