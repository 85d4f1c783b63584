// The settings file: every saved option of the options dialog, and the placement of the main window and
// of the dialog, kept in one INI file between runs. This header offers
//   - NySettingsFile: LoadSettings / SaveSettings over one file, with the real result (a failed save
//     shows "ERROR: settings could not be saved." once, with the reason on the line below, and answers
//     false), the first-use save and the
//     placement rules of both windows; the dirty flag stays with the caller (the main form), which
//     clears it after a successful load or save;
//   - TakeSnapshot / RestoreSnapshot: every saved option value of the dialog, taken when the dialog
//     opens and put back on Cancel, so that Cancel loses nothing that was not yet saved;
//   - OptionMinimum: the lowest value a number option may hold (the split counts 1, all others 0);
//   - the value codec (EncodeOptionValue / DecodeOptionValue) and the file's text encoding, pure
//     functions for tests.
// The file keeps everything it held when read: unknown sections, keys, comments and their order are
// written back unchanged; only the keys of the saved options and "FormPlacement" are rewritten.
// Values are written in the class library's property text form ("True", "clWhite", "DEFAULT_CHARSET",
// "[fsBold,fsItalic]", memo lines as a quoted comma list) and read leniently (1/0, numbers for colours
// and character sets, a style bit mask). Files are read as UTF-8 (with or without a byte-order mark)
// or Windows-1252 and written back in the same encoding, so lines nobody changed keep their bytes:
// UTF-8 stays UTF-8 as it was (with or without the mark); Windows-1252 (and a new file) stays
// Windows-1252 while every character fits, else becomes UTF-8 with a mark. Each line keeps its line
// end; a new file has CR LF. A file larger than kSettingsFileLimit is not read at all: like a file that
// cannot be read it gives the defaults, is named on standard error and is set aside by the next save as
// "<file>.bak" (or "<file>.2.bak" ... when that name is taken: such a copy is never replaced), whatever
// its permissions; the new file is readable and writable by its owner. Saves are atomic: a failed save
// leaves the old file whole.
// GUI thread only (it reads and writes the dialog's controls).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "options/nyfontrecord.h"
#include "options/optiontable.h"
#include "platform/inifile.h"

class QWidget;
class TOptionsForm;

inline constexpr const char *kSettingsSaveError = "ERROR: settings could not be saved.";
inline constexpr const char *kMainFormSection = "MainForm.rsPropSaver";
inline constexpr const char *kOptionsSection = "Options.rsPropSaver";
inline constexpr const char *kPlacementKey = "FormPlacement";
// The largest settings file that is read: 1 MB, some 200 times the default file (about 5 KB), room
// for years of away messages and folder lists, and it loads in milliseconds.
inline constexpr size_t kSettingsFileLimit = 1024 * 1024;

// ---- the value codec ----

// The lowest value a number option may hold: the split counts need at least one row and column.
int OptionMinimum(const NyOptionRow &row);
// The entry's value as written to the file.
std::string EncodeOptionValue(const NyOptionRow &row, const NyOptionValue &value);
// The entry's value read from the file; false when the text is no value of the entry (it then counts
// as missing and the control keeps what it holds). Numbers are kept within the option's range; an item
// index outside the items counts as missing.
bool DecodeOptionValue(const NyOptionRow &row, std::string_view text, NyOptionValue &value);

// ---- the file's text ----

// How a settings file's text is stored. Plain ASCII counts as Windows-1252, the Windows build's own.
enum class NySettingsEncoding { Windows1252, Utf8, Utf8WithMark };

// Bytes of a settings file as UTF-8 text: a byte-order mark means UTF-8, so does valid UTF-8 with a
// character beyond ASCII; anything else is Windows-1252. False for bytes that are no text at all (a NUL
// byte).
bool DecodeSettingsText(std::string bytes, std::string &text, NySettingsEncoding *encoding = nullptr);
// UTF-8 text as the bytes to write in the file's encoding: UTF-8 as it is, with or without the mark;
// Windows-1252 when every character has a code there, else UTF-8 with a byte-order mark. `written`
// tells which it became.
std::string EncodeSettingsText(const std::string &text,
                               NySettingsEncoding encoding = NySettingsEncoding::Windows1252,
                               NySettingsEncoding *written = nullptr);

// ---- window placement ----

struct NyPlacement {
    int left = 0, top = 0, width = 0, height = 0;
    int state = 0; // main window only: 0 normal, 1 minimised, 2 maximised
};
// "Left,Top,Width,Height" (withState: ",State" too).
std::string EncodePlacement(const NyPlacement &placement, bool withState);
// Four or five integers; false for anything else or a width or height below 1.
bool DecodePlacement(std::string_view text, NyPlacement &placement);

// ---- loading and saving ----

class NySettingsFile {
  public:
    // What the main form tells the settings about the run. Read at each load and save.
    struct Host {
        QWidget *mainForm = nullptr; // its placement is kept under [MainForm.rsPropSaver]; may be null
        bool windowed = false;       // the program runs in a window (also a configuration-only start)
        std::function<void(const std::string &)> showError; // shows the save error; may be empty
    };

    NySettingsFile(TOptionsForm &options, std::string path);

    void SetHost(Host host) { host_ = std::move(host); }
    const std::string &Path() const { return path_; }
    TOptionsForm &Options() const { return options_; }

    // Reads the file and applies every saved value to the dialog, then the placements (the main
    // window's when windowed and restorePlacement; the dialog's when restorePlacement and it is not
    // visible). A missing file is no failure: nothing is applied. A file that cannot be read or is
    // larger than kSettingsFileLimit applies nothing, is named with the reason in one line on standard
    // error ("Tindrel: settings file ... not read ...") and answers false; the next save sets it aside.
    // First use: when CheckBoxFirstUse is checked it is unchecked and the settings are saved at once.
    // firstUseSaved tells whether that save was made (and succeeded).
    bool LoadSettings(bool restorePlacement, bool *firstUseSaved = nullptr);
    // Writes every saved value and the placements (the main window's only when windowed and
    // visible), making the file's folder first when it is missing. False after a failed save, which has
    // shown the error once (kSettingsSaveError, then the reason on a line of its own: the folder that
    // could not be made and why, for one) and left the old file as it was.
    bool SaveSettings();

    // The file as last read plus what was saved since (tests).
    const IniFile &Ini() const { return ini_; }

  private:
    bool Write(std::string *error);

    TOptionsForm &options_;
    std::string path_;
    Host host_;
    IniFile ini_;
    NySettingsEncoding encoding_ = NySettingsEncoding::Windows1252; // of the file as last read or written
    bool keepBackup_ = false; // the file on disk could not be read: keep it before replacing it
};

// ---- Cancel ----

// Every saved option value of the dialog: fonts whole, the others per entry.
struct NySettingsSnapshot {
    std::map<std::string, NyOptionValue, std::less<>> values; // by entry
    std::map<std::string, NyFontRecord, std::less<>> fonts;   // by control
};
NySettingsSnapshot TakeSnapshot(const TOptionsForm &options);
void RestoreSnapshot(TOptionsForm &options, const NySettingsSnapshot &snapshot);
