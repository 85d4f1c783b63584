// The meta-quote processor; see main_processmetaquotes.h for the why.
#include "app/main_processmetaquotes.h"

#include <sys/stat.h>

#include <string_view>

#include <QCoreApplication>
#include <QEventLoop>

#include "foundation/nyutils.h"
#include "foundation/nyutils_commandparse.h"
#include "foundation/nyutils_mini.h"
#include "foundation/nyutils_win.h"
#include "foundation/tamapprunner.h"
#include "foundation/ttamapprunner.h"
#include "platform/nyfolders.h"
#include "platform/processending.h"
#include "scene/multimonmanager.h"

namespace {

const char kSyntaxError[] = "SYNTAX ERROR PARSING $$$ special quote command: ";
const char kReplaceArgsError[] =
    "SYNTAX ERROR PARSING $$$ args for replace command.  Should be 2 args passed and instead got: ";

bool IsExistingFile(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Keeps the first `maxLines` lines of a text whose every line ends with `lineEnd`; false when there were
// more.
bool KeepFirstLines(std::string &text, size_t maxLines, std::string_view lineEnd) {
    size_t pos = 0;
    for (size_t n = 0; n < maxLines; ++n) {
        pos = text.find(lineEnd, pos);
        if (pos == std::string::npos)
            return true;
        pos += lineEnd.size();
    }
    if (pos >= text.size())
        return true;
    text.resize(pos);
    return false;
}

} // namespace

// The values of the variables, taken once when a text arrives: commands cannot change them.
struct TMainMetaQuotes::Variables {
    std::vector<std::pair<std::string, std::string>> values;

    // Variables in table order, then the folder variables, then doubled backslashes made single. The
    // result is bounded like the working text: a short name may stand for a long folder, and a line
    // of nothing but names would otherwise make megabytes.
    std::string Fill(std::string text, size_t maxBytes = kMaxWorkingTextBytes) const {
        for (const auto &[name, value] : values)
            ReplaceAllOccurrences(text, name, value, false, maxBytes);
        ExpandPathMacros(text, maxBytes);
        ReplaceAllOccurrences(text, "\\\\", "\\", false, maxBytes);
        return text;
    }

