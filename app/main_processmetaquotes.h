// The meta-quote processor: every text of a text panel passes through it, and so does every line of a
// "runimages.dat" script. An ordinary text gets its variables (%appdir%, %quotefile%, %monitorwidth%
// ...) and the folder variables filled in. A text that begins with "$$$" is a small script of
// commands separated by ";;;" that can capture a program's output, start a program, read a file,
// create folders, point the pictures at another folder, rescan the default pictures and edit the text.
//
// The script is split into its segments and each command into its arguments before any variable is
// filled in, and programs get their arguments as a vector, never through a shell: a file or folder
// name that holds ";;;", "$$$", a double quote or a shell character is data and cannot add commands.
// "appcap" waits for its program in an event loop, so the screen keeps painting and keys are
// answered, and ends it after a time limit keeping the lines so far.
//
// What a command brings into the text is bounded, so that no program or file can fill the memory or
// hold the GUI thread laying out a text of any length: "appcap" keeps at most kMaxCaptureLines lines
// and kMaxCaptureBytes bytes of output, and at that point ends the program (its whole process group)
// and adds kCutNote; "grabfile" keeps as much of its file (it reads no more), with the same note when
// there was more. That is more than a text panel shows on a screen, and it is fitted into its panel in
// about a tenth of a second; fitting costs about a millisecond per line, so a few thousand lines would
// hold the GUI thread for seconds.
//
// The text itself is bounded at every step of a script (kMaxWorkingTextBytes): no "replace", however
// often repeated, no "%lastappcap%" written many times and no line of variables each standing for a
// long folder can grow it past that, nor the arguments of one command together, and the panel is
// handed no more of it than a book quote (ShownQuote cuts it, with its visible "..."). A script longer
// than the bound is cut before it runs, and the command the cut goes through is not run.
//
// "setimagedir" may be pointed at any folder ("/", "/proc"): its walk stops after kMaxImageDirFolders
// sub-folders or kImageDirWalkMs, keeping the pictures found so far, so the screen never waits long.
//
// "apprunasync" starts programs that outlive the quote (and the program), so what they cost is bounded
// too: one quote starts at most kMaxAsyncProgramsPerQuote of them, and none is started while
// kMaxAsyncProgramsRunning that quotes started still run (a program counts with those it left in its
// process group); beyond either the command is refused like a command in error. One thread of the
// program reaps them all.
//
// Once the program is ending (a signal, or the main form shutting down) a meta quote runs no further
// command and gives an empty text, so nothing more is laid out.
//
// GUI thread only. Errors of a command show only in the returned text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/nybookmanager.h"
#include "foundation/nybuildslowdown.h"
#include "foundation/tamapprunner.h"
#include "scene/main_compose.h"

class TTamAppRunner;

// What the processor needs from the main form.
class NyMetaQuoteHost {
  public:
    virtual ~NyMetaQuoteHost() = default;
    // The root folder and the configuration folder, each ending in '/'.
    virtual std::string AppDir() const = 0;
    virtual std::string ConfigDir() const = 0;
    // The "refreshdefaultimages" command.
    virtual int ScanDefaultImages() = 0;
};

class TMainMetaQuotes : public NyMetaQuoteProcessor {
  public:
    static constexpr int kCaptureTimeLimitMs = 30000;
    static constexpr size_t kMaxCaptureLines = 100;
    static constexpr size_t kMaxCaptureBytes = 64 * 1024;
    static constexpr const char *kCutNote = "\n[output cut at 100 lines or 64 KB]";
    // The most a script, and the text it works on, may hold at any step: a text segment with
    // "%lastappcap%" filled in, and the text after every command ("replace" among them) are cut there.
    // Room for a whole capture with its note and as much again around it.
    static constexpr size_t kMaxWorkingTextBytes = 2 * kMaxCaptureBytes;
    // "setimagedir" walks at most this many sub-folders, for at most this long.
    static constexpr size_t kMaxImageDirFolders = 20000;
    static constexpr int kImageDirWalkMs = 50 * kWorkSlowdown;
    // "apprunasync" and "apprunasyncd": the programs one quote may start, and those started by quotes
    // that may run at once.
    static constexpr size_t kMaxAsyncProgramsPerQuote = 16;
    static constexpr size_t kMaxAsyncProgramsRunning = 32;

    // Takes over the runner's OnProcessLine.
    TMainMetaQuotes(NyMetaQuoteHost &host, TTamAppRunner &runner);

    void ProcessMetaQuote(std::string &text, BookStore *&book, ConfigEntryBook *&entry,
                          NyVMonitor *cell) override;

    // Runs a program to its end (or the time limit) and returns its output lines joined by LF; they
    // are also left in LastAppCap.
    std::string RunAppAndCapture(const std::vector<std::string> &argv);
    // Starts a program, or opens a document or address, without waiting for it; it counts among the
    // programs started by quotes while it runs.
    void ShellOpenWithArgs(const std::vector<std::string> &argv, bool hidden);
    // How many programs started by "apprunasync" still run.
    size_t AsyncProgramsRunning() const { return asyncprograms_->Running(); }
    // Points the entry at a folder: its path becomes folder + "/dummyfile.txt".
    static void SetEntryFolder(ConfigEntryBook &entry, const std::string &folder);

    const std::string &LastAppCap() const { return lastappcap; }
    ConfigEntryBook &DynamicBookEntry() { return dynamicbookentry; }
    BookStore *DynamicBook() { return dynamicbookentry.GetBookStore(); }
    // Tests shorten the limit of "appcap" (0: none).
    void SetCaptureTimeLimit(int ms) { capturelimitms_ = ms; }
    // Tests bound the walk of "setimagedir" by other numbers, and may time it by a clock of their own
    // (milliseconds; empty: the steady clock).
    void SetImageDirWalkLimits(size_t folders, int ms, std::function<int64_t()> clockMs = {}) {
        imagedirfolders_ = folders;
        imagedirwalkms_ = ms;
        walkclock_ = std::move(clockMs);
    }
    // The program is ending: from now on meta quotes run nothing and show nothing.
    void SetProgramEnding() { ending_ = true; }

  private:
    struct Variables;
    // Runs one command; false ends the script (the text then holds the message).
    bool RunCommand(const std::string &segment, const Variables &vars, std::string &text, BookStore *&book,
                    ConfigEntryBook *&entry);
    std::vector<std::string> ProgramArgs(const std::string &argText, const Variables &vars) const;
    void TamAppRunnerProcessLine();
    bool Ending() const;

    NyMetaQuoteHost &host_;
    TTamAppRunner &runner_;
    std::string lastappcap;
    // The dynamic book is this entry's own (empty) store.
    ConfigEntryBook dynamicbookentry;
    int capturelimitms_ = kCaptureTimeLimitMs;
    size_t imagedirfolders_ = kMaxImageDirFolders;
    int imagedirwalkms_ = kImageDirWalkMs;
    std::function<int64_t()> walkclock_;
    size_t capturelines_ = 0;
    bool capturecut_ = false; // the capture reached its cap; later lines are dropped
    std::shared_ptr<NyDetachedTally> asyncprograms_ = std::make_shared<NyDetachedTally>();
    size_t quoteasyncstarts_ = 0; // by the meta quote being run
    bool ending_ = false;
};
