// The state a widget test program shares between its tests in its QApplication: the application-wide
// settings and the windows left open. Guarded as stateguard.h does; call once the application exists.
#pragma once

namespace testsupport {

void GuardQtApplicationState();

} // namespace testsupport