    // The arguments of one command share the bound: thousands of short names in one command line
    // must not make megabytes of arguments either.
    std::vector<std::string> FillAll(const std::vector<std::string> &texts) const {
        std::vector<std::string> filled;
        filled.reserve(texts.size());
        size_t left = kMaxWorkingTextBytes;
        for (const std::string &text : texts) {
            filled.push_back(Fill(text, left));
            left -= filled.back().size();
        }
        return filled;
    }
};

TMainMetaQuotes::TMainMetaQuotes(NyMetaQuoteHost &host, TTamAppRunner &runner)
    : host_(host), runner_(runner) {
    runner_.SetOnProcessLine([this](TamAppRunnerThreadWrapper *) { TamAppRunnerProcessLine(); });
}

void TMainMetaQuotes::ProcessMetaQuote(std::string &text, BookStore *&book, ConfigEntryBook *&entry,
                                       NyVMonitor *cell) {
    Variables vars;
    vars.values.emplace_back("%appdir%", host_.AppDir());
    vars.values.emplace_back("%configdir%", host_.ConfigDir());
    if (entry) {
        vars.values.emplace_back("%imagedir%", entry->GetImageFolder());
        vars.values.emplace_back("%quotefile%", entry->GetPath());
        vars.values.emplace_back("%quotedir%", entry->GetFolder());
    }
    if (cell) {
        vars.values.emplace_back("%monitorwidth%", std::to_string(cell->GetWidth()));
        vars.values.emplace_back("%monitorheight%", std::to_string(cell->GetHeight()));
    }

    // Whether a text is a script is decided on the text as written: a filled-in name cannot make it one.
    if (text.size() < 3 || text.compare(0, 3, "$$$") != 0) {
        text = vars.Fill(std::move(text));
        return;
    }

    lastappcap.clear();
    quoteasyncstarts_ = 0;
    std::string remaining = std::move(text);
    // A script longer than any text it may make is cut too: a "runimages.dat" line can be 128 KB.
    const bool scriptCut = !CutUtf8Text(remaining, kMaxWorkingTextBytes);
    text.clear();
    std::string segment;
    while (!Ending() && SplitOffTokenAtString(remaining, segment, ";;;")) {
        // A command the cut went through is not run: cut short, it would name another folder or
        // program than the one written.
        if (scriptCut && remaining.empty() && segment.compare(0, 3, "$$$") == 0)
            break;
        if (segment.compare(0, 3, "$$$") != 0) {
            text = vars.Fill(segment);
            ReplaceAllOccurrences(text, "%lastappcap%", lastappcap, false, kMaxWorkingTextBytes);
            continue;
        }
        const bool goOn = RunCommand(segment, vars, text, book, entry);
        // Whatever a command made of the text, the next one starts from a bounded text.
        CutUtf8Text(text, kMaxWorkingTextBytes);
        if (!goOn)
            break;
    }
    // A program that ended meanwhile (a command waits in an event loop) shows nothing more.
    if (Ending())
        text.clear();
}

bool TMainMetaQuotes::Ending() const {
    return ending_ || IsProcessEnding();
}

bool TMainMetaQuotes::RunCommand(const std::string &segment, const Variables &vars, std::string &text,
                                 BookStore *&book, ConfigEntryBook *&entry) {
    std::string name;
    std::vector<std::string> rawArgs;
    std::string rawArgText;
    ParseCommand(segment.substr(3), name, rawArgs, rawArgText);
    // Filled in after the split: what a variable holds stays one argument.
    const std::vector<std::string> args = vars.FillAll(rawArgs);
    const std::string argText = vars.Fill(rawArgText);

    std::string error;
    if (name == "appcap") {
        if (rawArgText.empty())
            error = "missing commandline to execute";
        else
            RunAppAndCapture(ProgramArgs(rawArgText, vars));
    } else if (name == "apprunasync" || name == "apprunasyncd") {
        if (rawArgText.empty()) {
            error = "missing commandline to execute with apprunasync";
        } else if (quoteasyncstarts_ >= kMaxAsyncProgramsPerQuote) {
            error = "a quote may start at most " + std::to_string(kMaxAsyncProgramsPerQuote) + " programs";
        } else if (AsyncProgramsRunning() >= kMaxAsyncProgramsRunning) {
            error = std::to_string(kMaxAsyncProgramsRunning) + " programs started by quotes still run";
        } else {
            ++quoteasyncstarts_;
            ShellOpenWithArgs(ProgramArgs(rawArgText, vars), name == "apprunasync");
        }
    } else if (name == "grabfile") {
        bool cut = false;
        if (args.empty()) {
            error = "missing file name to grab";
        } else if (!LoadTextFileLines(lastappcap, args[0], kMaxCaptureBytes, &cut)) {
            lastappcap.clear();
            error = "Failed to open file " + args[0];
        } else if (!KeepFirstLines(lastappcap, kMaxCaptureLines, "\r\n") || cut) {
            lastappcap += kCutNote;
        }
    } else if (name == "setimagedir") {
        if (args.empty()) {
            error = "missing image directory";
        } else {
            book = dynamicbookentry.GetBookStore();
            entry = &dynamicbookentry;
            SetEntryFolder(dynamicbookentry, args[0]);
            // The folder may be anything ("/", "/proc"): the walk holds the GUI thread, so it ends after
            // a bounded number of folders or time, and at once when the program is ending. The search
            // for the folder's scripts takes the same bounds from the list.
            NyWalkGuard guard;
            guard.maxFolders = imagedirfolders_;
            guard.maxMs = imagedirwalkms_;
            guard.clockMs = walkclock_;
            guard.stop = [this] { return Ending(); };
            dynamicbookentry.GetImageCatalogue()->SetWalkGuard(std::move(guard));
            dynamicbookentry.ScanBookImages();
        }
    } else if (name == "refreshdefaultimages") {
        host_.ScanDefaultImages();
    } else if (name == "createdir") {
        if (args.empty())
            error = "missing directory";
        else if (!CreateDirectoryPath(args[0]))
            error = "failed to create directory path '" + args[0] + "'.";
    } else if (name == "noquote") {
        text.clear();
    } else if (name == "html2ascii") {
        text = CleanupHtmlText(text);
    } else if (name == "replace") {
        if (args.size() != 2) {
            text = kReplaceArgsError + argText + ")";
            return false;
        }
        // An empty search text would match everywhere and never end.
        if (args[0].empty())
            error = "empty search text";
        else
            ReplaceAllOccurrences(text, args[0], args[1], false, kMaxWorkingTextBytes);
    } else {
        error = "Unknown command.";
    }

    if (error.empty())
        return true;
    text = kSyntaxError + name + "(ERROR:" + error + ")";
    return false;
}

std::vector<std::string> TMainMetaQuotes::ProgramArgs(const std::string &argText,
                                                      const Variables &vars) const {
    std::vector<std::string> argv = vars.FillAll(SplitCommandLineArgs(argText));
    // A program path with blanks typed without quotes: the longest leading part that names a file. Only
    // for a command line as typed: a filled-in name is one argument already, whatever it holds.
    if (argv.size() > 1 && argText.find('%') == std::string::npos && argv[0].find('/') != std::string::npos &&
        !IsExistingFile(argv[0])) {
        std::string rest;
        const std::string program = GetCommandLineProgram(vars.Fill(argText), rest);
        if (IsExistingFile(program)) {
            argv = {program};
            for (std::string &arg : SplitCommandLineArgs(rest))
                argv.push_back(std::move(arg));
        }
    }
    return argv;
}

std::string TMainMetaQuotes::RunAppAndCapture(const std::vector<std::string> &argv) {
    if (runner_.roIsRunning()) {
        runner_.StopRunningApp();
        // The stopped run's last lines are still on their way: they must not count as this run's.
        while (runner_.roIsRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
    }
    lastappcap.clear();
    capturelines_ = 0;
    capturecut_ = false;
    runner_.RunArgs(argv, false, capturelimitms_);
    return lastappcap;
}

void TMainMetaQuotes::TamAppRunnerProcessLine() {
    if (capturecut_)
        return;
    const std::string &line = runner_.CurrentLine();
    if (lastappcap.empty()) {
        lastappcap = line;
        capturelines_ = lastappcap.empty() ? 0 : 1;
        return;
    }
    if (capturelines_ < kMaxCaptureLines && lastappcap.size() + 1 + line.size() <= kMaxCaptureBytes) {
        lastappcap += '\n';
        lastappcap += line;
        ++capturelines_;
        return;
    }
    // Whole lines only: a cut line could end in half a character.
    capturecut_ = true;
    lastappcap += kCutNote;
    runner_.StopRunningApp();
}

void TMainMetaQuotes::ShellOpenWithArgs(const std::vector<std::string> &argv, bool hidden) {
    // A program that cannot start fails silently.
    StartDetachedProgram(argv, hidden, nullptr, "", asyncprograms_);
}

void TMainMetaQuotes::SetEntryFolder(ConfigEntryBook &entry, const std::string &folder) {
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path += '/';
    entry.SetPath(path + "dummyfile.txt");
}
