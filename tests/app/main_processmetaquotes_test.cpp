// The meta-quote processor with the real process runner: every command with good and bad arguments,
// the variables with and without entry and cell, and names that try to add commands.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/main_processmetaquotes.h"
#include "foundation/nyutils_mini.h"
#include "foundation/tamapprunner.h"
#include "foundation/ttamapprunner.h"
#include "platform/nyfolders.h"
#include "platform/processending.h"
#include "scene/multimonmanager.h"
#include "tests/support/addresslimit.h"
#include "tests/support/patience.h"
#include "tests/support/programids.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::EndProgramsIn;
using testsupport::PidsIn;
using testsupport::SandBoxDir;
using testsupport::ScopedEnv;

constexpr const char *kError = "SYNTAX ERROR PARSING $$$ special quote command: ";

class FakeMetaHost : public NyMetaQuoteHost {
  public:
    std::string appdir, configdir;
    int scans = 0;
    std::string AppDir() const override { return appdir; }
    std::string ConfigDir() const override { return configdir; }
    int ScanDefaultImages() override { return ++scans; }
};

bool Exists(const std::string &path) {
    return access(path.c_str(), F_OK) == 0;
}

// A sandbox with the root and configuration folders, a book entry and a cell.
struct MetaRig {
    SandBoxDir box;
    ScopedEnv home{"HOME", box / "home"};
    ScopedEnv config{"XDG_CONFIG_HOME", box / "home/.config"};
    ScopedEnv data{"XDG_DATA_HOME", box / "home/.local/share"};
    FakeMetaHost host;
    TTamAppRunner runner;
    TMainMetaQuotes meta{host, runner};
    ConfigEntryBook entry{box / "Books/b.txt"};
    NyVMonitor cell;

    MetaRig() {
        host.appdir = box / "root/";
        host.configdir = box / "cfg/";
        entry.SetImageFolder(box / "Books");
        cell.Set(0, 0, 640, 480, 1, 1, false, 0, true);
        box.WriteFile("f.txt", "l1\nl2");
        box.WriteFile("file", "a regular file");
        box.MakeDir("root");
    }

    // "{T}" stands for the sandbox.
    std::string At(std::string text) const {
        ReplaceAllOccurrences(text, "{T}", box.Path(), false);
        return text;
    }

    std::string Run(const std::string &text, bool withEntry = true, bool withCell = true) {
        std::string out = At(text);
        BookStore *book = nullptr;
        ConfigEntryBook *e = withEntry ? &entry : nullptr;
        meta.ProcessMetaQuote(out, book, e, withCell ? &cell : nullptr);
        return out;
    }
};

struct MetaCase {
    const char *name;
    const char *input;
    std::string expected;
    const char *lastappcap = nullptr; // checked when given
    bool withEntry = true;
    bool withCell = true;
};

void PrintTo(const MetaCase &c, std::ostream *os) {
    *os << c.name;
}

class MetaQuotes : public ::testing::TestWithParam<MetaCase> {};

TEST_P(MetaQuotes, GiveTheText) {
    MetaRig rig;
    const MetaCase &c = GetParam();
    EXPECT_EQ(rig.Run(c.input, c.withEntry, c.withCell), rig.At(c.expected));
    if (c.lastappcap) {
        EXPECT_EQ(rig.meta.LastAppCap(), rig.At(c.lastappcap));
    }
}

const std::string kVars =
    "Dir %appdir% %configdir% %quotedir% %quotefile% %imagedir% %monitorwidth%x%monitorheight%";

