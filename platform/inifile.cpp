// Our INI files; see inifile.h. Values are kept byte for byte apart from their surrounding blanks, so
// paths with '\' and '|' lists survive; there are no escapes and no inline comments.
#include "platform/inifile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/nychars.h"

namespace {

std::string OneLine(std::string text) {
    for (char &ch : text)
        if (ch == '\r' || ch == '\n')
            ch = ' ';
    return text;
}

} // namespace

bool IniFile::Load(const std::string &path) {
    Clear();
    std::string bytes;
    if (ReadFileBytes(path, bytes) != ReadResult::Read)
        return false;
    Parse(bytes);
    return true;
}

void IniFile::Clear() {
    blocks_.clear();
    sections_.clear();
    sectionOrder_.clear();
    newline_ = "\r\n";
}

void IniFile::Parse(const std::string &text) {
    Clear();
    size_t pos = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    const size_t firstBreak = text.find('\n', pos);
    if (firstBreak != std::string::npos)
        newline_ = firstBreak > pos && text[firstBreak - 1] == '\r' ? "\r\n" : "\n";
    blocks_.push_back(Block{}); // the lines before the first header
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        Line line;
        if (end == std::string::npos) {
            end = text.size();
        } else {
            line.end = "\n";
        }
        line.text = text.substr(pos, end - pos);
        if (!line.text.empty() && line.text.back() == '\r') {
            line.text.pop_back();
            // A last line may end in a lone CR: kept as its end, so it is written back as it was.
            line.end = line.end.empty() ? "\r" : "\r\n";
        }
        pos = end + 1;
        // Blanks around names and values: space, tab and a stray CR.
        const std::string_view trimmed = TrimmedView(line.text, IsSpaceTabOrCr);
        if (!trimmed.empty() && trimmed[0] == '[') {
            const size_t close = trimmed.find(']');
            if (close != std::string_view::npos) {
                const std::string_view name = TrimmedView(trimmed.substr(1, close - 1), IsSpaceTabOrCr);
                blocks_.push_back(Block{std::string(name), line.text, line.end, {}});
                continue;
            }
        }
        const size_t eq = trimmed.find('=');
        if (!trimmed.empty() && trimmed[0] != ';' && trimmed[0] != '#' && trimmed[0] != '[' &&
            eq != std::string_view::npos) {
            line.entry = true;
            line.key = TrimmedView(trimmed.substr(0, eq), IsSpaceTabOrCr);
            line.value = TrimmedView(trimmed.substr(eq + 1), IsSpaceTabOrCr);
        }
        blocks_.back().lines.push_back(std::move(line));
    }

    for (size_t b = 0; b < blocks_.size(); ++b) {
        const Block &block = blocks_[b];
        bool hasEntry = false;
        for (const Line &line : block.lines)
            hasEntry = hasEntry || line.entry;
        // Comments and blank lines before the first header are kept, but make no section.
        if (block.header.empty() && !hasEntry)
            continue;
        SectionIndex &index = IndexFor(block.name, b);
        for (size_t l = 0; l < block.lines.size(); ++l) {
            const Line &line = block.lines[l];
            if (line.entry && index.keys.emplace(LowerAscii(line.key), std::make_pair(b, l)).second)
                index.order.emplace_back(b, l);
        }
    }
}

IniFile::SectionIndex &IniFile::IndexFor(const std::string &name, size_t block) {
    const std::string lower = LowerAscii(name);
    auto [it, added] = sections_.try_emplace(lower);
    if (added) {
        it->second.name = name;
        sectionOrder_.push_back(lower);
    }
    it->second.blocks.push_back(block);
    return it->second;
}

const IniFile::SectionIndex *IniFile::FindIndex(const std::string &name) const {
    auto found = sections_.find(LowerAscii(name));
    return found == sections_.end() ? nullptr : &found->second;
}

std::string IniFile::Serialize() const {
    std::string out;
    // What the line written last still needs when another line follows: a last line as read has no
    // end, or only a CR.
    const char *completion = nullptr;
    auto put = [&](const std::string &text, const std::string &end) {
        if (completion)
            out += completion;
        out += text;
        out += end;
        completion = end.empty() ? newline_.c_str() : end == "\r" ? "\n" : nullptr;
    };
    for (const Block &block : blocks_) {
        if (!block.header.empty())
            put(block.header, block.headerEnd);
        for (const Line &line : block.lines)
            put(line.rewritten ? line.key + "=" + line.value : line.text, line.end);
    }
    return out;
}

