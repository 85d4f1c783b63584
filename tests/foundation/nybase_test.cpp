#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <cerrno>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/nychars.h"
#include "foundation/nyfiles.h"
#include "foundation/nyhash.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::SandBoxDir;

std::vector<std::string> Names(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- character classes and trimming ----

struct CharClassCase {
    char c;
    bool spaceOrTab, spaceTabOrCr, whitespace, controlOrSpace;
};

void PrintTo(const CharClassCase &c, std::ostream *os) {
    *os << "byte " << int(static_cast<unsigned char>(c.c));
}

class CharClassTest : public ::testing::TestWithParam<CharClassCase> {};

// Each class holds exactly its bytes: a reader that takes a CR for part of a value must never see it
// trimmed, and no class takes the other control bytes or a non-breaking space's bytes.
TEST_P(CharClassTest, HoldsExactlyItsBytes) {
    const CharClassCase &c = GetParam();
    EXPECT_EQ(IsSpaceOrTab(c.c), c.spaceOrTab);
    EXPECT_EQ(IsSpaceTabOrCr(c.c), c.spaceTabOrCr);
    EXPECT_EQ(IsWhitespace(c.c), c.whitespace);
    EXPECT_EQ(IsControlOrSpace(c.c), c.controlOrSpace);
}

INSTANTIATE_TEST_SUITE_P(Bytes, CharClassTest,
                         ::testing::ValuesIn(std::vector<CharClassCase>{
                             {' ', true, true, true, true},
                             {'\t', true, true, true, true},
                             {'\r', false, true, true, true},
                             {'\n', false, false, true, true},
                             {'\v', false, false, false, true},
                             {'\f', false, false, false, true},
                             {'\0', false, false, false, true},
                             {'\x1F', false, false, false, true},
                             {'!', false, false, false, false},
                             {'a', false, false, false, false},
                             {'\x7F', false, false, false, false},
                             {'\xA0', false, false, false, false},
                             {'\xC2', false, false, false, false},
                         }));

// Only ASCII letters change case: the bytes around them ('@', '[', '`', '{') and UTF-8 bytes do not.
TEST(AsciiCase, OnlyLettersChange) {
    EXPECT_EQ(LowerAscii("AZ@[`{az\xC3\x89"), "az@[`{az\xC3\x89");
    EXPECT_EQ(UpperAsciiChar('a'), 'A');
    EXPECT_EQ(UpperAsciiChar('z'), 'Z');
    EXPECT_EQ(UpperAsciiChar('`'), '`');
    EXPECT_EQ(UpperAsciiChar('{'), '{');
    EXPECT_EQ(UpperAsciiChar('\xE9'), '\xE9');
    EXPECT_TRUE(EqualsNoCaseAscii("Photo.JPG", "photo.jpg"));
    EXPECT_FALSE(EqualsNoCaseAscii("photo.jpg", "photo.jpeg"));
    EXPECT_FALSE(EqualsNoCaseAscii("@", "`"));
    EXPECT_FALSE(EqualsNoCaseAscii("\xC3\x89", "\xC3\xA9")); // É and é: not ASCII
}

TEST(TrimmedView, TrimsTheGivenClassOnly) {
    EXPECT_EQ(TrimmedView(" \t\r\na b\n\r\t "), "a b");
    EXPECT_EQ(TrimmedView(" \ra b\r\n", IsSpaceTabOrCr), "a b\r\n");
    EXPECT_EQ(TrimmedView("\ta b\r ", IsSpaceOrTab), "a b\r");
    EXPECT_EQ(TrimmedView(" \t "), "");
    EXPECT_EQ(TrimmedView("\302\240a"), "\302\240a"); // a no-break space in UTF-8
    EXPECT_EQ(TrimmedRightView(" a \r\n"), " a");
    EXPECT_EQ(TrimmedRightView(" a \r", IsSpaceOrTab), " a \r");
}

// ---- the hash ----

struct HashCase {
    std::string bytes;
    std::uint64_t hash;
};

void PrintTo(const HashCase &c, std::ostream *os) {
    *os << ::testing::PrintToString(c.bytes);
}

class HashTest : public ::testing::TestWithParam<HashCase> {};

// Files on users' disks are named with these values (reduced copies, downloaded version files): they
// are fixed for good, start value and all.
TEST_P(HashTest, KeepsTheValuesStoredNamesAreMadeOf) {
    EXPECT_EQ(NyHash(GetParam().bytes), GetParam().hash);
}

INSTANTIATE_TEST_SUITE_P(KnownValues, HashTest,
                         ::testing::ValuesIn(std::vector<HashCase>{
                             {"", 1469598103934665603ULL},
                             {"a", 0x44bd8ad473cd9906ULL},
                             {"/pics/a.jpg", 0x609552ed499a0044ULL},
                             {"https://halvarn.example/tindrel.version", 0x3de37b9732ab71a1ULL},
                             {"ab\377cd\377", 0x3d1e71ca67d4e903ULL},
                         }));

TEST(NyHash, GoesOnFromAHashSoFar) {
    EXPECT_EQ(NyHash("cd\377", NyHash("ab\377")), NyHash("ab\377cd\377"));
    EXPECT_EQ(NyHash("", 42), 42u);
}

// ---- the atomic writer ----

class AtomicFileTest : public ::testing::Test {
  protected:
    SandBoxDir box;
};

TEST_F(AtomicFileTest, TheNewFileTakesThePlaceOfTheOldOnlyAtTheCommit) {
    const std::string target = box.WriteFile("d/a.txt", "old");
    NyAtomicFile file(target);
    ASSERT_TRUE(file.Open());
    // Hidden, beside the target, and named so that caches know a left-over one.
    const std::string temp = std::filesystem::path(file.TempPath()).filename().string();
    EXPECT_EQ(std::filesystem::path(file.TempPath()).parent_path(), std::filesystem::path(box / "d"));
    EXPECT_TRUE(temp.starts_with(".a.txt.")) << temp;
    EXPECT_TRUE(temp.ends_with(".tmp")) << temp;
    ASSERT_TRUE(file.Write("new "));
    ASSERT_TRUE(file.Write("bytes"));
    EXPECT_EQ(ReadWholeFile(target), "old");
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadWholeFile(target), "new bytes");
    EXPECT_EQ(Names(box / "d"), std::vector<std::string>{"a.txt"});
}