INSTANTIATE_TEST_SUITE_P(
    Table, MetaQuotes,
    ::testing::ValuesIn(std::vector<MetaCase>{
        // Ordinary texts
        {"Variables", kVars.c_str(), "Dir {T}/root/ {T}/cfg/ {T}/Books {T}/Books/b.txt {T}/Books 640x480"},
        {"VariablesWithoutEntryOrCell", kVars.c_str(),
         "Dir {T}/root/ {T}/cfg/ %quotedir% %quotefile% %imagedir% %monitorwidth%x%monitorheight%", nullptr,
         false, false},
        {"FolderVariable", "in %MyDocuments%", "in {T}/home/Documents"},
        {"DoubledBackslashes", "a\\\\\\\\b", "a\\\\b"},
        {"LastAppCapInAnOrdinaryText", "%lastappcap% stays", "%lastappcap% stays"},
        {"TwoCharacters", "$$", "$$"},
        {"LeadingBlank", " $$$noquote", " $$$noquote"},
        // Commands
        {"NoQuote", "$$$noquote", ""},
        {"AppCapAlone", "$$$appcap printf \"a\\r\\nb\\n\\nc\"", "", "a\nb\nc"},
        {"AppCapLeadingEmptyLinesLost", "$$$appcap printf \"\\n\\nx\";;;[%lastappcap%]", "[x]", "x"},
        {"CommandNameInCapitals", "$$$APPCAP echo hi;;;%lastappcap%", "hi"},
        {"AppCapOfAMissingProgram", "$$$appcap /nonexistent/none;;;[%lastappcap%]", "[]", ""},
        {"AppCapWithoutCommandLine", "$$$appcap;;;never",
         std::string(kError) + "appcap(ERROR:missing commandline to execute)"},
        {"AppRunAsyncWithoutCommandLine", "$$$apprunasync",
         std::string(kError) + "apprunasync(ERROR:missing commandline to execute with apprunasync)"},
        {"AppRunAsyncdWithoutCommandLine", "$$$apprunasyncd",
         std::string(kError) + "apprunasyncd(ERROR:missing commandline to execute with apprunasync)"},
        {"LastAppCapAcrossSegments", "$$$appcap echo one;;;[%lastappcap%];;;$$$replace one 1", "[1]", "one"},
        {"LaterAppCapReplacesTheFirst", "$$$appcap echo one;;;$$$appcap echo two;;;%lastappcap%", "two"},
        {"LastAppCapStartsEmpty", "$$$noquote;;;[%lastappcap%]", "[]"},
        {"Html2Ascii", "$$$noquote;;;a&lt;b<br/>c;;;$$$html2ascii", "a<b\nc"},
        {"Html2AsciiOnTheEmptyText", "$$$html2ascii", ""},
        {"QuotedSeparator", "$$$noquote;;;\"x;;;y\"", "\"x;;;y\""},
        {"LaterTextReplacesEarlier", "$$$noquote;;;one;;;two", "two"},
        {"UnknownCommandEndsTheScript", "$$$foo;;;never",
         std::string(kError) + "foo(ERROR:Unknown command.)"},
        {"GrabFileWithoutName", "$$$grabfile",
         std::string(kError) + "grabfile(ERROR:missing file name to grab)"},
        {"GrabFileMissing", "$$$grabfile {T}/nope",
         std::string(kError) + "grabfile(ERROR:Failed to open file {T}/nope)", ""},
        {"GrabFile", "$$$grabfile {T}/f.txt;;;%lastappcap%", "l1\r\nl2\r\n"},
        {"GrabFileByVariable", "$$$grabfile %appdir%../f.txt;;;%lastappcap%", "l1\r\nl2\r\n"},
        {"ReplaceWithOneArgument", "$$$replace a",
         "SYNTAX ERROR PARSING $$$ args for replace command.  Should be 2 args passed and instead got: a)"},
        {"ReplaceInParentheses", "$$$noquote;;;aXa;;;$$$replace(a, bb)", "bbXbb"},
        {"ReplaceWithEmptySearch", "$$$noquote;;;aXa;;;$$$replace \"\" x",
         std::string(kError) + "replace(ERROR:empty search text)"},
        {"CreateDirWithoutPath", "$$$createdir", std::string(kError) + "createdir(ERROR:missing directory)"},
        {"CreateDirUnderAFile", "$$$createdir {T}/file/x;;;never",
         std::string(kError) + "createdir(ERROR:failed to create directory path '{T}/file/x'.)"},
        {"SetImageDirWithoutFolder", "$$$setimagedir",
         std::string(kError) + "setimagedir(ERROR:missing image directory)"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MetaQuoteCommands, CreateDirMakesEveryLevel) {
    MetaRig rig;
    EXPECT_EQ(rig.Run("$$$createdir {T}/n/a/b;;;made"), "made");
    EXPECT_TRUE(Exists(rig.box / "n/a/b"));
    // An error ends the script: the later command does not run.
    rig.Run("$$$grabfile;;;$$$createdir {T}/never");
    EXPECT_FALSE(Exists(rig.box / "never"));
}

TEST(MetaQuoteCommands, RefreshDefaultImagesRescans) {
    MetaRig rig;
    EXPECT_EQ(rig.Run("$$$refreshdefaultimages;;;ok"), "ok");
    EXPECT_EQ(rig.host.scans, 1);
}

TEST(MetaQuoteCommands, SetImageDirHandsBackTheDynamicBook) {
    MetaRig rig;
    rig.box.WriteFile("pics/a.jpg", "x");
    rig.box.WriteFile("pics/b.png", "x");
    rig.box.WriteFile("pics/sub/c.gif", "x");
    rig.box.WriteFile("pics/Junk/j.jpg", "x");
    rig.box.WriteFile("pics/notes.txt", "x");
    std::string text = rig.At("$$$setimagedir {T}/pics;;;%imagedir%");
    BookStore *book = nullptr;
    ConfigEntryBook *entry = &rig.entry;
    rig.meta.ProcessMetaQuote(text, book, entry, nullptr);
    EXPECT_EQ(entry, &rig.meta.DynamicBookEntry());
    EXPECT_EQ(book, rig.meta.DynamicBook());
    EXPECT_EQ(entry->GetImageCount(), 3);
    // The variables were filled in before the command ran.
    EXPECT_EQ(text, rig.box / "Books");
}

// "setimagedir" may point at "/" or "/proc": the walk ends after a bounded number of folders (or time)
// rather than hold the screen, keeping what it found. Here the bound is 50 folders, and time no bound.
TEST(MetaQuoteCommands, SetImageDirOnAHugeTreeEndsItsWalkEarly) {
    MetaRig rig;
    rig.meta.SetImageDirWalkLimits(50, 600000);
    char name[32];
    for (int i = 0; i < 200; ++i) {
        std::snprintf(name, sizeof name, "huge/d%03d/p.jpg", i);
        rig.box.WriteFile(name, "x");
    }
    std::string text = rig.At("$$$setimagedir {T}/huge;;;shown");
    BookStore *book = nullptr;
    ConfigEntryBook *entry = &rig.entry;
    rig.meta.ProcessMetaQuote(text, book, entry, nullptr);
    EXPECT_EQ(text, "shown");
    EXPECT_EQ(entry, &rig.meta.DynamicBookEntry());
    EXPECT_EQ(entry->GetImageCount(), 50) << "one picture in each folder the walk may enter";
}

// Its time and the program's end each end the walk at the folder where they come, keeping the pictures
// found so far; here both come after a few of two hundred folders, and the folder bound is no bound.
enum class ImageDirEnder { Time, ProgramEnding };

class SetImageDirWalk : public ::testing::TestWithParam<ImageDirEnder> {};

TEST_P(SetImageDirWalk, EndsAtItsBoundKeepingThePicturesFound) {
    MetaRig rig;
    int looks = 0;
    rig.meta.SetImageDirWalkLimits(1000000, 50, [&]() -> int64_t {
        ++looks;
        if (GetParam() == ImageDirEnder::ProgramEnding) {
            if (looks == 6)
                rig.meta.SetProgramEnding();
            return 0;
        }
        return looks >= 6 ? 50 : 0;
    });
    char name[32];
    for (int i = 0; i < 200; ++i) {
        // The first picture mask is "*.bmp".
        for (const char *file : {"p.bmp", "p.jpg"}) {
            std::snprintf(name, sizeof name, "huge/d%03d/%s", i, file);
            rig.box.WriteFile(name, "x");
        }
    }
    std::string text = rig.At("$$$setimagedir {T}/huge;;;shown");
    BookStore *book = nullptr;
    ConfigEntryBook *entry = &rig.entry;
    rig.meta.ProcessMetaQuote(text, book, entry, nullptr);
    EXPECT_EQ(entry, &rig.meta.DynamicBookEntry());
    EXPECT_GT(entry->GetImageCount(), 0);
    EXPECT_LT(entry->GetImageCount(), 20);
    EXPECT_TRUE(entry->GetImageCatalogue()->GetLastWalk().cut);
    EXPECT_EQ(text, GetParam() == ImageDirEnder::Time ? "shown" : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SetImageDirWalk,
                         ::testing::Values(ImageDirEnder::Time, ImageDirEnder::ProgramEnding),
                         [](const auto &info) {
                             return std::string(info.param == ImageDirEnder::Time ? "Time" : "ProgramEnding");
                         });

// A folder that links back to "/" or to itself: the pictures are the folder's own, found at once.
TEST(MetaQuoteCommands, SetImageDirOnAFolderLinkingUpTakesItsOwnPictures) {
    MetaRig rig;
    rig.box.WriteFile("pics/a.jpg", "x");
    rig.box.WriteFile("pics/sub/b.png", "x");
    symlink("/", (rig.box / "pics/zz").c_str());
    symlink((rig.box / "pics").c_str(), (rig.box / "pics/sub/again").c_str());
    std::string text = rig.At("$$$setimagedir {T}/pics;;;shown");
    BookStore *book = nullptr;
    ConfigEntryBook *entry = &rig.entry;
    rig.meta.ProcessMetaQuote(text, book, entry, nullptr);
    EXPECT_EQ(text, "shown");
    EXPECT_EQ(entry->GetImageCount(), 2);
    EXPECT_EQ(entry->GetImageCatalogue()->GetLastWalk().folders, 1u);
    EXPECT_FALSE(entry->GetImageCatalogue()->GetLastWalk().cut);
}

TEST(MetaQuoteCommands, AppRunAsyncStartsWithoutWaiting) {
    MetaRig rig;
    const std::string script = rig.box.WriteFile("touch.sh", "#!/bin/sh\nsleep 0.2\necho started > \"$1\"\n");
    chmod(script.c_str(), 0755);
    EXPECT_EQ(rig.Run("$$$apprunasync {T}/touch.sh \"{T}/my marker\";;;back"), "back");
    EXPECT_FALSE(Exists(rig.box / "my marker"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !testsupport::ReadWholeFile(rig.box / "my marker").empty(); },
                                testsupport::Patience(10000)));
}

// One quote starts at most 16 programs, and quotes start none while 32 of theirs still run: beyond
// either the command is refused with its note. Once they have ended, quotes start programs again.
TEST(MetaQuoteCommands, AppRunAsyncStartsABoundedNumberOfPrograms) {
    MetaRig rig;
    const std::string started = rig.box / "started";
    EndProgramsIn guard{started};
    const std::string program =
        rig.box.WriteFile("run.sh", "#!/bin/sh\necho $$ >> '" + started + "'\nexec sleep 60\n");
    chmod(program.c_str(), 0755);
    const auto quoteOf = [](size_t starts) {
        std::string quote;
        for (size_t i = 0; i < starts; ++i)
            quote += "$$$apprunasync {T}/run.sh;;;";
        return quote + "all started";
    };
    const std::string perQuote =
        std::string(kError) + "apprunasync(ERROR:a quote may start at most 16 programs)";
    const std::string running =
        std::string(kError) + "apprunasync(ERROR:32 programs started by quotes still run)";
    EXPECT_EQ(rig.Run(quoteOf(20)), perQuote);
    EXPECT_EQ(rig.meta.AsyncProgramsRunning(), 16u);
    EXPECT_EQ(rig.Run(quoteOf(20)), perQuote);
    EXPECT_EQ(rig.meta.AsyncProgramsRunning(), 32u);
    EXPECT_EQ(rig.Run(quoteOf(1)), running);
    EXPECT_EQ(rig.meta.AsyncProgramsRunning(), 32u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return PidsIn(started).size() >= 32; }, testsupport::Patience(10000)));
    for (pid_t pid : PidsIn(started))
        kill(pid, SIGKILL);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return rig.meta.AsyncProgramsRunning() == 0; }, testsupport::Patience(10000)));
    EXPECT_EQ(rig.Run(quoteOf(16)), "all started");
    EXPECT_EQ(rig.meta.AsyncProgramsRunning(), 16u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return PidsIn(started).size() >= 48; }, testsupport::Patience(10000)));
    EXPECT_EQ(PidsIn(started).size(), 48u);
}

