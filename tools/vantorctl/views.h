// Views of register contents: how 16-bit registers become the values a user
// reads and types (16-bit signed or unsigned, hexadecimal, 32-bit integer or
// float over two registers in either word order). Pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantorctl {

enum class View { Int16, UInt16, Hex, Int32, UInt32, Float };

// Which register of a 32-bit pair holds the low 16 bits.
enum class WordOrder { LowFirst, HighFirst };

// One value in a view: an integer, or a float for View::Float.
struct Value {
    bool isFloat = false;
    long long integer = 0;
    double real = 0;
};

int registersPerValue(View view);
const char* viewName(View view);

// The values of consecutive registers; a last incomplete pair is left out.
std::vector<Value> decodeRegisters(const std::vector<std::uint16_t>& registers, View view, WordOrder order);

// A value as printed: decimal, "0x002A" in the hexadecimal view, the
// shortest text that reads back as the same float in the float view.
std::string formatValue(const Value& value, View view);

// A number in JSON terms: the float view's value as its shortest decimal.
double jsonReal(const Value& value);

// The registers for one value typed by the user, appended to `registers`;
// false with a message naming the value when it does not fit the view.
// 16-bit views take -32768 to 65535 (a word either way), 32-bit integers
// their own range; numbers as parseNumber reads them, "-0" being 0.
bool encodeValue(const std::string& text, View view, WordOrder order, std::vector<std::uint16_t>& registers,
                 std::string& error);

// "0" or "1" (also "off" and "on").
std::optional<bool> parseBit(const std::string& text);

} // namespace vantorctl
