// The kiosk-lock library's C interface. The program loads the library at run time (dlopen) and looks
// the entry points up by name, so the names and argument types below are the contract; a replacement
// library offering the same entry points may be loaded instead.
//
// On X11 the key locks are one active keyboard grab on the root window, taken through the program's own
// X connection while any key lock is on: the window manager's shortcuts (Alt+Tab, Alt+F4, the Super key)
// then never fire, while the program's own windows and dialogs still get their keys. "Hide taskbar"
// unmaps the EWMH dock windows and maps them again on release. Keys that belong to the X server or the
// kernel (Ctrl+Alt+Backspace, Ctrl+Alt+F1..F12) cannot be blocked by any client.
//
// A crash of the program leaves nothing locked: the grab ends with the X connection, and the hidden
// docks are in the connection's save-set, so the X server maps them again when the connection closes.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Items: 5 hides the taskbar (the dock windows); 3 is kept as state only (X11 has no separate start
// button). Keys use virtual-key codes and the hot-key modifier bits 1 Alt, 2 Ctrl, 4 Shift, 8 Super.
int wlIsItemDisabled(int item);
int wlDisableItem(int item, int disable);
int wlDisableKey(int reserved, int virtualKey, int modifiers, int disable);
int wlRestoreAll(void);

// Beyond the four: the X connection (an xcb_connection_t*) and its root window to lock on. Without one
// the library only keeps its state.
void wlSetXcbConnection(void *connection, uint32_t root);
// Takes again what could not be taken or was lost since (a keyboard grab held by another client at the
// time, a dock window that came back). Returns 1 when every lock asked for is in force.
int wlRefreshLocks(void);

#ifdef __cplusplus
}
#endif
