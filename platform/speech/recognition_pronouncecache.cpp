#include "platform/speech/recognition_pronouncecache.h"

#include <filesystem>
#include <string_view>

#include "foundation/nyfiles.h"
#include "platform/inifile.h"
#include "platform/speech/recognition_pronounce.h"

namespace {

constexpr std::string_view kHeader = "# speech pronunciations 1; ";

// Phones as the pronouncer gives them: known phones, single blanks, at least one.
bool GoodPhones(std::string_view phones) {
    if (phones.empty())
        return false;
    while (true) {
        const std::size_t blank = phones.find(' ');
        if (!NyIsPronouncerPhone(phones.substr(0, blank)))
            return false;
        if (blank == std::string_view::npos)
            return true;
        phones.remove_prefix(blank + 1);
    }
}

} // namespace

NyPronunciationCache::NyPronunciationCache(std::string path, std::string version, std::size_t cap)
    : path_(std::move(path)), version_(std::move(version)), cap_(cap) {}

void NyPronunciationCache::Load() {
    if (loaded_)
        return;
    loaded_ = true;
    std::string bytes;
    if (path_.empty() || IniFile::ReadFileBytes(path_, bytes) != IniFile::ReadResult::Read)
        return;
    const std::string header = std::string(kHeader) + version_ + "\n";
    if (bytes.compare(0, header.size(), header) != 0)
        return; // another pronouncer (or not our file): everything is made again
    std::string_view rest(bytes);
    rest.remove_prefix(header.size());
    // Read whole: the bound is kept when writing, and a run may have used more than the cap.
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos)
            break; // a last line without its newline may have been cut anywhere
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        const std::size_t tab = line.find('\t');
        if (tab == 0 || tab == std::string_view::npos)
            continue;
        const std::string_view phones = line.substr(tab + 1);
        if (!GoodPhones(phones))
            continue;
        auto [it, fresh] = entries_.try_emplace(std::string(line.substr(0, tab)), Entry{std::string(phones)});
        if (fresh)
            fileOrder_.push_back(&it->first);
    }
}

std::string NyPronunciationCache::Find(const std::string &text) {
    Load();
    const auto it = entries_.find(text);
    if (it == entries_.end())
        return {};
    if (!it->second.used) {
        it->second.used = true;
        usedOrder_.push_back(&it->first);
    }
    return it->second.phones;
}

void NyPronunciationCache::Add(const std::string &text, const std::string &phones) {
    // A text that could not be written as one line is not kept (the split never gives one).
    if (path_.empty() || text.empty() || text.find_first_of("\t\n") != std::string::npos ||
        !GoodPhones(phones))
        return;
    Load();
    auto [it, fresh] = entries_.try_emplace(text);
    if (it->second.phones == phones && it->second.used)
        return;
    it->second.phones = phones;
    if (!it->second.used) {
        it->second.used = true;
        usedOrder_.push_back(&it->first);
    }
    added_ = true;
}

bool NyPronunciationCache::Save() {
    if (!added_ || path_.empty())
        return false;
    std::string bytes = std::string(kHeader) + version_ + "\n";
    std::size_t written = 0;
    const auto put = [&bytes, &written](const std::string &text, const Entry &entry) {
        bytes += text;
        bytes += '\t';
        bytes += entry.phones;
        bytes += '\n';
        ++written;
    };
    for (const std::string *text : usedOrder_)
        put(*text, entries_.at(*text));
    for (const std::string *text : fileOrder_) {
        if (written >= cap_)
            break;
        const Entry &entry = entries_.at(*text);
        if (!entry.used)
            put(*text, entry);
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
    if (!WriteFileAtomically(path_, bytes))
        return false;
    added_ = false;
    return true;
}
