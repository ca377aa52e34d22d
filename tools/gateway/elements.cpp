/*
 * Turns an element name into the numbers the reads and writes need, and refuses names whose value
 * would not fit inside the element type. parseElement() splits the text and passes it to the rules
 * of its family, which fill in three views of the same place: number as the user's family writes
 * it, index as the offset within the type, and address as on the wire. elementNumberAt() goes the
 * other way, from index to number, so a change in how one of them counts must be made in both.
 * Nothing is kept between calls, and failures come back as an empty result with the text in error.
 */
#include "elements.h"

#include "addressing.h"
#include "numbers.h"
#include "soft_elements.h"

#include <array>

namespace gateway {

namespace {

// The Vorn element types as merrow.h lists them: first element number, the
// first Modbus address, how many elements, registers per element (0: bit).
struct VornType {
    int type;
    int first;
    int base;
    int elements;
    int width;
};

// Types with the same base show the same memory in different ways: 35 as bits, 40 as registers, 45
// as 32-bit values. Types 45 to 47 have one element fewer than 40, 43 and 44, because their values
// start at any register and the last one has no second half. Type 41 differs: its elements lie two
// registers apart.
constexpr std::array<VornType, 16> kVornTypes = {{
    {32, 0, 0xFC00, 256, 0},
    {33, 0, 0xF800, 256, 0},
    {34, 0, 0xE000, 4096, 0},
    {35, 0, 0x0000, 8512, 0},
    {36, 0, 0xF000, 512, 0},
    {37, 0, 0xF000, 512, 1},
    {38, 0, 0xF400, 256, 0},
    {39, 0, 0xF400, 200, 1},
    {40, 0, 0x0000, 8512, 1},
    {41, 200, 0xF700, 56, 2},
    {42, 0, 0x2400, 1024, 0},
    {43, 0, 0x2400, 1024, 1},
    {44, 0, 0x3000, 32768, 1},
    {45, 0, 0x0000, 8511, 2},
    {46, 0, 0x2400, 1023, 2},
    {47, 0, 0x3000, 32767, 2},
}};

// A null result is how a type outside the table is recognized, so callers must test it before use.
const VornType* vornType(int type)
{
    for (const VornType& row : kVornTypes)
        if (row.type == type)
            return &row;
    return nullptr;
}

// Accepts exactly one colon: "40:100" gives "40" and "100", while "40" and "1:2:3" are refused
// with left and right untouched. Empty halves pass, and are left to the parsers that follow.
bool splitPair(const std::string& text, std::string& left, std::string& right)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos)
        return false;
    left = text.substr(0, colon);
    right = text.substr(colon + 1);
    return true;
}

