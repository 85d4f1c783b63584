// Reads field files: '@name=text' opens a field (replacing earlier text of that name), '@name:text'
// appends to it after an LF, and the lines that follow continue the open field. Lines are cut with the
// quote-aware splitter, so a quoted value may span lines; indentation and blank lines are dropped.
// Small files only (the whole file is held in memory); any thread, one object per thread.
#include "foundation/tfieldfile.h"

#include <string_view>

#include "foundation/nyutils_win.h"

namespace {

// Takes the next line off the text, which is a view that only moves forward: cutting lines off the
// front of a string would copy the rest of the file for every line. A double quote carries a line on
// across line breaks until it closes; a quote that never closes would swallow every later field, so
// then the line ends at the next line break and the quote is an ordinary character. The scan stops
// at the line's end rather than looking through the whole rest of the file for every line. Lines
// and the rest are trimmed, so blank lines vanish.
bool SplitOffLine(std::string_view &text, std::string &line) {
    if (text.empty()) {
        line.clear();
        return false;
    }
    bool inQuotes = false;
    size_t firstBreak = std::string_view::npos;
    size_t split = std::string_view::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            inQuotes = !inQuotes;
        } else if (text[i] == '\n') {
            if (firstBreak == std::string_view::npos)
                firstBreak = i;
            if (!inQuotes) {
                split = i;
                break;
            }
        }
    }
    if (split == std::string_view::npos)
        split = firstBreak;
    if (split == std::string_view::npos) { // no break at all: the whole text
        line.assign(TrimmedView(text));
        text = std::string_view();
        return true;
    }
    line.assign(TrimmedView(text.substr(0, split)));
    text = TrimmedView(text.substr(split + 1));
    return true;
}

} // namespace

std::string TFieldFile::GetField(const std::string &name, const std::string &defaultValue) const {
    const auto it = fields.find(name);
    return it == fields.end() ? defaultValue : it->second;
}

void TFieldFile::SetField(const std::string &name, const std::string &value) {
    fields[name] = value;
}

void TFieldFile::AppendField(const std::string &name, const std::string &value,
                             const std::string &separator) {
    std::string text = GetField(name, std::string());
    if (!text.empty())
        text += separator;
    text += value;
    SetField(name, text);
}

void TFieldFile::Clear() {
    fields.clear();
}

void TFieldFile::LoadFromFile(const std::string &path) {
    std::string contents;
    if (!LoadTextFileToString(contents, path)) {
        Clear();
        SetField("filename", path);
        return;
    }
    LoadFromText(path, std::move(contents));
}

void TFieldFile::LoadFromText(const std::string &path, std::string contents) {
    Clear();
    SetField("filename", path);
    // A closing '@' ends the last field like any other field line.
    contents += "\n@";
    std::string_view rest = contents;

    std::string name;
    std::string text;
    bool append = false;
    std::string line;
    while (SplitOffLine(rest, line)) {
        if (line.empty() || (line.size() > 1 && line.compare(0, 2, "//") == 0))
            continue;

        if (line[0] != '@') {
            // Text outside any field gathers here too, but it is never stored.
            if (text.empty())
                text = line;
            else
                text += "\n" + line;
            continue;
        }

        if (!name.empty()) {
            if (append)
                AppendField(name, text, "\n");
            else
                SetField(name, text);
        }
        name.clear();
        text.clear();
        if (line.size() == 1)
            continue;

        // '@time=12:30' assigns: a ':' counts only before the first '='.
        std::string fieldLine = line.substr(1);
        const size_t equals = fieldLine.find('=');
        const size_t colon = fieldLine.find(':');
        append = colon != std::string::npos && (equals == std::string::npos || colon < equals);
        SplitOffToken(fieldLine, name, append ? ':' : '=');
        if (!name.empty())
            text = fieldLine; // already trimmed by the split
    }
}
