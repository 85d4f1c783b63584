// The settings file; see settingsfile.h.
#include "options/settingsfile.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "foundation/nyfiles.h"
#include "foundation/nyinteger.h"
#include "foundation/nyutils_mini.h"
#include "foundation/nyutils_win.h"
#include "options/optionsform.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The program's name before its lines on standard error, as its other lines have it.
const char *ProgramTitle(NyProduct product) {
    return product == NyProduct::Solvane ? "Solvane" : "Tindrel";
}

// ---- small text helpers ----

// An integer as the class library writes them, with blanks around it.
bool ParseInteger(std::string_view text, int64_t &value) {
    return ParseClassLibInteger(TrimmedView(text), value);
}

// An integer, or else a decimal number (point as separator) cut towards zero.
bool ParseNumber(std::string_view text, int64_t &value) {
    if (ParseInteger(text, value))
        return true;
    text = TrimmedView(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(number))
        return false;
    number = std::trunc(number);
    if (number >= 9.2e18)
        value = std::numeric_limits<int64_t>::max();
    else if (number <= -9.2e18)
        value = std::numeric_limits<int64_t>::min();
    else
        value = static_cast<int64_t>(number);
    return true;
}

bool ParseInt32(std::string_view text, int &value) {
    int64_t wide = 0;
    if (!ParseInteger(text, wide) || wide < std::numeric_limits<int32_t>::min() ||
        wide > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int>(wide);
    return true;
}

bool ParseBool(std::string_view text, bool &value) {
    text = TrimmedView(text);
    for (const char *word : {"true", "yes", "on"})
        if (EqualsNoCaseAscii(text, word))
            return value = true, true;
    for (const char *word : {"false", "no", "off"})
        if (EqualsNoCaseAscii(text, word))
            return value = false, true;
    int64_t number = 0;
    if (!ParseInteger(text, number))
        return false;
    value = number != 0;
    return true;
}

// ---- texts: quoted when blanks at either end would otherwise be lost ----

std::string EncodeText(const std::string &text) {
    const bool edgeBlank = !text.empty() && (IsSpaceOrTab(text.front()) || IsSpaceOrTab(text.back()));
    const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
    return edgeBlank || quoted ? "\"" + text + "\"" : text;
}

std::string DecodeText(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

std::string EncodeLines(const std::vector<std::string> &lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += ',';
        out += '"';
        for (char ch : lines[i]) {
            if (ch == '"')
                out += '"';
            out += ch;
        }
        out += '"';
    }
    return out;
}

// Quoted items with doubled quotes inside; an unquoted item runs to the next comma, blanks around it
// dropped, so a hand-written path with blanks stays one line.
std::vector<std::string> DecodeLines(std::string_view text) {
    std::vector<std::string> lines;
    text = TrimmedView(text);
    if (text.empty())
        return lines;
    size_t i = 0;
    for (;;) {
        while (i < text.size() && IsSpaceOrTab(text[i]))
            ++i;
        std::string item;
        if (i < text.size() && text[i] == '"') {
            ++i;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
            // Anything between the closing quote and the comma belongs to the item.
            const size_t comma = std::min(text.find(',', i), text.size());
            item += std::string(TrimmedView(text.substr(i, comma - i)));
            i = comma;
        } else {
            const size_t comma = std::min(text.find(',', i), text.size());
            item = std::string(TrimmedView(text.substr(i, comma - i)));
            i = comma;
        }
        lines.push_back(std::move(item));
        if (i >= text.size())
            break;
        ++i; // the comma
    }
    return lines;
}

// ---- font properties ----

struct NamedNumber {
    const char *name;
    int64_t value;
};

// TColor values: 0x00BBGGRR.
constexpr NamedNumber kColors[] = {
    {"clBlack", 0x000000},  {"clMaroon", 0x000080},  {"clGreen", 0x008000}, {"clOlive", 0x008080},
    {"clNavy", 0x800000},   {"clPurple", 0x800080},  {"clTeal", 0x808000},  {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF},     {"clLime", 0x00FF00},  {"clYellow", 0x00FFFF},
    {"clBlue", 0xFF0000},   {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},  {"clWhite", 0xFFFFFF},
};

constexpr NamedNumber kCharsets[] = {
    {"ANSI_CHARSET", 0},      {"DEFAULT_CHARSET", 1},    {"SYMBOL_CHARSET", 2},
    {"MAC_CHARSET", 77},      {"SHIFTJIS_CHARSET", 128}, {"HANGEUL_CHARSET", 129},
    {"JOHAB_CHARSET", 130},   {"GB2312_CHARSET", 134},   {"CHINESEBIG5_CHARSET", 136},
    {"GREEK_CHARSET", 161},   {"TURKISH_CHARSET", 162},  {"VIETNAMESE_CHARSET", 163},
    {"HEBREW_CHARSET", 177},  {"ARABIC_CHARSET", 178},   {"BALTIC_CHARSET", 186},
    {"RUSSIAN_CHARSET", 204}, {"THAI_CHARSET", 222},     {"EASTEUROPE_CHARSET", 238},
    {"OEM_CHARSET", 255},
};

constexpr NamedNumber kPitches[] = {
    {"fpDefault", fpDefault}, {"fpVariable", fpVariable}, {"fpFixed", fpFixed}};

constexpr NamedNumber kStyles[] = {
    {"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline}, {"fsStrikeOut", fsStrikeOut}};

template <size_t N> const char *NameOf(const NamedNumber (&table)[N], int64_t value) {
    for (const NamedNumber &entry : table)
        if (entry.value == value)
            return entry.name;
    return nullptr;
}

template <size_t N> bool ValueOf(const NamedNumber (&table)[N], std::string_view name, int64_t &value) {
    for (const NamedNumber &entry : table)
        if (EqualsNoCaseAscii(name, entry.name)) {
            value = entry.value;
            return true;
        }
    return false;
}

// The record keeps 0xRRGGBB, the file the class library's 0x00BBGGRR; the swap is its own inverse.
int64_t SwapRedBlue(int64_t color) {
    return ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
}

std::string EncodeFontProperty(std::string_view property, const NyOptionValue &value) {
    const int n = value.number;
    if (property == "Name")
        return EncodeText(value.text);
    if (property == "Charset") {
        const char *name = NameOf(kCharsets, n);
        return name ? name : std::to_string(n);
    }
    if (property == "Color") {
        const int64_t color = SwapRedBlue(static_cast<uint32_t>(n) & 0xFFFFFFu);
        if (const char *name = NameOf(kColors, color))
            return name;
        char hex[16];
        std::snprintf(hex, sizeof hex, "$%08llX", static_cast<unsigned long long>(color));
        return hex;
    }
    if (property == "Pitch") {
        const char *name = NameOf(kPitches, n);
        return name ? name : "fpDefault";
    }
    if (property == "Style") {
        std::string out = "[";
        for (const NamedNumber &style : kStyles)
            if (n & style.value) {
                if (out.size() > 1)
                    out += ',';
                out += style.name;
            }
        return out + "]";
    }
    return std::to_string(n); // Height, Orientation, Size
}

bool DecodeFontProperty(std::string_view property, std::string_view text, NyOptionValue &value) {
    int64_t number = 0;
    const std::string_view trimmed = TrimmedView(text);
    if (property == "Name") {
        value.text = DecodeText(text);
        return true;
    }
    if (property == "Charset") {
        if (!ValueOf(kCharsets, trimmed, number) && !ParseInteger(trimmed, number))
            return false;
        if (number < 0 || number > 255)
            return false;
    } else if (property == "Color") {
        if (!ValueOf(kColors, trimmed, number) && !ParseInteger(trimmed, number))
            return false;
        // System colours, clNone and clDefault name no colour of their own here: the label keeps its.
        if (number < 0 || number > 0xFFFFFF)
            return false;
        number = SwapRedBlue(number);
    } else if (property == "Pitch") {
        if (!ValueOf(kPitches, trimmed, number) && !ParseInteger(trimmed, number))
            return false;
        if (number < fpDefault || number > fpFixed)
            return false;
    } else if (property == "Style") {
        if (ParseInteger(trimmed, number)) {
            if (number < 0)
                return false;
            number &= fsBold | fsItalic | fsUnderline | fsStrikeOut;
        } else {
            std::string_view set = trimmed;
            if (!set.empty() && set.front() == '[') {
                if (set.back() != ']')
                    return false;
                set = set.substr(1, set.size() - 2);
            }
            number = 0;
            while (!TrimmedView(set).empty()) {
                const size_t comma = std::min(set.find(','), set.size());
                int64_t bit = 0;
                if (!ValueOf(kStyles, TrimmedView(set.substr(0, comma)), bit))
                    return false;
                number |= bit;
                set = comma < set.size() ? set.substr(comma + 1) : std::string_view();
            }
        }
    } else if (property == "Height" || property == "Orientation" || property == "Size") {
        int small = 0;
        if (!ParseInt32(trimmed, small))
            return false;
        number = small;
    } else {
        return false;
    }
    value.number = static_cast<int>(number);
    return true;
}

// ---- placement ----

NyPlacement PlacementOf(const QWidget &window, bool withState) {
    NyPlacement p;
    QRect normal(window.pos(), window.size());
    if (withState && window.isWindow() && (window.isMaximized() || window.isMinimized())) {
        if (window.normalGeometry().isValid())
            normal = window.normalGeometry();
        p.state = window.isMaximized() ? 2 : 1;
    }
    // A window not yet made nor placed has no place of its own: Qt will first show it in the middle of
    // the screen, so that is where it is kept (not in the corner a later start would then use).
    if (!window.testAttribute(Qt::WA_WState_Created) && !window.testAttribute(Qt::WA_Moved))
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            normal.moveCenter(screen->availableGeometry().center());
    p.left = normal.x();
    p.top = normal.y();
    p.width = normal.width();
    p.height = normal.height();
    return p;
}

// Kept on one screen's free area, so a window saved on a monitor that is gone comes back in sight.
void ApplyPlacement(QWidget &window, const NyPlacement &p, bool withState) {
    QRect rect(p.left, p.top, p.width, p.height);
    QScreen *screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect free = screen->availableGeometry();
        rect.setWidth(std::min(rect.width(), free.width()));
        rect.setHeight(std::min(rect.height(), free.height()));
        rect.moveLeft(std::clamp(rect.left(), free.left(), free.right() + 1 - rect.width()));
        rect.moveTop(std::clamp(rect.top(), free.top(), free.bottom() + 1 - rect.height()));
    }
    window.move(rect.topLeft());
    window.resize(rect.size());
    // A window saved minimised comes back normal: nobody would find it otherwise.
    if (withState)
        window.setWindowState(p.state == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
}

void LoadPlacement(const IniFile &ini, const char *section, QWidget *window, bool withState) {
    std::string text;
    NyPlacement placement;
    if (window && ini.Get(section, kPlacementKey, text) && DecodePlacement(text, placement))
        ApplyPlacement(*window, placement, withState);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

int OptionMinimum(const NyOptionRow &row) {
    return row.control == "NumberEditSplitColumns" || row.control == "NumberEditSplitRows" ? 1 : 0;
}

std::string EncodeOptionValue(const NyOptionRow &row, const NyOptionValue &value) {
    switch (row.kind) {
    case NyOptionKind::CheckBox:
    case NyOptionKind::CheckGroupBox:
        return value.number ? "True" : "False";
    case NyOptionKind::NumberEdit:
    case NyOptionKind::ComboBox:
    case NyOptionKind::RadioGroup:
        return std::to_string(value.number);
    case NyOptionKind::Memo:
        return EncodeLines(value.lines);
    case NyOptionKind::Edit:
        return EncodeText(value.text);
    case NyOptionKind::FontLabel:
        return EncodeFontProperty(FontPropertyOf(row), value);
    case NyOptionKind::NoControl:
        break;
    }
    return {};
}

bool DecodeOptionValue(const NyOptionRow &row, std::string_view text, NyOptionValue &value) {
    NyOptionValue decoded;
    switch (row.kind) {
    case NyOptionKind::CheckBox:
    case NyOptionKind::CheckGroupBox: {
        bool checked = false;
        if (!ParseBool(text, checked))
            return false;
        decoded.number = checked ? 1 : 0;
        break;
    }
    case NyOptionKind::NumberEdit: {
        int64_t number = 0;
        if (!ParseNumber(text, number))
            return false;
        decoded.number = static_cast<int>(std::clamp<int64_t>(number, OptionMinimum(row), row.maximum));
        break;
    }
    case NyOptionKind::ComboBox:
    case NyOptionKind::RadioGroup: {
        int index = 0;
        if (!ParseInt32(text, index) || index < 0 || index >= static_cast<int>(row.items.size()))
            return false;
        decoded.number = index;
        break;
    }
    case NyOptionKind::Memo:
        decoded.lines = DecodeLines(text);
        break;
    case NyOptionKind::Edit:
        decoded.text = DecodeText(text);
        break;
    case NyOptionKind::FontLabel:
        if (!DecodeFontProperty(FontPropertyOf(row), text, decoded))
            return false;
        break;
    case NyOptionKind::NoControl:
        return false;
    }
    value = std::move(decoded);
    return true;
}

bool DecodeSettingsText(std::string bytes, std::string &text, NySettingsEncoding *encoding) {
    if (bytes.find('\0') != std::string::npos)
        return false;
    NySettingsEncoding found = NySettingsEncoding::Windows1252;
    if (bytes.starts_with(kUtf8Mark)) {
        found = NySettingsEncoding::Utf8WithMark;
    } else if (std::any_of(bytes.begin(), bytes.end(), [](char ch) { return ch & 0x80; }) &&
               IsValidUtf8(bytes)) {
        found = NySettingsEncoding::Utf8;
    }
    if (encoding)
        *encoding = found;
    text = DecodeTextFileBytes(std::move(bytes));
    return true;
}

std::string EncodeSettingsText(const std::string &text, NySettingsEncoding encoding,
                               NySettingsEncoding *written) {
    std::string bytes;
    if (encoding == NySettingsEncoding::Windows1252 && !Utf8ToWindows1252(text, bytes))
        encoding = NySettingsEncoding::Utf8WithMark;
    if (written)
        *written = encoding;
    switch (encoding) {
    case NySettingsEncoding::Windows1252:
        return bytes;
    case NySettingsEncoding::Utf8:
        return text;
    case NySettingsEncoding::Utf8WithMark:
        break;
    }
    return std::string(kUtf8Mark) + text;
}

std::string EncodePlacement(const NyPlacement &placement, bool withState) {
    std::string out = std::to_string(placement.left) + "," + std::to_string(placement.top) + "," +
                      std::to_string(placement.width) + "," + std::to_string(placement.height);
    if (withState)
        out += "," + std::to_string(placement.state);
    return out;
}

bool DecodePlacement(std::string_view text, NyPlacement &placement) {
    int numbers[5] = {0, 0, 0, 0, 0};
    int count = 0;
    for (;;) {
        const size_t comma = std::min(text.find(','), text.size());
        if (count == 5 || !ParseInt32(text.substr(0, comma), numbers[count]))
            return false;
        ++count;
        if (comma == text.size())
            break;
        text.remove_prefix(comma + 1);
    }
    if (count < 4 || numbers[2] < 1 || numbers[3] < 1)
        return false;
    placement = {numbers[0], numbers[1], numbers[2], numbers[3], count == 5 ? numbers[4] : 0};
    return true;
}

// ---------------------------------------------------------------------------------------------------------

NySettingsFile::NySettingsFile(TOptionsForm &options, std::string path)
    : options_(options), path_(std::move(path)) {}

bool NySettingsFile::LoadSettings(bool restorePlacement, bool *firstUseSaved) {
    if (firstUseSaved)
        *firstUseSaved = false;
    std::string bytes, text, why;
    NySettingsEncoding encoding = NySettingsEncoding::Windows1252;
    const IniFile::ReadResult read = IniFile::ReadFileBytes(path_, bytes, kSettingsFileLimit, &why);
    if (read == IniFile::ReadResult::TooLarge)
        why = "it is larger than " + std::to_string(kSettingsFileLimit / (1024 * 1024)) + " MB";
    else if (read == IniFile::ReadResult::Read && !DecodeSettingsText(std::move(bytes), text, &encoding))
        why = "it is not a text file";
    if (read == IniFile::ReadResult::Failed || !why.empty()) {
        // Nothing is applied; the file is kept aside before anything replaces it.
        keepBackup_ = true;
        const std::string keptAs = FreeBackupPath(path_ + ".bak");
        std::fprintf(stderr,
                     "%s: settings file %s not read (%s): the defaults are used, and the next save keeps it "
                     "as %s\n",
                     ProgramTitle(options_.Product()), path_.c_str(),
                     why.empty() ? "it cannot be read" : why.c_str(),
                     keptAs.empty() ? (path_ + ".bak").c_str() : keptAs.c_str());
        return false;
    }
    keepBackup_ = false;
    encoding_ = encoding;
    ini_.Parse(text);

    if (host_.windowed && restorePlacement)
        LoadPlacement(ini_, kMainFormSection, host_.mainForm, true);
    for (const NyOptionRow *row : SavedOptions(options_.Product())) {
        NyOptionValue value;
        if (!ini_.Get(kOptionsSection, row->entry, text) || !DecodeOptionValue(*row, text, value))
            continue;
        // Size wins over Height only where they disagree (a file written at another resolution), so a
        // height that is no whole number of points survives.
        if (row->kind == NyOptionKind::FontLabel && FontPropertyOf(*row) == "Size" &&
            options_.LabelFont(NyOptionName(row->control)).Size() == value.number)
            continue;
        options_.SetEntryValue(*row, value);
    }
    if (restorePlacement && !options_.isVisible())
        LoadPlacement(ini_, kOptionsSection, &options_, false);

    if (options_.Checked(nyoption::CheckBoxFirstUse)) {
        options_.SetChecked(nyoption::CheckBoxFirstUse, false);
        // The first-use save is quiet: the program goes on with its values either way.
        auto showError = std::move(host_.showError);
        host_.showError = nullptr;
        const bool saved = SaveSettings();
        host_.showError = std::move(showError);
        if (firstUseSaved)
            *firstUseSaved = saved;
    }
    return true;
}

bool NySettingsFile::SaveSettings() {
    if (host_.mainForm && host_.windowed && host_.mainForm->isVisible())
        ini_.Set(kMainFormSection, kPlacementKey, EncodePlacement(PlacementOf(*host_.mainForm, true), true));
    for (const NyOptionRow *row : SavedOptions(options_.Product())) {
        NyOptionValue value;
        if (options_.EntryValue(*row, value))
            ini_.Set(kOptionsSection, row->entry, EncodeOptionValue(*row, value));
    }
    ini_.Set(kOptionsSection, kPlacementKey, EncodePlacement(PlacementOf(options_, false), false));
    std::string reason;
    if (Write(&reason))
        return true;
    if (host_.showError)
        host_.showError(std::string(kSettingsSaveError) + "\n" + reason);
    return false;
}

bool NySettingsFile::Write(std::string *error) {
    // Made at start-up; when that failed, the reason is only known by trying again, and the folder may
    // be makeable by now.
    const std::string folder = path_.substr(0, path_.rfind('/') + 1);
    if (!folder.empty() && !FolderExists(folder) && !CreateDirectoryPath(folder)) {
        if (error)
            *error = "cannot create the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    const std::string backup = keepBackup_ ? path_ + ".bak" : std::string();
    NySettingsEncoding written = encoding_;
    if (!WriteFileAtomically(path_, EncodeSettingsText(ini_.Serialize(), encoding_, &written), backup, error))
        return false;
    encoding_ = written;
    keepBackup_ = false;
    return true;
}

// ---------------------------------------------------------------------------------------------------------

NySettingsSnapshot TakeSnapshot(const TOptionsForm &options) {
    NySettingsSnapshot snapshot;
    for (const NyOptionRow *row : SavedOptions(options.Product())) {
        if (row->kind == NyOptionKind::FontLabel) {
            if (options.Control(row->control))
                snapshot.fonts.emplace(row->control, options.LabelFont(NyOptionName(row->control)));
            continue;
        }
        NyOptionValue value;
        if (options.EntryValue(*row, value))
            snapshot.values.emplace(row->entry, std::move(value));
    }
    return snapshot;
}

void RestoreSnapshot(TOptionsForm &options, const NySettingsSnapshot &snapshot) {
    for (const NyOptionRow *row : SavedOptions(options.Product())) {
        auto found = snapshot.values.find(row->entry);
        if (found != snapshot.values.end())
            options.SetEntryValue(*row, found->second);
    }
    for (const auto &[control, font] : snapshot.fonts)
        options.SetLabelFont(NyOptionName(control), font);
}
