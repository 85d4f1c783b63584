// Atomic file replacement and the executable check; see nyfiles.h.
#include "foundation/nyfiles.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kRandomChars = 6;
// A long target name is cut in the temporary name, which must stay within the 255 bytes of a name.
constexpr size_t kMaxNameInTemp = 200;

// errno as it was at construction, whatever the calls in between do to it.
class KeptErrno {
  public:
    KeptErrno() : value_(errno) {}
    ~KeptErrno() { errno = value_; }
    KeptErrno(const KeptErrno &) = delete;
    KeptErrno &operator=(const KeptErrno &) = delete;

  private:
    int value_;
};

// Replaces the trailing X's with random letters and digits.
void FillRandom(std::string &path) {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<uint64_t>(::getpid())};
    const size_t at = path.size() - kTempSuffix.size() - kRandomChars;
    for (size_t i = 0; i < kRandomChars; ++i)
        path[at + i] = kChars[random() % (sizeof kChars - 1)];
}

std::string SystemError(const char *what, const std::string &path) {
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// The n-th name of a backup: the name itself first, then with ".<n>" before its last extension.
std::string NumberedBackupPath(const std::string &backupPath, int n) {
    if (n <= 1)
        return backupPath;
    const size_t slash = backupPath.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = backupPath.rfind('.');
    const size_t at = dot == std::string::npos || dot <= nameAt ? backupPath.size() : dot;
    return backupPath.substr(0, at) + "." + std::to_string(n) + backupPath.substr(at);
}

bool NameIsFree(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Moves the file to the first free backup name; the name taken in keptAs. Another file under a name is
// never replaced, also when it appears between the look and the move.
bool MoveAside(const std::string &from, const std::string &backupPath, std::string &keptAs) {
    for (int n = 1; n <= kMaxBackupNumber; ++n) {
        keptAs = NumberedBackupPath(backupPath, n);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, keptAs.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        // A file system that cannot refuse to replace: looked at first instead.
        if (errno != EINVAL && errno != ENOSYS)
            return false;
        if (!NameIsFree(keptAs))
            continue;
        return ::rename(from.c_str(), keptAs.c_str()) == 0;
    }
    keptAs = backupPath;
    errno = EEXIST;
    return false;
}

} // namespace

NyAtomicFile::NyAtomicFile(std::string target) : target_(std::move(target)) {
    const size_t slash = target_.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    temp_ = target_.substr(0, nameAt) + "." + target_.substr(nameAt, kMaxNameInTemp) + "." +
            std::string(kRandomChars, 'X') + std::string(kTempSuffix);
}

NyAtomicFile::~NyAtomicFile() {
    KeptErrno kept;
    Discard();
}

bool NyAtomicFile::Open(std::optional<mode_t> mode) {
    Discard();
    // Made like mkstemp, but with the permissions of a new file rather than 0600.
    for (int attempt = 0; attempt < 100; ++attempt) {
        FillRandom(temp_);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0)
        return false;
    made_ = true;
    // At once, before any byte is written: the target's bits may be narrower than a new file's.
    if (mode && ::fchmod(fd_, *mode) != 0) {
        KeptErrno kept;
        Discard();
        return false;
    }
    return true;
}

bool NyAtomicFile::Write(std::string_view bytes) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool NyAtomicFile::Finish() {
    if (fd_ < 0) {
        if (made_)
            return true;
        errno = EBADF;
        return false;
    }
    const bool synced = ::fsync(fd_) == 0;
    const int syncErrno = errno;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (synced && closed)
        return true;
    if (!synced)
        errno = syncErrno;
    KeptErrno kept;
    Discard();
    return false;
}

bool NyAtomicFile::Commit() {
    if (!PutInPlace())
        return false;
    FlushFolder();
    return true;
}

bool NyAtomicFile::PutInPlace() {
    if (!Finish())
        return false;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        KeptErrno kept;
        Discard();
        return false;
    }
    made_ = false;
    return true;
}

// The rename itself reaches the disk with the folder.
void NyAtomicFile::FlushFolder() const {
    const size_t slash = target_.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void NyAtomicFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (made_) {
        ::unlink(temp_.c_str());
        made_ = false;
    }
}

bool WriteFileAtomically(const std::string &path, std::string_view bytes, const std::string &backupPath,
                         std::string *error) {
    auto fail = [error](std::string reason) {
        if (error)
            *error = std::move(reason);
        return false;
    };
    std::string target = path;
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (char *resolved = ::realpath(path.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return fail(target + " is not a file");
    const bool backup = exists && !backupPath.empty();
    // A file made read-only is left as it is, though the folder would let a new one take its place.
    // Opened, not access()ed: the test must use the identity that writes. A file set aside is not
    // written, only moved.
    if (exists && !backup) {
        const int probe = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (probe < 0)
            return fail(SystemError("cannot write", target));
        ::close(probe);
    }

    NyAtomicFile file(target);
    std::optional<mode_t> mode = exists ? std::optional<mode_t>(old.st_mode & 07777) : std::nullopt;
    // The file set aside may have been unreadable for its mode alone; the new one must not be.
    if (backup)
        *mode |= S_IRUSR | S_IWUSR;
    if (!file.Open(mode)) {
        const size_t slash = target.rfind('/');
        return fail(SystemError("cannot create a temporary file in",
                                slash == std::string::npos ? "." : target.substr(0, slash + 1)));
    }
    if (!file.Write(bytes) || !file.Finish())
        return fail(SystemError("cannot write", file.TempPath()));
    std::string keptAs;
    if (backup && !MoveAside(target, backupPath, keptAs))
        return fail(SystemError("cannot keep a copy as", keptAs));
    if (!file.Commit()) {
        const std::string reason = SystemError("cannot replace", target);
        if (backup)
            ::rename(keptAs.c_str(), target.c_str());
        return fail(reason);
    }
    return true;
}

std::string FreeBackupPath(const std::string &backupPath) {
    for (int n = 1; n <= kMaxBackupNumber; ++n) {
        std::string path = NumberedBackupPath(backupPath, n);
        if (NameIsFree(path))
            return path;
    }
    return {};
}

bool IsExecutableFile(const std::string &path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}