bool IniFile::Get(const std::string &section, const std::string &key, std::string &value) const {
    const SectionIndex *index = FindIndex(section);
    if (!index)
        return false;
    auto found = index->keys.find(LowerAscii(key));
    if (found == index->keys.end())
        return false;
    value = blocks_[found->second.first].lines[found->second.second].value;
    return true;
}

bool IniFile::HasSection(const std::string &section) const {
    return FindIndex(section) != nullptr;
}

void IniFile::Set(const std::string &section, const std::string &key, const std::string &rawValue) {
    const std::string value = OneLine(rawValue);
    const std::string lowerKey = LowerAscii(key);
    SectionIndex *index = sections_.count(LowerAscii(section)) ? &sections_[LowerAscii(section)] : nullptr;
    if (index) {
        auto found = index->keys.find(lowerKey);
        if (found != index->keys.end()) {
            Line &line = blocks_[found->second.first].lines[found->second.second];
            // An unchanged value keeps its line as it was written.
            if (line.value != value) {
                line.value = value;
                line.rewritten = true;
            }
            return;
        }
    } else {
        if (blocks_.empty())
            blocks_.push_back(Block{}); // the lines before the first header
        if (section.empty()) {
            index = &IndexFor(section, 0);
        } else {
            // A blank line keeps the new section apart from what comes before it.
            std::vector<Line> &last = blocks_.back().lines;
            const bool lastBlank =
                !last.empty() && !last.back().entry && TrimmedView(last.back().text, IsSpaceTabOrCr).empty();
            if ((blocks_.size() > 1 || !last.empty()) && !lastBlank) {
                Line blank;
                blank.end = newline_;
                last.push_back(std::move(blank));
            }
            blocks_.push_back(Block{section, "[" + section + "]", newline_, {}});
            index = &IndexFor(section, blocks_.size() - 1);
        }
    }
    // After the last key line of the section's last block: only comments and blank lines follow it
    // there, so no indexed line moves.
    const size_t b = index->blocks.back();
    std::vector<Line> &lines = blocks_[b].lines;
    size_t at = lines.size();
    while (at > 0 && !lines[at - 1].entry)
        --at;
    Line line;
    line.end = newline_;
    line.entry = true;
    line.rewritten = true;
    line.key = key;
    line.value = value;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
    index->keys.emplace(lowerKey, std::make_pair(b, at));
    index->order.emplace_back(b, at);
}

std::vector<IniFile::Entry> IniFile::Entries(const std::string &section) const {
    std::vector<Entry> entries;
    if (const SectionIndex *index = FindIndex(section))
        for (const auto &[b, l] : index->order)
            entries.push_back(Entry{blocks_[b].lines[l].key, blocks_[b].lines[l].value});
    return entries;
}

std::vector<std::string> IniFile::SectionNames() const {
    std::vector<std::string> names;
    for (const std::string &lower : sectionOrder_)
        names.push_back(sections_.at(lower).name);
    return names;
}

IniFile::ReadResult IniFile::ReadFileBytes(const std::string &path, std::string &bytes, size_t limit,
                                           std::string *why) {
    bytes.clear();
    auto failed = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return ReadResult::Failed;
    };
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return ReadResult::Missing;
        return failed(std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode))
        return failed(S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
    // Refused before a byte is read: a huge file would cost memory and time for nothing.
    if (static_cast<unsigned long long>(st.st_size) > limit)
        return ReadResult::TooLarge;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return ReadResult::Missing;
        return failed(std::strerror(errno));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const std::string reason = std::strerror(errno);
            ::close(fd);
            bytes.clear();
            return failed(reason);
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
        // A file that grew while it was read.
        if (bytes.size() > limit) {
            ::close(fd);
            bytes.clear();
            return ReadResult::TooLarge;
        }
    }
    ::close(fd);
    return ReadResult::Read;
}
