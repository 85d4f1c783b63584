// A small INI reader. Values are kept byte for byte apart from their surrounding blanks, so paths
// with '\' and '|' lists survive; there are no escapes and no inline comments. Text is kept as it
// is in the file (UTF-8 expected; this layer sits below the text decoding of the foundation).
#include "platform/inifile.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

bool EqualsNoCase(const std::string &a, const std::string &b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::string Trimmed(const std::string &s, size_t from, size_t to) {
    while (from < to && (s[from] == ' ' || s[from] == '\t' || s[from] == '\r'))
        ++from;
    while (to > from && (s[to - 1] == ' ' || s[to - 1] == '\t' || s[to - 1] == '\r'))
        --to;
    return s.substr(from, to - from);
}

} // namespace

bool IniFile::Load(const std::string &path) {
    sections_.clear();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    Parse(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    return true;
}

void IniFile::Parse(const std::string &text) {
    sections_.clear();
    size_t pos = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    Section *current = nullptr;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trimmed(text, pos, end);
        pos = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            if (close == std::string::npos)
                continue;
            const std::string name = Trimmed(line, 1, close);
            // A repeated section continues the first one, so lookups see all its keys.
            current = nullptr;
            for (Section &s : sections_)
                if (EqualsNoCase(s.name, name))
                    current = &s;
            if (!current) {
                sections_.push_back(Section{name, {}});
                current = &sections_.back();
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        if (!current) {
            // Keys before the first header belong to the nameless section.
            sections_.insert(sections_.begin(), Section{"", {}});
            current = &sections_.front();
        }
        current->entries.push_back(Entry{Trimmed(line, 0, eq), Trimmed(line, eq + 1, line.size())});
    }
}

const IniFile::Section *IniFile::FindSection(const std::string &name) const {
    for (const Section &s : sections_)
        if (EqualsNoCase(s.name, name))
            return &s;
    return nullptr;
}

bool IniFile::Get(const std::string &section, const std::string &key, std::string &value) const {
    if (const Section *s = FindSection(section))
        for (const Entry &e : s->entries)
            if (EqualsNoCase(e.key, key)) {
                value = e.value;
                return true;
            }
    return false;
}
