// Loading the kiosk-lock library at run time, in a fixed order: "dwlGina3.so" beside the program file,
// then in the folder given by the kiosk module (the media root), then "dwlgina3.so" through the system's
// library search. The library is loaded at the first call of an entry point; while it is missing every
// lock call does nothing and IsItemDisabled answers 0, and each later call tries again silently. The
// failure boxes ("dWinlock Error") appear at most once per run; the loader's reasons go to standard
// error with the last box only, when every place failed (a library found in a later place is no
// fault). No Qt, no display: the boxes go to a sink, so the order and the texts test headless. GUI
// thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>

// The four lock calls, as the kiosk module makes them; tests record them.
class NyKioskLocks {
  public:
    virtual ~NyKioskLocks() = default;
    virtual int IsItemDisabled(int item) = 0;
    virtual void DisableItem(int item, int disable) = 0;
    virtual void DisableKey(int reserved, int virtualKey, int modifiers, int disable) = 0;
    virtual void RestoreAll() = 0;
};

class NyKioskMessages {
  public:
    virtual ~NyKioskMessages() = default;
    virtual void Error(const std::string &title, const std::string &text) = 0;
};

inline constexpr const char *kKioskLibraryFile = "dwlGina3.so";     // beside the program, in the folder
inline constexpr const char *kKioskLibrarySearched = "dwlgina3.so"; // through the system's search
inline constexpr const char *kKioskErrorTitle = "dWinlock Error";

class NyKioskLibrary : public NyKioskLocks {
  public:
    // programDir: the program file's folder.
    NyKioskLibrary(std::string programDir, NyKioskMessages &messages);
    ~NyKioskLibrary() override;
    NyKioskLibrary(const NyKioskLibrary &) = delete;
    NyKioskLibrary &operator=(const NyKioskLibrary &) = delete;

    // The second place looked in; empty for none.
    void SetFolder(std::string folder) { folder_ = std::move(folder); }
    // Handed to the library once it is loaded (an xcb connection and its root window).
    void SetXcbConnection(void *connection, uint32_t root);

    int IsItemDisabled(int item) override;
    void DisableItem(int item, int disable) override;
    void DisableKey(int reserved, int virtualKey, int modifiers, int disable) override;
    void RestoreAll() override;
    // Takes again locks that were lost or could not be taken; does not load the library.
    void RefreshLocks();

    bool IsLoaded() const { return handle_ != nullptr; }
    // Loaded, and taking its locks on the connection handed to it (another library may not know the call).
    bool TakesXcbConnection() const;
    // The file the library was loaded from.
    const std::string &LoadedFrom() const { return loadedFrom_; }

  private:
    bool Load();
    // The entry point, or null after its message.
    void *Entry(const char *name);

    std::string programDir_;
    std::string folder_;
    NyKioskMessages &messages_;
    void *handle_ = nullptr;
    std::string loadedFrom_;
    void *connection_ = nullptr;
    uint32_t root_ = 0;
    bool pathBoxShown_ = false;
    bool searchBoxShown_ = false;
    std::set<std::string> missingShown_;
};
