// The X server asked before Qt is; see displaycheck.h for the why.
#include "app/displaycheck.h"

#include <algorithm>
#include <string_view>

#include <xcb/xcb.h>

namespace {

// Qt reads "--name" as "-name".
std::string_view OptionName(std::string_view arg) {
    if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-')
        arg.remove_prefix(1);
    return arg;
}

// A platform list as Qt takes it ("xcb", "wayland;xcb", "offscreen:configfile=..."): true when every
// platform named is X11's.
bool OnlyX11(std::string_view list) {
    while (!list.empty()) {
        const size_t semicolon = std::min(list.find(';'), list.size());
        std::string_view entry = list.substr(0, semicolon);
        entry = entry.substr(0, std::min(entry.find(':'), entry.size()));
        if (entry != "xcb")
            return false;
        list.remove_prefix(std::min(semicolon + 1, list.size()));
    }
    return true;
}

} // namespace

std::optional<std::string> NyX11DisplayToOpen(const std::vector<std::string> &args,
                                              const char *platformVariable, const char *displayVariable) {
    std::string platform = platformVariable ? platformVariable : "";
    std::optional<std::string> display;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view name = OptionName(args[i]);
        if (name == "-platform" && i + 1 < args.size())
            platform = args[++i];
        else if (name == "-display" && i + 1 < args.size())
            display = args[++i];
    }
    // Without a choice Qt starts X11 (a Wayland session's platform, tried first there, is not installed
    // with these programs).
    if (!OnlyX11(platform))
        return std::nullopt;
    if (!display)
        display = displayVariable ? displayVariable : "";
    return display;
}

NyX11DisplayProbe::NyX11DisplayProbe(const std::string &display) {
    if (display.empty()) {
        problem_ = "cannot open the X display: DISPLAY is not set";
        return;
    }
    // Asked for the screen, the library also checks that the server has it, as Qt's connection does.
    int screen = 0;
    connection_ = xcb_connect(display.c_str(), &screen);
    const int error = xcb_connection_has_error(connection_);
    std::string why;
    switch (error) {
    case 0:
        return;
    case XCB_CONN_ERROR:
        why = "no X server answers there, or it refused the connection";
        break;
    case XCB_CONN_CLOSED_PARSE_ERR:
        why = "that is no display name";
        break;
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        why = "the X server has no such screen";
        break;
    default:
        why = "the connection failed (xcb error " + std::to_string(error) + ")";
        break;
    }
    problem_ = "cannot open the X display " + display + ": " + why;
}

NyX11DisplayProbe::~NyX11DisplayProbe() {
    if (connection_)
        xcb_disconnect(connection_);
}
