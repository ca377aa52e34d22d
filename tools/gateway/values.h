// A tag's value: read from its registers or bit, scaled for publishing, and
// a value to write checked against the tag's type and range and turned into
// registers. Pure functions.
#pragma once

#include "config.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gateway {

struct TagValue {
    bool isInteger = true; // published without a fraction
    long long integer = 0;
    double real = 0;
    bool operator==(const TagValue& other) const
    {
        return isInteger == other.isInteger && integer == other.integer && real == other.real;
    }
    bool operator!=(const TagValue& other) const { return !(*this == other); }
};

// A bit, or the tag's registers in address order.
TagValue bitValue(const Tag& tag, bool bit);
TagValue registerValue(const Tag& tag, const std::vector<std::uint16_t>& registers);

// "12", "-3.5", "true"
std::string valueText(const Tag& tag, const TagValue& value);

// What to write for a set: the bit, or the registers in address order.
struct Write {
    bool bit = false;
    std::vector<std::uint16_t> registers;
    TagValue value; // as it will read back
};

// A set's payload: a number, true/false/on/off for a bool, or a JSON object
// with "value". Nothing, with what was expected, for a payload of another
// type, out of the tag's min/max, or a raw value the data type cannot hold.
std::optional<Write> prepareWrite(const Tag& tag, const std::string& payload, std::string& error);

} // namespace gateway
