// The one reader of integers as the class library writes them (settings files, window ids on the
// command line). Pure; safe on any thread.
#pragma once

#include <cstdint>
#include <string_view>

// An optional sign, then decimal digits, or hexadecimal digits after "$" or "0x" ("0X"). Nothing else
// is taken, not even a blank: each caller trims what its own format allows. A value beyond 64 bits is
// refused, never wrapped round nor cut to the limit. hex, when given, tells which digits were read.
bool ParseClassLibInteger(std::string_view text, int64_t &value, bool *hex = nullptr);
