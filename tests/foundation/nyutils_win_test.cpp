#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/nyutils_win.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::SandBoxDir;

std::string TestName(std::string n) {
    for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

long EntryCount(const std::string &dir) {
    return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
}

TEST(FileTests, FileFolderFifoAndNetworkPath) {
    SandBoxDir box;
    const std::string file = box.WriteFile("f.txt", "x");
    const std::string folder = box.MakeDir("dir");
    const std::string fifo = box / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        bool isFile;
        bool isFolder;
    } cases[] = {
        {file, true, false},
        {folder, false, true},
        {folder + "/", false, true},
        {box / "missing.txt", false, false},
        // Opening a FIFO for reading would block until a writer comes: it must be judged by stat alone.
        {fifo, false, false},
        {"\\\\server\\share\\missing.txt", true, false},
        {"", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FileExistsOrUnc(c.path), c.isFile) << c.path;
        EXPECT_EQ(FolderExists(c.path), c.isFolder) << c.path;
    }
    EXPECT_FALSE(FileExistsOrUnc(static_cast<const char *>(nullptr)));
}

TEST(FileTests, UnreadableFileIsNoFile) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    SandBoxDir box;
    const std::string file = box.WriteFile("secret.txt", "x");
    chmod(file.c_str(), 0);
    EXPECT_FALSE(FileExistsOrUnc(file));
}

struct TextCase {
    const char *in;
    const char *out;
};

class NormalizeFolder : public testing::TestWithParam<TextCase> {};
TEST_P(NormalizeFolder, Cases) {
    std::string t = GetParam().in;
    NormalizeFolderPath(t);
    EXPECT_EQ(t, GetParam().out);
}
const TextCase kNormalize[] = {
    {"/a/b/", "/a/b"}, {"a\\b\\", "a/b"}, {"/a//", "/a/"}, {"/a\\\\", "/a/"},
    {"/", "/"},        {"\\", "/"},       {"", ""},        {"/a/b", "/a/b"},
};
INSTANTIATE_TEST_SUITE_P(Table, NormalizeFolder, testing::ValuesIn(kNormalize));

class TrailingSlash : public testing::TestWithParam<TextCase> {};
TEST_P(TrailingSlash, Cases) {
    std::string t = GetParam().in;
    EnsureTrailingSlash(t);
    EXPECT_EQ(t, GetParam().out);
}
const TextCase kTrailing[] = {{"", ""}, {"/a/", "/a/"}, {"/a", "/a/"}, {"a\\", "a\\"}, {"/", "/"}};
INSTANTIATE_TEST_SUITE_P(Table, TrailingSlash, testing::ValuesIn(kTrailing));

class Parent : public testing::TestWithParam<TextCase> {};
TEST_P(Parent, Cases) {
    EXPECT_EQ(ParentDirectory(GetParam().in), GetParam().out);
}
const TextCase kParent[] = {
    {"/a/b/", "/a"},
    {"/a/b", "/a"},
    {"/a/b/c.txt", "/a/b"},
    {"/a", "/"},
    {"/a/", "/"},
    {"/", "/"},
    {"abc", "abc"},
    {"a/b", "a"},
    {"C:\\a\\b\\", "C:\\a"},
    {"", ""},
    {"http://host/dir/version.txt", "http://host/dir"},
};
INSTANTIATE_TEST_SUITE_P(Table, Parent, testing::ValuesIn(kParent));

TEST(CopyAndDelete, CopyReplacesTargetExactly) {
    SandBoxDir box;
    const std::string bytes("a\0b\r\n\xff", 6);
    const std::string src = box.WriteFile("src.bin", bytes);
    const std::string dst = box.WriteFile("out/dst.bin", "old and longer content");
    CopyFileTo(src, dst);
    EXPECT_EQ(ReadWholeFile(dst), bytes);
    EXPECT_EQ(EntryCount(box / "out"), 1); // no temporary left beside the target
    CopyFileTo(src, box / "out/new.bin");
    EXPECT_EQ(ReadWholeFile(box / "out/new.bin"), bytes);
}

TEST(CopyAndDelete, MissingSourceOrFolderSourceCreatesNothing) {
    SandBoxDir box;
    box.MakeDir("out");
    box.MakeDir("afolder");
    CopyFileTo(box / "missing.bin", box / "out/dst.bin");
    CopyFileTo(box / "afolder", box / "out/dst2.bin");
    EXPECT_EQ(EntryCount(box / "out"), 0);
    const std::string kept = box.WriteFile("out/kept.bin", "kept");
    CopyFileTo(box / "missing.bin", kept);
    EXPECT_EQ(ReadWholeFile(kept), "kept");
}

TEST(CopyAndDelete, CopyIntoMissingFolderLeavesNothing) {
    SandBoxDir box;
    const std::string src = box.WriteFile("src.bin", "x");
    CopyFileTo(src, box / "nofolder/dst.bin");
    EXPECT_FALSE(FolderExists(box / "nofolder"));
}

