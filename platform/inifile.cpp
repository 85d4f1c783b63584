// Our INI files; see inifile.h. Values are kept byte for byte apart from their surrounding blanks, so
// paths with '\' and '|' lists survive; there are no escapes and no inline comments.
#include "platform/inifile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string LowerAscii(std::string s) {
    for (char &ch : s)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

bool IsBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r';
}

std::string Trimmed(const std::string &s, size_t from, size_t to) {
    while (from < to && IsBlank(s[from]))
        ++from;
    while (to > from && IsBlank(s[to - 1]))
        --to;
    return s.substr(from, to - from);
}

std::string OneLine(std::string text) {
    for (char &ch : text)
        if (ch == '\r' || ch == '\n')
            ch = ' ';
    return text;
}

std::string SystemError(const char *what, const std::string &path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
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
            if (!line.end.empty())
                line.end = "\r\n";
        }
        pos = end + 1;
        const std::string trimmed = Trimmed(line.text, 0, line.text.size());
        if (!trimmed.empty() && trimmed[0] == '[') {
            const size_t close = trimmed.find(']');
            if (close != std::string::npos) {
                blocks_.push_back(Block{Trimmed(trimmed, 1, close), line.text, line.end, {}});
                continue;
            }
        }
        const size_t eq = trimmed.find('=');
        if (!trimmed.empty() && trimmed[0] != ';' && trimmed[0] != '#' && trimmed[0] != '[' &&
            eq != std::string::npos) {
            line.entry = true;
            line.key = Trimmed(trimmed, 0, eq);
            line.value = Trimmed(trimmed, eq + 1, trimmed.size());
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
    bool open = false; // the line written last had no end: it gets one when another line follows
    auto put = [&](const std::string &text, const std::string &end) {
        if (open)
            out += newline_;
        out += text;
        out += end;
        open = end.empty();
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
            const bool lastBlank = !last.empty() && !last.back().entry &&
                                   Trimmed(last.back().text, 0, last.back().text.size()).empty();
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

bool IniFile::WriteFileAtomically(const std::string &path, const std::string &bytes,
                                  const std::string &backupPath, std::string *error) {
    auto fail = [error](std::string reason) {
        if (error)
            *error = std::move(reason);
        return false;
    };
    std::string target = path;
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (char *resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return fail(target + " is not a file");
    // A file made read-only is left as it is, though the folder would let a new one take its place.
    // Opened, not access()ed: the test must use the identity that writes.
    if (exists) {
        const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (probe < 0)
            return fail(SystemError("cannot write", target));
        ::close(probe);
    }

    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = folder + "." + name + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return fail(SystemError("cannot create a temporary file in", folder));
    mode_t mode = old.st_mode & 07777;
    if (!exists) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    const bool written = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const int writeErrno = errno;
    if (::close(fd) != 0 || !written) {
        errno = written ? errno : writeErrno;
        const std::string reason = SystemError("cannot write", temp);
        ::unlink(temp.c_str());
        return fail(reason);
    }
    const bool backup = exists && !backupPath.empty();
    if (backup && ::rename(target.c_str(), backupPath.c_str()) != 0) {
        const std::string reason = SystemError("cannot keep a copy as", backupPath);
        ::unlink(temp.c_str());
        return fail(reason);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const std::string reason = SystemError("cannot replace", target);
        if (backup)
            ::rename(backupPath.c_str(), target.c_str());
        ::unlink(temp.c_str());
        return fail(reason);
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}
