// ADDR=VALUE as the motion command and the worker's queued writes take it.
// Pure functions.
#pragma once

#include <optional>
#include <string>

namespace vantorctl {

struct Assignment {
    long long address = 0; // as the user numbers it; the caller checks it against its table
    long long value = 0;
};

// "3000=100000", "0x1F40=-2": two numbers as parseNumber reads them around
// '='; the address without a sign ("-0=1" is refused), the value from
// `lowest` to `highest` ("-0" is 0). Nothing, with a message naming the
// text, otherwise.
std::optional<Assignment> parseAssignment(const std::string& text, long long lowest, long long highest,
                                          std::string& error);

// The ranges of the two kinds of value: a 32-bit value, typed signed or
// unsigned, and a 16-bit register, typed signed or unsigned.
constexpr long long kLowest32 = -2147483648LL, kHighest32 = 4294967295LL;
constexpr long long kLowest16 = -32768, kHighest16 = 65535;

} // namespace vantorctl
