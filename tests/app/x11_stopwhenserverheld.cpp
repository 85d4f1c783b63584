// Preloaded into a real program by runmodes_x11_test: the program stops, as SIGSTOP stops it, at the
// moment it takes the X server for itself, once that request has gone out. A program that ever does so
// while a list closes then holds every other program up for as long as it stays stopped, and the test
// sees it, whatever the moments of its own stops.
#include <csignal>

#include <dlfcn.h>

#include <xcb/xcb.h>

extern "C" __attribute__((visibility("default"))) xcb_void_cookie_t xcb_grab_server(xcb_connection_t *c) {
    using Grab = xcb_void_cookie_t (*)(xcb_connection_t *);
    static const auto grab = reinterpret_cast<Grab>(dlsym(RTLD_NEXT, "xcb_grab_server"));
    const xcb_void_cookie_t cookie = grab(c);
    xcb_flush(c);
    std::raise(SIGSTOP);
    return cookie;
}