// The program draws with scale factors of its own; a program a quote starts gets the user's back, as a
// program it waits for does.
TEST(MetaQuoteCommands, AppRunAsyncGivesTheProgramTheUsersVariablesBack) {
    MetaRig rig;
    ScopedEnv factor("NY_TEST_FACTOR", "1");
    ScopedEnv added("NY_TEST_ADDED", "0");
    struct Restored {
        Restored() {
            SetVariablesRestoredForChildren({{"NY_TEST_FACTOR", "2"}, {"NY_TEST_ADDED", std::nullopt}});
        }
        ~Restored() { SetVariablesRestoredForChildren({}); }
    } restored;
    const std::string program =
        rig.box.WriteFile("env.sh", "#!/bin/sh\necho \"${NY_TEST_FACTOR}|${NY_TEST_ADDED-unset}\" > "
                                    "\"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n");
    chmod(program.c_str(), 0755);
    EXPECT_EQ(rig.Run("$$$apprunasync {T}/env.sh {T}/seen;;;shown"), "shown");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Exists(rig.box / "seen"); }, testsupport::Patience(10000)));
    EXPECT_EQ(testsupport::ReadWholeFile(rig.box / "seen"), "2|unset\n");
}

TEST(MetaQuoteCommands, AppCapKeepsTheGuiThreadAnswering) {
    MetaRig rig;
    int ticks = 0;
    QTimer::singleShot(50, [&] { ++ticks; });
    EXPECT_EQ(rig.Run("$$$appcap sh -c \"sleep 0.5; echo slept\";;;%lastappcap%"), "slept");
    EXPECT_EQ(ticks, 1);
}

