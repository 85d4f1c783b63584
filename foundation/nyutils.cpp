// Text helpers of the forms and the main form's logic: separator splits with the class library's
// trim (every byte 0..32), path and command-line splitting, small text-file reads that accept
// UTF-8 or Windows-1252, the on-disk form of a path, and memo-to-list joining.
//
// The file reads and GetCanonicalLongPath touch the disk and block briefly; everything else is pure.
// No state; safe on any thread.

#include "foundation/nyutils.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/nychars.h"
#include "foundation/nyutils_mini.h"
#include "foundation/nyutils_win.h"

namespace {

constexpr size_t kSmallTextFileCap = 128000;

// Splits a file part into name and extension; a leading '.' makes the whole rest the extension.
void SplitNameExt(std::string &name, std::string &ext) {
    if (!name.empty() && name[0] == '.') {
        ext = name.substr(1);
        name.clear();
        return;
    }
    SplitAtLastSeparator(name, ext, ".");
    if (name.empty()) {
        name = ext;
        ext.clear();
    }
}

// Reads at most maxBytes of a regular file. The file is opened non-blocking and checked on the open
// descriptor, so a folder or a FIFO is refused without ever blocking on it.
bool ReadRegularFile(const std::string &path, size_t maxBytes, std::string &bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    char buf[65536];
    bool ok = true;
    while (bytes.size() < maxBytes) {
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, maxBytes - bytes.size()));
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}

// Cuts bytes to cap. A UTF-8 character split by the cut would make the whole text look like
// Windows-1252, so when the text up to and including that character is valid UTF-8 the cut moves
// before it. bytes must hold up to three bytes past cap, where the file has them, to tell.
void CutAtCap(std::string &bytes, size_t cap) {
    if (bytes.size() <= cap)
        return;
    size_t cut = cap;
    for (size_t k = 1; k <= 3 && k <= cap; ++k) {
        const size_t start = cap - k;
        const auto b = static_cast<unsigned char>(bytes[start]);
        if ((b & 0xC0) == 0x80)
            continue;
        const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (need > k && start + need <= bytes.size() &&
            IsValidUtf8(std::string_view(bytes).substr(0, start + need)))
            cut = start;
        break;
    }
    bytes.resize(cut);
}

} // namespace

void TrimClassLib(std::string &text) {
    text = std::string(TrimmedView(text, IsControlOrSpace));
}

// An empty separator never matches: the whole text is the head.
bool SplitAtFirstSeparator(std::string &text, std::string &head, const std::string &separator) {
    if (text.empty()) {
        head.clear();
        return false;
    }
    const size_t i = separator.empty() ? std::string::npos : text.find(separator);
    if (i == std::string::npos) {
        head = text;
        text.clear();
    } else {
        head = text.substr(0, i);
        text.erase(0, i + separator.size());
    }
    TrimClassLib(head);
    TrimClassLib(text);
    return true;
}

// An empty separator never matches: the whole text is the tail.
bool SplitAtLastSeparator(std::string &text, std::string &tail, const std::string &separator) {
    if (text.empty()) {
        tail.clear();
        return false;
    }
    const size_t i = separator.empty() ? std::string::npos : text.rfind(separator);
    if (i == std::string::npos) {
        tail = text;
        text.clear();
    } else {
        tail = text.substr(i + separator.size());
        text.resize(i);
    }
    TrimClassLib(tail);
    TrimClassLib(text);
    return true;
}

void SplitFolderNameExt(const std::string &path, std::string &folder, std::string &name, std::string &ext) {
    folder = path;
    ext.clear();
    SplitAtLastSeparator(folder, name, "/");
    SplitNameExt(name, ext);
}