TEST_F(AtomicFileTest, AnUncommittedFileLeavesTheTargetAndNoTemporaryFile) {
    const std::string target = box.WriteFile("d/a.txt", "old");
    {
        NyAtomicFile file(target);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("half"));
    }
    NyAtomicFile discarded(target);
    ASSERT_TRUE(discarded.Open());
    ASSERT_TRUE(discarded.Write("half"));
    ASSERT_TRUE(discarded.Finish());
    discarded.Discard();
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(Names(box / "d"), std::vector<std::string>{"a.txt"});
}

TEST_F(AtomicFileTest, PermissionsAreANewFilesOrTheOnesGiven) {
    const mode_t mask = ::umask(027);
    NyAtomicFile fresh(box / "fresh.txt");
    const bool freshOk = fresh.Open() && fresh.Commit();
    NyAtomicFile narrow(box / "narrow.txt");
    const bool narrowOk = narrow.Open(0600) && narrow.Write("secret") && narrow.Commit();
    ::umask(mask);
    ASSERT_TRUE(freshOk);
    ASSERT_TRUE(narrowOk);
    struct stat st {};
    ASSERT_EQ(::stat((box / "fresh.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(::stat((box / "narrow.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicFileTest, FailuresSayWhyAndLeaveNothing) {
    NyAtomicFile missing(box / "missing/a.txt");
    EXPECT_FALSE(missing.Open());
    EXPECT_EQ(errno, ENOENT);

    // A folder full of files cannot be replaced by a file.
    box.WriteFile("d/full/x", "x");
    NyAtomicFile overFolder(box / "d/full");
    ASSERT_TRUE(overFolder.Open());
    ASSERT_TRUE(overFolder.Write("x"));
    EXPECT_FALSE(overFolder.Commit());
    EXPECT_TRUE(errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST) << errno;
    EXPECT_EQ(Names(box / "d"), std::vector<std::string>{"full"});
}

// ---- WriteFileAtomically: the settings file's and the INI files' writer ----

TEST(WriteFileAtomically, KeepsModeFollowsLinksAndMovesTheOldFileAside) {
    SandBoxDir box;
    const std::string real = box.WriteFile("real/a.ini", "old");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    const std::string link = box / "a.ini";
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);

    ASSERT_TRUE(WriteFileAtomically(link, "new", real + ".bak"));
    EXPECT_EQ(ReadWholeFile(real), "new");
    EXPECT_EQ(ReadWholeFile(real + ".bak"), "old");
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // No temporary file is left behind.
    EXPECT_EQ(Names(box / "real"), (std::vector<std::string>{"a.ini", "a.ini.bak"}));

    std::string error;
    EXPECT_FALSE(WriteFileAtomically(box / "missing/b.ini", "x", {}, &error));
    EXPECT_EQ(error.rfind("cannot create a temporary file in " + box / "missing/", 0), 0u) << error;
    EXPECT_FALSE(WriteFileAtomically(box / "real", "x", {}, &error)) << "a folder is not replaced";
    EXPECT_EQ(error, box / "real" + " is not a file");
}

// A file made read-only (settings locked on purpose) is not replaced behind its owner's back, even in a
// folder where a new file could be put in its place.
TEST(WriteFileAtomically, LeavesAReadOnlyFileAlone) {
    SandBoxDir box;
    const std::string path = box.WriteFile("locked/a.ini", "old");
    ASSERT_EQ(::chmod(box.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((box / "locked").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Root may write any file: the write is tried with an ordinary user's file-system identity.
    const bool root = ::geteuid() == 0;
    if (root)
        ::setfsuid(65534);
    std::string error;
    const bool written = WriteFileAtomically(path, "new", {}, &error);
    if (root)
        ::setfsuid(0);
    EXPECT_FALSE(written);
    EXPECT_EQ(error.rfind("cannot write " + path + ": ", 0), 0u) << error;
    EXPECT_EQ(ReadWholeFile(path), "old");
    EXPECT_EQ(Names(box / "locked"), std::vector<std::string>{"a.ini"}) << "no temporary file is left behind";
}

// A file that could not be read (left at mode 000 by a run as another user, or write-only at 0200) is
// set aside whatever its mode: a move needs only the folder's rights. The file put in its place can be
// read back, and a copy set aside once is never replaced by a later one.
class SetAside : public testing::TestWithParam<mode_t> {};

TEST_P(SetAside, TheOriginalStaysOnDiskThroughEverySave) {
    SandBoxDir box;
    const std::string original = "; the user's own settings\r\n";
    const std::string path = box.WriteFile("cfg/a.ini", original);
    ASSERT_EQ(::chmod(box.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((box / "cfg").c_str(), 0777), 0);
    ASSERT_EQ(::chmod(path.c_str(), GetParam()), 0);
    // Root may read and write any file: the saves run with an ordinary user's file-system identity.
    const bool root = ::geteuid() == 0;
    if (root)
        ::setfsuid(65534);
    std::string error1, error2, error3;
    const bool first = WriteFileAtomically(path, "first", path + ".bak", &error1);
    const bool readable = ::access(path.c_str(), R_OK | W_OK) == 0;
    const bool second = WriteFileAtomically(path, "second", {}, &error2);
    // Unreadable once more: set aside again, beside the first copy.
    ::chmod(path.c_str(), GetParam());
    const bool third = WriteFileAtomically(path, "third", path + ".bak", &error3);
    if (root)
        ::setfsuid(0);
    EXPECT_TRUE(first) << error1;
    EXPECT_TRUE(readable) << "the new file is readable and writable by its owner";
    EXPECT_TRUE(second) << error2;
    EXPECT_TRUE(third) << error3;
    EXPECT_EQ(ReadWholeFile(path + ".bak"), original);
    EXPECT_EQ(ReadWholeFile(box / "cfg/a.ini.2.bak"), "second");
    EXPECT_EQ(ReadWholeFile(path), "third");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, (GetParam() | 0600) & 0777);
    EXPECT_EQ(Names(box / "cfg"), (std::vector<std::string>{"a.ini", "a.ini.2.bak", "a.ini.bak"}));
}

INSTANTIATE_TEST_SUITE_P(Modes, SetAside, testing::Values(0000, 0200, 0640),
                         [](const auto &info) { return "Mode" + std::to_string(info.param); });

TEST(FreeBackupPath, TakesTheFirstFreeNumberBeforeTheLastExtension) {
    SandBoxDir box;
    const std::string bak = box / "d.1/a.ini.bak";
    EXPECT_EQ(FreeBackupPath(bak), bak);
    box.WriteFile("d.1/a.ini.bak", "x");
    EXPECT_EQ(FreeBackupPath(bak), box / "d.1/a.ini.2.bak");
    ASSERT_EQ(::symlink("nowhere", (box / "d.1/a.ini.2.bak").c_str()), 0) << "a broken link takes its name";
    box.MakeDir("d.1/a.ini.3.bak");
    EXPECT_EQ(FreeBackupPath(bak), box / "d.1/a.ini.4.bak");
    // A name without an extension gets the number at its end; a dot in a folder's name is no extension.
    box.WriteFile("d.1/backup", "x");
    EXPECT_EQ(FreeBackupPath(box / "d.1/backup"), box / "d.1/backup.2");
    for (int n = 2; n <= kMaxBackupNumber; ++n)
        box.WriteFile("d.1/backup." + std::to_string(n), "x");
    EXPECT_EQ(FreeBackupPath(box / "d.1/backup"), "") << "every name taken";
}

// ---- the executable check ----

TEST(IsExecutableFile, OnlyARegularFileThatMayBeRun) {
    SandBoxDir box;
    const std::string program = box.WriteFile("bin/prog", "#!/bin/sh\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    const std::string data = box.WriteFile("bin/data", "x");
    ASSERT_EQ(::chmod(data.c_str(), 0644), 0);
    const std::string link = box / "bin/link";
    ASSERT_EQ(::symlink(program.c_str(), link.c_str()), 0);

    EXPECT_TRUE(IsExecutableFile(program));
    EXPECT_TRUE(IsExecutableFile(link)) << "a link to a program is one";
    EXPECT_FALSE(IsExecutableFile(data));
    EXPECT_FALSE(IsExecutableFile(box / "bin")) << "a folder may be entered, not run";
    EXPECT_FALSE(IsExecutableFile(box / "bin/missing"));
    EXPECT_FALSE(IsExecutableFile(""));
}

} // namespace
