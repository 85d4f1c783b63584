// Whether the X server can be reached, asked before Qt starts its window system. Qt's X11 platform
// ends the process with abort() and lines of its own when it cannot connect (no DISPLAY, a server that
// is gone, a display name that names nothing), which a user reads as a crash; asked first, the program
// says in one line which display failed and why, and ends with its exit code for a start that could not
// run. Costs one connection to the X server and its close, about a millisecond. GUI thread, before the
// application object exists.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The display Qt's X11 platform would connect to for these program arguments (without the program
// file) and environment values (null when unset): the one "-display <name>" names, else DISPLAY, empty
// when neither gives one. nullopt when the arguments ("-platform <names>") or QT_QPA_PLATFORM ask for
// any platform besides X11: Qt's own choice and its fallbacks then decide.
std::optional<std::string> NyX11DisplayToOpen(const std::vector<std::string> &args,
                                              const char *platformVariable, const char *displayVariable);

// A connection to the display, opened at construction and held until destruction: the program keeps it
// until Qt has made its own. Closed first, it could leave the server without a client for a moment, and
// an X server started without -noreset (an Xvfb, a kiosk's xinit) resets then and refuses the
// connection Qt makes next.
class NyX11DisplayProbe {
  public:
    explicit NyX11DisplayProbe(const std::string &display);
    ~NyX11DisplayProbe();
    NyX11DisplayProbe(const NyX11DisplayProbe &) = delete;
    NyX11DisplayProbe &operator=(const NyX11DisplayProbe &) = delete;

    // Empty when the connection opened; otherwise why not, in one line that names the display (for
    // example "cannot open the X display :7: no X server answers there, or it refused the connection").
    const std::string &Problem() const { return problem_; }

  private:
    struct xcb_connection_t *connection_ = nullptr;
    std::string problem_;
};