// The longest prefix of the line that names an existing file is the program; a program path with
// blanks therefore needs no quotes. Without such a prefix the first (quote-aware) word is taken.
std::string GetCommandLineProgram(const std::string &commandLine, std::string &args) {
    args.clear();
    std::string prog = commandLine;
    std::string word;
    while (!prog.empty() && !FileExistsOrUnc(prog))
        SplitAtLastSeparator(prog, word, " ");

    if (!prog.empty()) {
        // The splits trimmed leading blanks off prog, so look it up rather than assume index 0.
        const size_t end = commandLine.find(prog) + prog.size();
        if (end < commandLine.size())
            args = commandLine.substr(end + 1);
    } else {
        std::string rest = commandLine;
        SplitOffToken(rest, prog, ' ');
        args = rest;
        if (prog.size() > 1 && prog.front() == '"' && prog.back() == '"')
            prog = prog.substr(1, prog.size() - 2);
    }

    const bool hasFolderPart = prog.find('/') != std::string::npos;
    std::string folder = prog;
    std::string name;
    std::string ext;
    SplitAtLastSeparator(folder, name, "/");
    SplitNameExt(name, ext);

    // Separators only between parts that exist; a program in the root keeps its leading '/'.
    std::string result = folder;
    if (hasFolderPart)
        result += '/';
    result += name;
    if (!ext.empty())
        result += '.' + ext;
    return result;
}

std::string GetExtensionNoDot(const std::string &fileName) {
    const size_t slash = fileName.rfind('/');
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return fileName.substr(dot + 1);
}

void ChangeCase(std::string &text, int mode, bool /*newlineStartsSentence*/) {
    if (mode != 2)
        return;
    for (char &c : text)
        c = UpperAsciiChar(c);
}

bool LoadTextFileLines(std::string &out, const std::string &path, size_t maxBytes, bool *cut) {
    out.clear();
    std::string bytes;
    if (!ReadRegularFile(path, maxBytes > SIZE_MAX - 3 ? SIZE_MAX : maxBytes + 3, bytes))
        return false;
    if (cut)
        *cut = bytes.size() > maxBytes;
    CutAtCap(bytes, maxBytes);
    const std::string text = DecodeTextFileBytes(std::move(bytes));
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t nl = text.find('\n', pos);
        const size_t next = nl == std::string::npos ? text.size() : nl + 1;
        size_t lineEnd = nl == std::string::npos ? text.size() : nl;
        if (nl != std::string::npos && lineEnd > pos && text[lineEnd - 1] == '\r')
            --lineEnd;
        out.append(text, pos, lineEnd - pos);
        out += "\r\n";
        pos = next;
    }
    return true;
}

std::string ReadSmallTextFile(const std::string &path) {
    std::string bytes;
    if (!ReadRegularFile(path, kSmallTextFileCap + 3, bytes))
        return {};
    CutAtCap(bytes, kSmallTextFileCap);
    while (!bytes.empty() && static_cast<unsigned char>(bytes.back()) < 32)
        bytes.pop_back();
    const size_t nul = bytes.find('\0');
    if (nul != std::string::npos)
        bytes.resize(nul);
    return DecodeTextFileBytes(std::move(bytes));
}

// Names are case-sensitive and have no short forms here, so the walk only keeps the part of the
// path that exists: it stops at the first missing component and drops the rest.
std::string GetCanonicalLongPath(const std::string &path) {
    std::string built = !path.empty() && path[0] == '/' ? "/" : "";
    std::string best;
    size_t pos = 0;
    while (pos < path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        const std::string comp = path.substr(pos, next - pos);
        pos = next + 1;
        if (comp.empty())
            continue;
        if (!built.empty() && built.back() != '/')
            built += '/';
        built += comp;
        struct stat st {};
        if (::lstat(built.c_str(), &st) != 0)
            break;
        best = built;
    }
    return best.empty() ? path : best;
}

// Lines that begin with two backslashes are network paths, which the lists never take. Lines that
// begin with "//" are switched off by the user, as the options dialog tells them ("//home/me" would
// otherwise still name the folder /home/me).
void JoinMemoPathLines(std::string &out, const std::vector<std::string> &memoLines,
                       const std::string &separator) {
    for (const std::string &line : memoLines) {
        if (line.empty() || line.starts_with("\\\\") || line.starts_with("//"))
            continue;
        if (!out.empty())
            out += separator;
        out += line;
    }
}