TEST(MetaQuoteCommands, AppCapIsEndedAtItsTimeLimitKeepingItsLines) {
    MetaRig rig;
    rig.meta.SetCaptureTimeLimit(300);
    // Ended by the limit: the program's later line never came.
    EXPECT_EQ(rig.Run("$$$appcap sh -c \"trap '' TERM; echo early; sleep 3; echo late\";;;%lastappcap%"),
              "early");
    EXPECT_FALSE(rig.runner.roIsRunning());
}

TEST(MetaQuoteCommands, AppCapKeepsNulBytes) {
    MetaRig rig;
    rig.Run("$$$appcap printf \"abc\\000def\"");
    EXPECT_EQ(rig.meta.LastAppCap(), std::string("abc\0def", 7));
}

const std::string kCutNote = TMainMetaQuotes::kCutNote;

size_t LineCount(const std::string &text, const std::string &lineEnd) {
    size_t n = 0;
    for (size_t pos = text.find(lineEnd); pos != std::string::npos; pos = text.find(lineEnd, pos + 1))
        ++n;
    return n;
}

TEST(MetaQuoteCommands, AFloodIsCutAtTheCapAndItsProgramEnded) {
    MetaRig rig;
    // No time limit: only the cap can end this run. The watchdog only keeps a failure from hanging.
    rig.meta.SetCaptureTimeLimit(0);
    bool watchdog = false;
    QTimer dog;
    dog.setSingleShot(true);
    QObject::connect(&dog, &QTimer::timeout, [&] {
        watchdog = true;
        rig.runner.StopRunningApp();
    });
    dog.start(10000);
    const std::string text = rig.Run("$$$appcap yes 0123456789;;;%lastappcap%");
    EXPECT_FALSE(watchdog) << "the program was left running at the cap";
    EXPECT_FALSE(rig.runner.roIsRunning());
    ASSERT_GE(text.size(), kCutNote.size());
    const std::string kept = text.substr(0, text.size() - kCutNote.size());
    EXPECT_EQ(text.substr(kept.size()), kCutNote);
    EXPECT_EQ(LineCount(kept + "\n", "0123456789\n"), TMainMetaQuotes::kMaxCaptureLines);
}

