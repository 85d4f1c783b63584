// Field files: '@name=value' starts a field, following lines continue it, '@name:value' appends.
// The word index reads its directive files with it. Read-only.
#pragma once

#include <string>

#include "foundation/nyutils_mini.h"

class TFieldFile {
  public:
    TFieldFile() = default;
    virtual ~TFieldFile() = default;

    std::string GetField(const std::string &name, const std::string &defaultValue) const;
    void SetField(const std::string &name, const std::string &value);
    void AppendField(const std::string &name, const std::string &value, const std::string &separator);
    void Clear();
    void LoadFromFile(const std::string &path);
    // The same for text already read (as a file's contents after its decoding); "filename" is set
    // to `path`.
    void LoadFromText(const std::string &path, std::string contents);

    NyStrStrMapT fields;
};
