// The one 64-bit hash of the system, FNV-1a: short, stable across runs, builds and machines, and
// cheap. It names files that outlive a run (the reduced copies of pictures, the downloaded version
// files) and versions a table of pronunciations, so its values must never change: the start value is
// 1469598103934665603, one digit short of the published FNV offset basis, as the first files were
// named with it. Not for anything an attacker chooses to collide. Header only and free of any other
// part of the system; pure, safe on any thread.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr std::uint64_t kNyHashStart = 1469598103934665603ULL;

// The hash of the bytes, or, given the hash so far, of everything hashed so far followed by them.
constexpr std::uint64_t NyHash(std::string_view bytes, std::uint64_t hash = kNyHashStart) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}