TEST(MetaQuoteCommands, LongLinesAreCutAtTheByteCap) {
    MetaRig rig;
    rig.meta.SetCaptureTimeLimit(0);
    const std::string line(1999, 'w');
    const std::string text = rig.Run("$$$appcap yes " + line + ";;;%lastappcap%");
    ASSERT_GE(text.size(), kCutNote.size());
    EXPECT_LE(text.size(), TMainMetaQuotes::kMaxCaptureBytes + kCutNote.size());
    EXPECT_GT(text.size(), TMainMetaQuotes::kMaxCaptureBytes - 2000);
    EXPECT_EQ(text.substr(text.size() - kCutNote.size()), kCutNote);
}

TEST(MetaQuoteCommands, GrabFileReadsAtMostTheCap) {
    MetaRig rig;
    rig.box.WriteFile("big.txt", std::string(1000000, 'g') + "\nlast\n");
    std::string text = rig.Run("$$$grabfile {T}/big.txt;;;%lastappcap%");
    EXPECT_LE(text.size(), TMainMetaQuotes::kMaxCaptureBytes + kCutNote.size() + 2);
    EXPECT_EQ(text.substr(0, 100), std::string(100, 'g'));
    EXPECT_EQ(text.substr(text.size() - kCutNote.size()), kCutNote);

    std::string lines;
    for (int i = 0; i < 150; ++i)
        lines += "line\n";
    rig.box.WriteFile("many.txt", lines);
    text = rig.Run("$$$grabfile {T}/many.txt;;;%lastappcap%");
    EXPECT_EQ(text.substr(text.size() - kCutNote.size()), kCutNote);
    EXPECT_EQ(LineCount(text, "line\r\n"), TMainMetaQuotes::kMaxCaptureLines);

    // Exactly the cap is not cut.
    rig.box.WriteFile("hundred.txt", lines.substr(0, 5 * TMainMetaQuotes::kMaxCaptureLines));
    text = rig.Run("$$$grabfile {T}/hundred.txt;;;%lastappcap%");
    EXPECT_EQ(text.find(kCutNote), std::string::npos);
}

