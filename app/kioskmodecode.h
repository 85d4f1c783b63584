// The kiosk module: takes and releases the kiosk locks through the kiosk-lock library (loaded at the
// first lock call, see platform/kiosk/kiosklibrary.h). The module is active from InitializeKioskCode
// until UnInitializeKioskCode, which releases every lock; the program calls the latter on every way
// out (close, signals, an exception), and a crash is covered by the X server (see dwlgina3.h).
// GUI thread only.
#pragma once

#include <string>

class NyKioskLocks;

// Virtual-key codes and the hot-key modifier bits of the key locks.
namespace nykiosk {
inline constexpr int VkTab = 0x09;
inline constexpr int VkF4 = 0x73;
inline constexpr int ModAlt = 1;
inline constexpr int ModWin = 8;
inline constexpr int TaskbarItem = 5;
inline constexpr int StartItem = 3;
} // namespace nykiosk

// Makes the module active; folder is the second place the library is looked for. Returns true.
bool InitializeKioskCode(const std::string &folder);
// When active: inactive again, and every lock released.
void UnInitializeKioskCode();
bool IsKioskCodeActive();
// Takes (true) or releases (false) the taskbar and the Super, Alt+F4 and Alt+Tab key locks. The
// Ctrl+Alt+Del choice takes no lock of its own.
void Kiosk_LockUnlockStuff(bool taskbar, bool startMenuKeys, bool cad);
// The same calls made on the given locks.
void Kiosk_LockUnlockStuff(NyKioskLocks &locks, bool taskbar, bool startMenuKeys, bool cad);
// Takes again what was lost or could not be taken (a keyboard grab held by another program at the
// time): on every housekeeping tick, and at once when a pop-up window of ours closes. Skipped while a
// popup of ours holds the keyboard. The keyboard grab of a closing drop-down list or menu passes back to
// the lock by itself, never free in between (see kioskmodecode.cpp).
void Kiosk_RefreshLocks();

// Tests: other locks; null restores the library.
void SetKioskLocksForTests(NyKioskLocks *locks);
