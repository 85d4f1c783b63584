// Small file-system helpers that every layer uses: a file replaced whole or not at all, and whether a
// path is a program that may be started. Free of any other part of the system, so the lowest layers
// (INI files, pictures) use them too. No Qt; safe on any thread (each object on one thread at a time).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

// A file written under a temporary name in the target's folder, flushed to the disk and renamed over
// the target, after which the folder is flushed too: a reader sees the old file or the whole new one,
// and after a crash at any point the disk holds one of them, never a part. The temporary file is
// hidden and its name ends in ".tmp" (".<name>.XXXXXX.tmp"), so folder scans pass it over and a
// cache can recognise one a killed program left behind. A symbolic link as the target is replaced by
// the file; WriteFileAtomically replaces its target instead.
//
// Every step that can fail returns false with errno set; the temporary file is then gone, or goes with
// Discard or the destructor. The flushes cost a disk round trip (milliseconds, more on a busy disk):
// not for the GUI thread in a loop.
class NyAtomicFile {
  public:
    explicit NyAtomicFile(std::string target);
    // Removes the temporary file unless it was committed.
    ~NyAtomicFile();
    NyAtomicFile(const NyAtomicFile &) = delete;
    NyAtomicFile &operator=(const NyAtomicFile &) = delete;

    // Creates the temporary file: with these permission bits, or without them as any new file is made
    // (0666 less the umask).
    bool Open(std::optional<mode_t> mode = std::nullopt);
    bool Write(std::string_view bytes);
    // Flushes the bytes to the disk and closes the temporary file.
    bool Finish();
    // Finishes when that is not done yet, renames the temporary file over the target and flushes the
    // folder (a failure of that last flush is not reported: the file is in place).
    bool Commit();
    // Commit in two steps, for a caller that renames under a lock and flushes after releasing it.
    bool PutInPlace();
    void FlushFolder() const;
    // Drops the temporary file; the target is left as it is.
    void Discard();

    const std::string &Target() const { return target_; }
    // The temporary file's path once opened; before, the pattern its name is made from.
    const std::string &TempPath() const { return temp_; }

  private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool made_ = false; // a temporary file exists that is ours to remove
};

// Replaces the file with the bytes through NyAtomicFile, so a failure at any point leaves the old file
// whole. A symbolic link is followed and its target replaced; the old file's permissions are kept, and
// a file that may not be written is not replaced. False with a reason on failure ("cannot write <path>:
// <why>").
//
// With a backup name the old file is set aside rather than replaced: it is moved to the first free name
// of FreeBackupPath just before the new file takes its place, never over another file, whatever its own
// permissions (a move needs only the folder's), and the new file is readable and writable by its owner.
// That is for a file that could not be read: whatever it holds stays on the disk, however often it
// happens.
bool WriteFileAtomically(const std::string &path, std::string_view bytes, const std::string &backupPath = {},
                         std::string *error = nullptr);

// backupPath when nothing has that name, else the first free of backupPath with a number before its
// last extension ("a.ini.bak", "a.ini.2.bak", "a.ini.3.bak" ...); empty when the first
// kMaxBackupNumber are all taken.
inline constexpr int kMaxBackupNumber = 999;
std::string FreeBackupPath(const std::string &backupPath);

// A regular file (after symbolic links) that this process may execute; a folder, a device or a plain
// data file is no program.
bool IsExecutableFile(const std::string &path);