// No step of a script can make a text longer than 128 KB (a whole capture and as much again), however its
// commands multiply it.
struct GrowthCase {
    const char *name;
    std::string script;
};

void PrintTo(const GrowthCase &c, std::ostream *os) {
    *os << c.name;
}

class MetaQuoteGrowth : public ::testing::TestWithParam<GrowthCase> {};

TEST_P(MetaQuoteGrowth, StaysWithin128KB) {
    MetaRig rig;
    const std::string text = rig.Run(GetParam().script);
    EXPECT_LE(text.size(), 131072u);
    EXPECT_GE(text.size(), 131072u - 8) << "cut at the bound, not emptied";
    EXPECT_EQ(text.substr(0, 1), "x");
}

std::string Replaces(int n) {
    std::string script = "$$$noquote;;;xxxxxxxxxx";
    for (int i = 0; i < n; ++i)
        script += ";;;$$$replace x xxxxxxxxxx";
    return script;
}

std::string ManyLastAppCaps() {
    std::string script = "$$$appcap printf %01000d;;;";
    for (int i = 0; i < 200; ++i)
        script += "x%lastappcap%";
    return script;
}

INSTANTIATE_TEST_SUITE_P(Table, MetaQuoteGrowth,
                         ::testing::ValuesIn(std::vector<GrowthCase>{
                             // Ten megabytes without a bound (eight would make a gigabyte).
                             {"SixReplaces", Replaces(6)},
                             // A kilobyte of one capture written two hundred times.
                             {"LastAppCapManyTimes", ManyLastAppCaps()},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

// `$$$noquote;;;<60 KB>;;;$$$replace x <60 KB>` asks for 3.6 GB unless the replacement stops at the
// bound: the cut after the command would hide it, so it runs under an address-space limit of 512 MB.
void ReplaceBombUnderAnAddressLimit() {
    if (!testsupport::LimitAddressSpaceGrowth(size_t{512} << 20))
        std::_Exit(2);
    FakeMetaHost host;
    TTamAppRunner runner;
    TMainMetaQuotes meta(host, runner);
    const std::string x(60000, 'x');
    std::string text = "$$$noquote;;;" + x + ";;;$$$replace x " + x;
    BookStore *book = nullptr;
    ConfigEntryBook *entry = nullptr;
    meta.ProcessMetaQuote(text, book, entry, nullptr);
    std::_Exit(text.size() == TMainMetaQuotes::kMaxWorkingTextBytes ? 0 : 1);
}

TEST(MetaQuoteGrowthBounds, AReplaceStopsAtTheBoundWithinItsMemory) {
    if (!testsupport::kAddressLimitWorks)
        GTEST_SKIP() << "no address-space limit under AddressSanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReplaceBombUnderAnAddressLimit(), ::testing::ExitedWithCode(0), "");
}

// A script longer than the bound is cut before it runs: what lies beyond is never run.
TEST(MetaQuoteGrowthBounds, AScriptIsCutBeforeItRuns) {
    MetaRig rig;
    const std::string text =
        rig.Run("$$$noquote;;;" + std::string(140000, 'a') + ";;;$$$createdir {T}/after");
    EXPECT_FALSE(Exists(rig.box / "after"));
    EXPECT_EQ(text, std::string(TMainMetaQuotes::kMaxWorkingTextBytes - 13, 'a'));
}

// The command the cut goes through is not run: cut short, it would name another folder.
TEST(MetaQuoteGrowthBounds, ACommandCutShortIsNotRun) {
    MetaRig rig;
    const std::string command = rig.At("$$$createdir {T}/made-whole");
    const size_t before = TMainMetaQuotes::kMaxWorkingTextBytes - command.size() + 5 - 16;
    const std::string text = rig.Run("$$$noquote;;;" + std::string(before, 'a') + ";;;" + command);
    EXPECT_FALSE(Exists(rig.box / "made-"));
    EXPECT_FALSE(Exists(rig.box / "made-whole"));
    EXPECT_EQ(text, std::string(before, 'a'));
}

// A short name may stand for a long folder: every text a name is filled into is bounded like the working
// text, whatever it is made of (here 127 KB of names of a 3,888-byte folder would make 49 MB). The cut
// after each step would hide a fill that is not bounded, so each case runs in a child under an
// address-space limit of 64 MB.
struct FillCase {
    const char *name;
    std::string script;     // "{N}": the names
    std::string name1;      // the name repeated
    std::string start;      // how the text starts: "{LONG}" for the long folder, "{EXE}" the program's
    size_t minSize = 60000; // cut, not emptied
};

void PrintTo(const FillCase &c, std::ostream *os) {
    *os << c.name;
}

// Runs the case's script (`beforeRun` once all is set up) and tells whether its text is bounded.
bool FilledTextIsBounded(const FillCase &c, const std::function<void()> &beforeRun) {
    MetaRig rig;
    const std::string longFolder = "/" + std::string(3887, 'd');
    rig.entry.SetImageFolder(longFolder);
    ScopedEnv longHome("HOME", longFolder);
    std::string names;
    while (names.size() + c.name1.size() <= 127000)
        names += c.name1;
    std::string script = c.script;
    ReplaceAllOccurrences(script, "{N}", names, false);
    std::string start = c.start;
    ReplaceAllOccurrences(start, "{LONG}", longFolder, false);
    ReplaceAllOccurrences(start, "{EXE}", GetExeDirectory(), false);
    std::string text = rig.At(script);
    BookStore *book = nullptr;
    ConfigEntryBook *entry = &rig.entry;
    beforeRun();
    rig.meta.ProcessMetaQuote(text, book, entry, nullptr);
    return text.size() <= TMainMetaQuotes::kMaxWorkingTextBytes && text.size() >= c.minSize &&
           text.compare(0, 20, start, 0, 20) == 0;
}

class FilledInText : public ::testing::TestWithParam<FillCase> {};

TEST_P(FilledInText, IsCutAtTheWorkingTextBound) {
    if (!testsupport::kAddressLimitWorks) {
        EXPECT_TRUE(FilledTextIsBounded(GetParam(), [] {}));
        return;
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        std::_Exit(FilledTextIsBounded(GetParam(),
                                       [] {
                                           if (!testsupport::LimitAddressSpaceGrowth(size_t{64} << 20))
                                               std::_Exit(2);
                                       })
                       ? 0
                       : 1),
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Table, FilledInText,
                         ::testing::ValuesIn(std::vector<FillCase>{
                             {"AnOrdinaryText", "{N}", "%imagedir%", "{LONG}"},
                             {"ATextPart", "$$$noquote;;;{N}", "%imagedir%", "{LONG}"},
                             {"AFolderVariable", "{N}", "%MyDocuments%", "{LONG}"},
                             {"TheProgramFolder", "$$$noquote;;;{N}", "%APPDIR%", "{EXE}"},
                             // 11,545 arguments of 3,888 bytes each; the first names the file.
                             {"ACommandsArguments", "$$$grabfile {N}", " %imagedir%",
                              std::string(kError) + "grabfile(ERROR:Failed to open file {LONG}", 3888},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

// A program is given no more than the bound either: 49 MB of arguments could not even be started.
TEST(MetaQuoteGrowthBounds, AProgramsArgumentsAreBoundedTogether) {
    MetaRig rig;
    const std::string longFolder = "/" + std::string(3887, 'd');
    rig.entry.SetImageFolder(longFolder);
    std::string names;
    for (int i = 0; i < 11500; ++i)
        names += " %imagedir%";
    const std::string text = rig.Run("$$$appcap printf %s" + names + ";;;%lastappcap%");
    ASSERT_GT(text.size(), kCutNote.size()) << "the program ran";
    EXPECT_EQ(text.substr(0, 100), longFolder.substr(0, 100));
    EXPECT_EQ(text.substr(text.size() - kCutNote.size()), kCutNote);
}

TEST(MetaQuoteCommands, AProgramEndingDuringAMetaQuoteShowsNothingAndRunsNothingMore) {
    // The second script has its text before the program runs: that text is not shown either.
    for (const char *script :
         {"$$$appcap sh -c \"echo started; sleep 30\";;;%lastappcap%;;;$$$createdir {T}/after",
          "$$$noquote;;;set before;;;$$$appcap sh -c \"echo started; sleep 30\";;;"
          "$$$createdir {T}/after"}) {
        MetaRig rig;
        // As the signal handler and the form's shutdown do: the program is ending, the child is stopped.
        QTimer::singleShot(300, [&] {
            MarkProcessEnding();
            rig.runner.StopRunningApp();
        });
        const std::string text = rig.Run(script);
        gNyProcessEnding = false;
        EXPECT_EQ(text, "") << script;
        EXPECT_FALSE(Exists(rig.box / "after")) << script;
    }
}

TEST(MetaQuoteCommands, AProgramPathWithBlanksNeedsNoQuotes) {
    MetaRig rig;
    const std::string script = rig.box.WriteFile("my tools/say.sh", "#!/bin/sh\necho \"said $1\"\n");
    chmod(script.c_str(), 0755);
    EXPECT_EQ(rig.Run("$$$appcap {T}/my tools/say.sh hi;;;%lastappcap%"), "said hi");
    // A folder variable with blanks in its value stays one argument.
    rig.entry.SetImageFolder(rig.box / "my tools/");
    EXPECT_EQ(rig.Run("$$$appcap %imagedir%say.sh \"%quotedir% x\";;;%lastappcap%"),
              "said " + rig.box / "Books x");
}

// A file or folder name is data: what it holds never becomes a command or another argument.
TEST(MetaQuoteInjection, NamesCannotAddCommandsOrArguments) {
    MetaRig rig;
    const std::string evil =
        rig.box / "x;;;$$$createdir " + rig.box / "evil\" $(touch " + rig.box / "pwned)/b.txt";
    rig.entry.SetPath(evil);
    rig.entry.SetImageFolder(evil);

    EXPECT_EQ(rig.Run("$$$noquote;;;%quotefile%"), evil);
    EXPECT_EQ(rig.Run("$$$appcap printf %s %quotefile%;;;%lastappcap%"), evil);
    EXPECT_EQ(rig.Run("$$$appcap printf [%s] %imagedir% %quotedir%;;;%lastappcap%"),
              "[" + evil + "][" + evil.substr(0, evil.rfind('/')) + "]");
    EXPECT_EQ(rig.Run("%quotefile%"), evil);
    EXPECT_FALSE(Exists(rig.box / "evil"));
    EXPECT_FALSE(Exists(rig.box / "pwned"));
}

} // namespace
