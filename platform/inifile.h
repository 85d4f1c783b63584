// A small INI reader: sections of key=value lines. Written for the registry store now and the
// settings file later; unlike QSettings it keeps '\' and list texts exactly as written.
#pragma once

#include <map>
#include <string>
#include <vector>

class IniFile {
  public:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    bool Load(const std::string &path);
    void Parse(const std::string &text);

    // Section and key names compare without regard to ASCII case; the first match wins.
    const Section *FindSection(const std::string &name) const;
    bool Get(const std::string &section, const std::string &key, std::string &value) const;

    const std::vector<Section> &Sections() const { return sections_; }

  private:
    std::vector<Section> sections_;
};
