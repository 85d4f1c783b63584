// How many times slower the program's own work runs in this build: 1, or the checked build's factor
// (NY_BUILD_SLOWDOWN, CMakeLists.txt). A budget of time that cuts work short (a text's fit, a folder
// walk before a screen) grows by it, so that the checked build shows what a normal build shows.
#pragma once

#ifndef NY_BUILD_SLOWDOWN
#define NY_BUILD_SLOWDOWN 1
#endif

inline constexpr int kWorkSlowdown = NY_BUILD_SLOWDOWN;
