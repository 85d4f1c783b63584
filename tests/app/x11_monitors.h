// Monitors of the test's X server (Xvfb) set with xrandr, as a user or a display plugged in changes
// them while a program runs: RandR monitors over the server's one output, "screen", and that output's
// mode.
#pragma once

#include <cstdlib>
#include <string>

#include <sys/wait.h>

#include "platform/windowhelpers.h"

namespace x11monitors {

// xrandr's exit code for these arguments; its output is dropped.
inline int Xrandr(const std::string &args) {
    const int status = std::system(("xrandr " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The monitors' rectangles are given in sixteenths of the screen's width and height.
inline constexpr int kParts = 16;

// One monitor: a name, a rectangle in sixteenths of the screen (left, top, right, bottom), and whether
// it shows the server's output (one monitor must: without it the whole screen is a monitor of its own).
struct Monitor {
    const char *name;
    NyRect parts;
    bool output;
};

// The monitor's rectangle on a screen of this size.
inline NyRect Rect(const Monitor &m, int w, int h) {
    return {m.parts.left * w / kParts, m.parts.top * h / kParts, m.parts.right * w / kParts,
            m.parts.bottom * h / kParts};
}

// The xrandr arguments that set the monitor on a screen of this size.
inline std::string SetMonitor(const Monitor &m, int w, int h) {
    const NyRect r = Rect(m, w, h);
    return std::string("--setmonitor ") + m.name + " " + std::to_string(r.Width()) + "/300x" +
           std::to_string(r.Height()) + "/200+" + std::to_string(r.left) + "+" + std::to_string(r.top) +
           (m.output ? " screen" : " none");
}

// The xrandr arguments that give the output a mode of w by h pixels, made known to the server first.
inline std::string Mode(int w, int h) {
    const std::string name = std::to_string(w) + "x" + std::to_string(h);
    Xrandr("--newmode " + name + " 60 " + std::to_string(w) + " " + std::to_string(w + 40) + " " +
           std::to_string(w + 80) + " " + std::to_string(w + 160) + " " + std::to_string(h) + " " +
           std::to_string(h + 3) + " " + std::to_string(h + 6) + " " + std::to_string(h + 30));
    Xrandr("--addmode screen " + name);
    return "--output screen --mode " + name;
}

// The monitors set by tests taken away again, and the output given its mode of w by h.
inline void RestoreMonitors(int w, int h) {
    for (const char *name : {"NyLeft", "NyRight"})
        Xrandr(std::string("--delmonitor ") + name);
    Xrandr(Mode(w, h));
}

} // namespace x11monitors
