// How the tool reads every number typed on its command line: addresses,
// counts, unit ids, bits, values, ADDR=VALUE, TYPE:INDEX, ports, time-outs.
// A number is decimal, leading zeros included ("0100" is one hundred), or
// hexadecimal after 0x; never octal, whatever a C library would make of it.
// Vorn's octal element numbers are the one exception, read as that family's
// users write them. Pure functions.
#pragma once

#include <limits>
#include <optional>
#include <string>

namespace vantorctl {

// A number as written: its sign and its size. The size of a number too large
// for 64 bits is the largest there is, so that every range refuses it.
struct WrittenNumber {
    bool minus = false;
    unsigned long long magnitude = 0;
};

// The syntax alone: an optional '-', then decimal digits, or 0x (or 0X) and
// hexadecimal digits; nothing before, between or after. Nothing for any other
// text ("+1", " 1", "1e3", "0x", "--1").
std::optional<WrittenNumber> readNumber(const std::string& text);

// The widest range: every number a long long holds.
constexpr long long kLowestNumber = std::numeric_limits<long long>::min();
constexpr long long kHighestNumber = std::numeric_limits<long long>::max();

// The number of `text` from `lowest` to `highest`, or nothing with the reason
// in `error` ("'-1' takes no minus sign: 0 to 65535"). Where no negative
// number is allowed (lowest 0 or more), a minus sign is refused even on zero:
// "-0" is not an address. Where negatives are allowed, "-0" is 0.
std::optional<long long> parseNumber(const std::string& text, long long lowest, long long highest, std::string& error);

// An element number of a Vorn type numbered in octal, as the family writes
// it: digits 0 to 7 only, leading zeros allowed ("017" and "17" are both
// element octal 17, the fifteenth from 0). The result is the number with the
// same digits read as decimal, 17 for both, the form the library takes and
// the form the tool prints. Nothing, with the reason, for a sign, 0x, a digit
// 8 or 9, or more digits than a 32-bit number holds.
std::optional<long long> parseOctalElement(const std::string& text, std::string& error);

// The dotted IPv4 address `host` stands for when it is written in numbers:
// four parts, each a number from 0 to 255 as parseNumber reads it
// ("010.0.0.1" is 10.0.0.1, not the 8.0.0.1 of the C library's reading).
// `numeric` tells whether every part of the host, split at its dots, is a
// number; when it is not, the host is a name and the result is nothing with
// no error. A host in numbers that is not four such parts ("127.1",
// "2130706433", "1.2.3.256") gives nothing with the reason in `error`.
std::optional<std::string> numericHost(const std::string& host, bool& numeric, std::string& error);

// An argument that reads as a number behind one dash too many ("--1",
// "--0x10") or as a fraction behind a dash ("-.5"): the option parser takes it
// for an option, and the tool refuses it instead of guessing which was meant.
bool looksLikeNumberAsOption(const std::string& argument);

} // namespace vantorctl