// Expects element.type to be set already and completes the copy it was given. Type, number, data
// type and range are checked in that order, so the error names the first thing that is wrong.
std::optional<Element> vornElement(Element element, const std::string& numberText, int registers, std::string& error)
{
    const VornType* row = vornType(element.type);
    if (row == nullptr) {
        error = "Vorn element type " + std::to_string(element.type) + ": expected 32 to 47";
        return std::nullopt;
    }
    long long number = 0;
    // Kept apart from number because the range check and the address need a plain count, whichever
    // way the user's digits are read.
    long long ordinal = 0; // elements from the type's first, decimal
    if (vantorctl::isOctalType(vantorctl::Family::Vorn, element.type)) {
        const auto octal = vantorctl::parseOctalElement(numberText, error);
        if (!octal)
            return std::nullopt;
        number = *octal;
        // number holds the octal digits as if they were decimal, so they are weighed by 8 here: 17
        // gives 7 * 1 + 1 * 8 = 15.
        for (long long digits = number, weight = 1; digits > 0; digits /= 10, weight *= 8)
            ordinal += digits % 10 * weight;
    } else {
        const auto decimal = vantorctl::parseNumber(numberText, 0, 0x7FFFFFFF, error);
        if (!decimal)
            return std::nullopt;
        number = *decimal;
        // Types that do not start at 0 are shifted: 203 of type 41 is ordinal 3. A number below
        // the first gives a negative ordinal, which the range check refuses.
        ordinal = number - row->first;
    }
    element.number = number;
    element.bit = row->width == 0;
    // registers is 0 for a bool tag, so this demands that tag and element are both bits or both
    // registers.
    if (element.bit != (registers == 0)) {
        error = element.bit
                    ? "Vorn type " + std::to_string(element.type) + " holds bits: expected type bool"
                    : "Vorn type " + std::to_string(element.type) + " holds registers: expected a register type";
        return std::nullopt;
    }
    if (row->width == 2 && registers != 2) {
        error = "Vorn type " + std::to_string(element.type) + " holds 32-bit values: expected int32, uint32 or float";
        return std::nullopt;
    }
    // Elements the value takes: a 32-bit value over type 40 takes two.
    const long long span = row->width == 2 || element.bit ? 1 : registers;
    // The last element's number, used in the error text alone.
    const long long last = row->first + row->elements - 1;
    // The whole value has to fit, not just its start. An int32 at 40:8511 gives 8511 + 2 = 8513,
    // more than 8512, and the message names 8511 - 2 + 1 = 8510 as the highest start.
    if (ordinal < 0 || ordinal + span > row->elements) {
        const bool octal = vantorctl::isOctalType(vantorctl::Family::Vorn, element.type);
        error = "element " + numberText + " of Vorn type " + std::to_string(element.type) + ": expected " +
                (octal ? std::string("0 to 377 (octal)")
                       : std::to_string(row->first) + " to " + std::to_string(last - span + 1));
        return std::nullopt;
    }
    // Counts bits or registers, so type 41 doubles: 203 is ordinal 3, index 6 and address 0xF706.
    element.index = static_cast<int>(row->width == 2 && element.type == 41 ? 2 * ordinal : ordinal);
    element.address = (row->base + element.index) & 0xFFFF;
    return element;
}

// Registers are numbered as on the wire, but bits are written as byte and bit, which is why only
// the bits are converted.
std::optional<Element> zeltElement(Element element, const std::string& numberText, int registers, std::string& error)
{
    if (element.type != 0 && element.type != 1) {
        error = "Zelt element type " + std::to_string(element.type) + ": expected 0 (bits) or 1 (registers)";
        return std::nullopt;
    }
    const auto number = vantorctl::parseNumber(numberText, 0, 0x7FFFFFFF, error);
    if (!number)
        return std::nullopt;
    element.number = *number;
    element.bit = element.type == 0;
    if (element.bit != (registers == 0)) {
        error = element.bit ? "Zelt type 0 holds bits: expected type bool"
                            : "Zelt type 1 holds registers: expected a register type";
        return std::nullopt;
    }
    if (element.bit) {
        // The last digit is the bit within a byte, so 128 names no bit, although 127 and 130 do.
        if (*number % 10 > 7) {
            error = "Zelt bit " + numberText + ": expected a last digit 0 to 7 (the bit of its byte)";
            return std::nullopt;
        }
        // 123 is byte 12, bit 3, hence coil 12 * 8 + 3 = 99. The highest, 81917, gives 8191 * 8 +
        // 7 = 65535.
        const long long coil = *number / 10 * 8 + *number % 10;
        if (coil > 65535) {
            error = "Zelt bit " + numberText + ": expected at most 81917 (byte 8191, bit 7)";
            return std::nullopt;
        }
        element.address = static_cast<int>(coil);
    } else {
        // A 32-bit value needs the register after it too, so it can start at 65534 at the latest.
        if (*number + registers > 65536) {
            error = "Zelt register " + numberText + ": expected 0 to " + std::to_string(65536 - registers);
            return std::nullopt;
        }
        element.address = static_cast<int>(*number);
    }
    // There is no base to add in this family, so offset and address are the same.
    element.index = element.address;
    return element;
}

