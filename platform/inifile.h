// Our INI files: sections of key=value lines, for the read-only registry store and the settings file.
// Unlike QSettings it keeps '\' and list texts exactly as written, and it keeps the whole file as read:
// comments, blank lines, unknown sections and keys, lines it cannot make sense of and their order all
// survive a rewrite, and a line whose value did not change is written back byte for byte, with the line
// end it was read with (LF or CR LF); new lines take the file's first line end, CR LF in a new file.
// Section and key look-ups go through hash maps, so big files load in linear time. Text is UTF-8; the
// caller decodes and encodes the file's bytes. No Qt, no display; not thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class IniFile {
  public:
    struct Entry {
        std::string key;
        std::string value;
    };

    enum class ReadResult { Read, Missing, Failed, TooLarge };

    // Reads and parses the file as it is (no decoding). False for a missing file or one that is not a
    // regular readable file; the contents are then empty.
    bool Load(const std::string &path);
    // Replaces the contents with the text's. Line ends LF or CR LF; a leading byte-order mark is skipped.
    void Parse(const std::string &text);
    void Clear();
    // The contents as text: each line read with the line end it had (a last line without one stays
    // so while it is last), each new line with the file's first line end.
    std::string Serialize() const;

    // Section and key names compare without regard to ASCII case; of a key given twice in a section
    // the first counts. A section given twice is one section. Keys before the first section header
    // belong to the section named "".
    bool Get(const std::string &section, const std::string &key, std::string &value) const;
    bool HasSection(const std::string &section) const;
    // Sets the key's value: in place when the key exists, else as a new key after the section's last
    // key; a new section goes to the end of the file. Line breaks in the value become blanks.
    void Set(const std::string &section, const std::string &key, const std::string &value);
    // Every counted key of the section in file order; empty for a missing section.
    std::vector<Entry> Entries(const std::string &section) const;
    // The names of the sections in file order, each once (as first spelt).
    std::vector<std::string> SectionNames() const;

    // The whole file's bytes. Missing when there is no such file; Failed when it exists but cannot be
    // read (no permission, a folder, an I/O error; the reason in `why`); TooLarge, with no bytes, when
    // it holds more than `limit` bytes. Files are written back with WriteFileAtomically
    // (foundation/nyfiles.h).
    static ReadResult ReadFileBytes(const std::string &path, std::string &bytes,
                                    size_t limit = static_cast<size_t>(-1), std::string *why = nullptr);

  private:
    struct Line {
        std::string text; // as read, without the line end; unused once rewritten
        std::string end;  // "\r\n" or "\n"; empty or a lone "\r" for a last line without one
        std::string key;  // entry lines only
        std::string value;
        bool entry = false;
        bool rewritten = false; // written as key=value
    };
    struct Block {
        std::string name;
        std::string header; // as read; empty for the lines before the first header
        std::string headerEnd;
        std::vector<Line> lines;
    };
    struct SectionIndex {
        std::string name;                                                // as first spelt
        std::vector<size_t> blocks;                                      // in file order
        std::unordered_map<std::string, std::pair<size_t, size_t>> keys; // lower case -> block, line
        std::vector<std::pair<size_t, size_t>> order;                    // counted keys in file order
    };

    SectionIndex &IndexFor(const std::string &name, size_t block);
    const SectionIndex *FindIndex(const std::string &name) const;

    std::vector<Block> blocks_;
    std::unordered_map<std::string, SectionIndex> sections_; // by lower-case name
    std::vector<std::string> sectionOrder_;                  // lower-case names in file order
    std::string newline_ = "\r\n";                           // the end of new lines
};