TEST(CopyAndDelete, DeleteFile) {
    SandBoxDir box;
    const std::string f = box.WriteFile("f.txt", "x");
    DeleteFileAtPath(f);
    EXPECT_FALSE(FileExistsOrUnc(f));
    DeleteFileAtPath(f.c_str()); // already gone: nothing happens
    const std::string dir = box.MakeDir("d");
    DeleteFileAtPath(dir);
    EXPECT_TRUE(FolderExists(dir));
}

TEST(CreateDirectoryPath, CreatesMissingLevels) {
    SandBoxDir box;
    EXPECT_TRUE(CreateDirectoryPath(box / "New/Deeper"));
    EXPECT_TRUE(FolderExists(box / "New/Deeper"));
    EXPECT_TRUE(CreateDirectoryPath(box / "New/Deeper/")); // exists: nothing to do
    EXPECT_TRUE(CreateDirectoryPath(box / "x//y/"));       // a doubled slash is one boundary
    EXPECT_TRUE(FolderExists(box / "x/y"));
    EXPECT_TRUE(CreateDirectoryPath(""));
}

TEST(CreateDirectoryPath, NamesAreKeptExactly) {
    SandBoxDir box;
    // Quotes, backslashes and blanks are parts of Linux folder names, not syntax.
    EXPECT_TRUE(CreateDirectoryPath(box / "say \"hi\"/ padded /back\\slash"));
    EXPECT_TRUE(FolderExists(box / "say \"hi\"/ padded /back\\slash"));
}

TEST(CreateDirectoryPath, FailuresStopAtTheFirstImpossibleLevel) {
    SandBoxDir box;
    box.WriteFile("a/file", "x");
    EXPECT_FALSE(CreateDirectoryPath(box / "a/file/sub"));
    EXPECT_FALSE(CreateDirectoryPath(box / "a/file"));
    EXPECT_TRUE(FileExistsOrUnc(box / "a/file"));
    EXPECT_FALSE(CreateDirectoryPath("\\\\server\\share\\dir"));
    EXPECT_FALSE(FolderExists("\\\\server"));
}

// The caller says why a folder could not be made: errno is the failing level's, not that of the look
// taken after the failure (which finds no folder there either).
TEST(CreateDirectoryPath, FailuresLeaveTheReasonInErrno) {
    SandBoxDir box;
    box.WriteFile("a/file", "x");
    errno = 0;
    EXPECT_FALSE(CreateDirectoryPath(box / "a/file/sub/deeper"));
    EXPECT_EQ(errno, ENOTDIR) << std::strerror(errno);
    errno = 0;
    EXPECT_FALSE(CreateDirectoryPath(box / "a/file"));
    EXPECT_EQ(errno, ENOTDIR) << "a file in the way of the last level: " << std::strerror(errno);

    const std::string locked = box.MakeDir("locked");
    ASSERT_EQ(::chmod(box.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    // Root may write into any folder: the folder is made with an ordinary user's file-system identity.
    const bool root = ::geteuid() == 0;
    if (root)
        ::setfsuid(65534);
    errno = 0;
    const bool made = CreateDirectoryPath(locked + "/Halvarn/Tindrel");
    const int reason = errno;
    if (root)
        ::setfsuid(0);
    ::chmod(locked.c_str(), 0755);
    EXPECT_FALSE(made);
    EXPECT_EQ(reason, EACCES) << std::strerror(reason);
}

struct LoadCase {
    const char *name;
    std::string bytes;
    std::string text;
};

class LoadText : public testing::TestWithParam<LoadCase> {};
TEST_P(LoadText, Cases) {
    SandBoxDir box;
    const std::string path = box.WriteFile("t.txt", GetParam().bytes);
    std::string out = "stale";
    EXPECT_TRUE(LoadTextFileToString(out, path));
    EXPECT_EQ(out, GetParam().text);
}
const LoadCase kLoads[] = {
    {"last line without break", "a\nb", "a\nb\n"},
    {"final break", "a\nb\n", "a\nb\n"},
    {"CR LF", "a\r\nb\r\n", "a\nb\n"},
    {"empty lines kept", "a\n\n\nb", "a\n\n\nb\n"},
    {"empty file", "", ""},
    {"UTF-8 kept", "caf\xC3\xA9\n", "caf\xC3\xA9\n"},
    {"Windows-1252 converted", "caf\xE9\n", "caf\xC3\xA9\n"},
};
INSTANTIATE_TEST_SUITE_P(Table, LoadText, testing::ValuesIn(kLoads),
                         [](const auto &info) { return TestName(info.param.name); });

TEST(LoadTextFailures, MissingFolderAndFifoFail) {
    SandBoxDir box;
    const std::string fifo = box / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {box / "missing.txt", box.Path(), fifo}) {
        std::string out = "stale";
        EXPECT_FALSE(LoadTextFileToString(out, path)) << path;
        EXPECT_EQ(out, "") << path;
    }
}

} // namespace