std::optional<Element> modbusElement(Element element, const std::string& tableText, const std::string& numberText,
                                     int registers, std::string& error)
{
    // Accepts the singular "coil" as well; the other tables must be given by the names that
    // tableNamed() knows.
    const std::string name = tableText == "coil" ? "coils" : tableText;
    const auto table = vantorctl::tableNamed(name);
    if (!table) {
        error = "table '" + tableText + "': expected coils, discrete, holding or input";
        return std::nullopt;
    }
    element.table = *table;
    element.bit = vantorctl::isBitTable(*table);
    if (element.bit != (registers == 0)) {
        error = std::string(vantorctl::tableTitle(*table)) +
                (element.bit ? " hold bits: expected type bool" : " hold registers: expected a register type");
        return std::nullopt;
    }
    const long long span = element.bit ? 1 : registers;
    // The limit already leaves room for the whole value: up to 65535 for a bit or one register, up
    // to 65534 for two.
    const auto address = vantorctl::parseNumber(numberText, 0, 65536 - span, error);
    if (!address)
        return std::nullopt;
    element.number = *address;
    element.address = static_cast<int>(*address);
    element.index = element.address;
    return element;
}

} // namespace

// The family must be known first, since the same text is read differently in each.
std::optional<Element> parseElement(DeviceFamily family, const std::string& text, int registers, std::string& error)
{
    Element element;
    element.text = text;
    std::string left, right;
    if (!splitPair(text, left, right)) {
        error = "element '" + text + "': expected " +
                (family == DeviceFamily::Modbus
                     ? "TABLE:ADDRESS, e.g. holding:100"
                     : std::string("TYPE:NUMBER, e.g. ") + (family == DeviceFamily::Vorn ? "40:100" : "1:100"));
        return std::nullopt;
    }
    // Branches before the type is parsed, because the left half is a table name here and not a
    // number.
    if (family == DeviceFamily::Modbus)
        return modbusElement(element, left, right, registers, error);
    // A coarse range; the family's function then narrows it to the types it knows.
    const auto type = vantorctl::parseNumber(left, 0, 255, error);
    if (!type) {
        error = "element type of '" + text + "': " + error;
        return std::nullopt;
    }
    element.type = static_cast<int>(*type);
    return family == DeviceFamily::Vorn ? vornElement(element, right, registers, error)
                                        : zeltElement(element, right, registers, error);
}

int vornBatchType(const Element& element) { return element.type - 32; }

// The pairs 40 and 45, 43 and 46, 44 and 47 share their base in kVornTypes, so an index keeps its
// meaning when the type is exchanged. Types 37 and 39 hold registers as well, but no 32-bit type
// starts at their base, so they give 0 like the bit types.
int vornDoubleTypeOf(int type)
{
    switch (type) {
    case 40: return 45;
    case 43: return 46;
    case 44: return 47;
    case 41:
    case 45:
    case 46:
    case 47: return type;
    default: return 0;
    }
}

// Inverse of the index that parseElement() computes, for a non-negative index.
long long elementNumberAt(DeviceFamily family, int type, int index)
{
    // Coil 99 is byte 12, bit 3, and so becomes 123 again.
    if (family == DeviceFamily::Zelt)
        return type == 0 ? static_cast<long long>(index / 8) * 10 + index % 8 : index;
    if (family == DeviceFamily::Vorn) {
        // Writes the index in octal digits, read as a decimal number: 15 gives 7 + 1 * 10 = 17.
        // Index 0 skips the loop and stays 0.
        if (type == 32 || type == 33) {
            long long digits = 0;
            for (long long rest = index, weight = 1; rest > 0; rest /= 8, weight *= 10)
                digits += rest % 8 * weight;
            return digits;
        }
        // Two registers per element from 200 on: index 6 is 203. An odd index falls into the same
        // element as the one before it.
        if (type == 41)
            return 200 + index / 2;
    }
    // The other types start at 0, so number and index agree.
    return index;
}

} // namespace gateway
