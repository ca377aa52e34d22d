/*
 * Turns raw 16-bit registers into values and text, and typed text back into registers. Decoding
 * walks the registers in steps of registersPerValue, and encoding appends as many registers as
 * decoding takes for the same view. joinPair and appendPair are inverses and must read WordOrder
 * the same way, or a written 32-bit value would not read back unchanged. Floats cross between the
 * two forms as bit patterns, never by numeric conversion to an integer.
 */
#include "views.h"

#include "numbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vantorctl {

namespace {

std::uint32_t joinPair(std::uint16_t first, std::uint16_t second, WordOrder order)
{
    const std::uint16_t low = order == WordOrder::LowFirst ? first : second;
    const std::uint16_t high = order == WordOrder::LowFirst ? second : first;
    // The high word is widened before the shift; left as 16 bits it would be promoted to a signed
    // int, which cannot hold 0x8000 shifted by 16. Low word first, the registers 1 and 2 give
    // 0x00020001, or 131073.
    return static_cast<std::uint32_t>(high) << 16 | low;
}

void appendPair(std::uint32_t bits, WordOrder order, std::vector<std::uint16_t>& registers)
{
    const auto low = static_cast<std::uint16_t>(bits & 0xFFFF);
    const auto high = static_cast<std::uint16_t>(bits >> 16);
    registers.push_back(order == WordOrder::LowFirst ? low : high);
    registers.push_back(order == WordOrder::LowFirst ? high : low);
}

std::string shortestFloat(float value)
{
    char text[32];
    // Without a precision, to_chars picks the fewest digits that read back as the same float. It
    // writes no terminating null, so the string is cut at result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace

int registersPerValue(View view) { return view == View::Int32 || view == View::UInt32 || view == View::Float ? 2 : 1; }

const char* viewName(View view)
{
    switch (view) {
    case View::Int16: return "int16";
    case View::UInt16: return "uint16";
    case View::Hex: return "hex";
    case View::Int32: return "int32";
    case View::UInt32: return "uint32";
    case View::Float: return "float";
    }
    return "?";
}

std::vector<Value> decodeRegisters(const std::vector<std::uint16_t>& registers, View view, WordOrder order)
{
    std::vector<Value> values;
    const std::size_t step = static_cast<std::size_t>(registersPerValue(view));
    // The bound covers the whole step, so registers[i + 1] exists in the pair views: five
    // registers give two values and the fifth is dropped.
    for (std::size_t i = 0; i + step <= registers.size(); i += step) {
        Value value;
        switch (view) {
        // The cast makes the top bit a sign: 0xFFFE is -2 here and 65534 in the unsigned view.
        case View::Int16: value.integer = static_cast<std::int16_t>(registers[i]); break;
        case View::UInt16:
        case View::Hex: value.integer = registers[i]; break;
        case View::Int32:
            value.integer = static_cast<std::int32_t>(joinPair(registers[i], registers[i + 1], order));
            break;
        case View::UInt32: value.integer = joinPair(registers[i], registers[i + 1], order); break;
        case View::Float: {
            const std::uint32_t bits = joinPair(registers[i], registers[i + 1], order);
            float real = 0;
            std::memcpy(&real, &bits, sizeof real);
            value.isFloat = true;
            value.real = real;
            break;
        }
        }
        values.push_back(value);
    }
    return values;
}

std::string formatValue(const Value& value, View view)
{
    if (value.isFloat)
        return shortestFloat(static_cast<float>(value.real));
    if (view == View::Hex) {
        char text[16];
        // The mask keeps the text to four digits even if the integer is negative: -1 prints as
        // 0xFFFF.
        std::snprintf(text, sizeof text, "0x%04llX", static_cast<unsigned long long>(value.integer) & 0xFFFF);
        return text;
    }
    return std::to_string(value.integer);
}

double jsonReal(const Value& value)
{
    // The float's shortest text read back as a double: 3.14 stays 3.14
    // instead of becoming 3.140000104904175.
    return std::strtod(shortestFloat(static_cast<float>(value.real)).c_str(), nullptr);
}

std::optional<bool> parseBit(const std::string& text)
{
    if (text == "0" || text == "off")
        return false;
    if (text == "1" || text == "on")
        return true;
    return std::nullopt;
}

bool encodeValue(const std::string& text, View view, WordOrder order, std::vector<std::uint16_t>& registers,
                 std::string& error)
{
    if (view == View::Float) {
        char* end = nullptr;
        const float real = std::strtof(text.c_str(), &end);
        // The end pointer must reach the end of the text, so "1.5x" fails. Empty text would pass
        // that test and needs its own. isfinite turns away "nan", "inf" and numbers too large for
        // a float, which strtof gives as infinity.
        if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(real)) {
            error = "'" + text + "' is not a finite float";
            return false;
        }
        std::uint32_t bits = 0;
        std::memcpy(&bits, &real, sizeof bits);
        appendPair(bits, order, registers);
        return true;
    }
    long long lowest = -32768;
    long long highest = 65535;
    if (view == View::Int32) {
        lowest = std::numeric_limits<std::int32_t>::min();
        highest = std::numeric_limits<std::int32_t>::max();
    } else if (view == View::UInt32) {
        lowest = 0;
        highest = std::numeric_limits<std::uint32_t>::max();
    }
    // A value may be negative in every view: "-0" is 0 even where the view
    // has no negative numbers.
    std::string ignored;
    // Parsed with the widest limits and its message dropped, so that a number outside the view
    // gets the message below, with the view's own range and name.
    const std::optional<long long> number = parseNumber(text, kLowestNumber, kHighestNumber, ignored);
    if (!number || *number < lowest || *number > highest) {
        error = "'" + text + "' is not a whole number from " + std::to_string(lowest) + " to " +
                std::to_string(highest) + " (" + viewName(view) + ")";
        return false;
    }
    // The casts wrap negatives to two's complement: -1 in a 16-bit view is stored as 0xFFFF, the
    // same register as 65535, and -2 as int32 becomes the low word 0xFFFE and the high word
    // 0xFFFF.
    if (registersPerValue(view) == 2)
        appendPair(static_cast<std::uint32_t>(*number), order, registers);
    else
        registers.push_back(static_cast<std::uint16_t>(*number));
    return true;
}

} // namespace vantorctl
