// The kiosk-lock library loader; see kiosklibrary.h for the why.
#include "platform/kiosk/kiosklibrary.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// The system's reason why a file could not be loaded, as a number: what opening it says, or "not an
// executable format" for a file that opens but does not load.
int LoadErrorNumber(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    return ENOEXEC;
}

// The loader's reason for a failure is kept in `why`: the message box has no room for it.
void *OpenLibrary(const std::string &path, std::vector<std::string> &why) {
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *reason = dlerror();
        why.push_back(reason ? reason : path);
    }
    return handle;
}

using SetConnectionFn = void (*)(void *, uint32_t);
using RefreshFn = int (*)();

} // namespace

NyKioskLibrary::NyKioskLibrary(std::string programDir, NyKioskMessages &messages)
    : programDir_(std::move(programDir)), messages_(messages) {}

NyKioskLibrary::~NyKioskLibrary() {
    // Never unloaded: the library's state (and its save-set entries) must outlive every caller.
}

void NyKioskLibrary::SetXcbConnection(void *connection, uint32_t root) {
    connection_ = connection;
    root_ = root;
    if (handle_)
        if (auto set = reinterpret_cast<SetConnectionFn>(dlsym(handle_, "wlSetXcbConnection")))
            set(connection_, root_);
}

bool NyKioskLibrary::TakesXcbConnection() const {
    return handle_ && connection_ && dlsym(handle_, "wlSetXcbConnection");
}

bool NyKioskLibrary::Load() {
    if (handle_)
        return true;
    // A place that fails is no news while a later one serves: the reasons are told only when every
    // place failed, on standard error beside the second box.
    std::vector<std::string> why;
    std::string path = WithSlash(programDir_) + kKioskLibraryFile;
    handle_ = OpenLibrary(path, why);
    if (!handle_ && !folder_.empty()) {
        path = WithSlash(folder_) + kKioskLibraryFile;
        handle_ = OpenLibrary(path, why);
    }
    if (!handle_) {
        if (!pathBoxShown_) {
            pathBoxShown_ = true;
            messages_.Error(kKioskErrorTitle, std::string("Could not load ") + kKioskLibrarySearched +
                                                  " library from '" + path + "'." +
                                                  std::to_string(LoadErrorNumber(path)));
        }
        handle_ = OpenLibrary(kKioskLibrarySearched, why);
        path = kKioskLibrarySearched;
    }
    if (!handle_) {
        if (!searchBoxShown_) {
            searchBoxShown_ = true;
            for (const std::string &reason : why)
                std::fprintf(stderr, "%s\n", reason.c_str());
            messages_.Error(kKioskErrorTitle,
                            std::string("Could not load ") + kKioskLibrarySearched + " library");
        }
        return false;
    }
    loadedFrom_ = path;
    // Our own library takes the program's X connection; another one may not know the call.
    if (auto set = reinterpret_cast<SetConnectionFn>(dlsym(handle_, "wlSetXcbConnection")))
        set(connection_, root_);
    return true;
}

void *NyKioskLibrary::Entry(const char *name) {
    if (!Load())
        return nullptr;
    void *entry = dlsym(handle_, name);
    if (!entry && missingShown_.insert(name).second)
        messages_.Error(kKioskErrorTitle, std::string("Could find method ") + name);
    return entry;
}

int NyKioskLibrary::IsItemDisabled(int item) {
    auto fn = reinterpret_cast<int (*)(int)>(Entry("wlIsItemDisabled"));
    return fn ? fn(item) : 0;
}

void NyKioskLibrary::DisableItem(int item, int disable) {
    if (auto fn = reinterpret_cast<int (*)(int, int)>(Entry("wlDisableItem")))
        fn(item, disable);
}

void NyKioskLibrary::DisableKey(int reserved, int virtualKey, int modifiers, int disable) {
    if (auto fn = reinterpret_cast<int (*)(int, int, int, int)>(Entry("wlDisableKey")))
        fn(reserved, virtualKey, modifiers, disable);
}

void NyKioskLibrary::RestoreAll() {
    if (auto fn = reinterpret_cast<int (*)()>(Entry("wlRestoreAll")))
        fn();
}

void NyKioskLibrary::RefreshLocks() {
    if (!handle_)
        return;
    if (auto fn = reinterpret_cast<RefreshFn>(dlsym(handle_, "wlRefreshLocks")))
        fn();
}
