// Entries of a Vorn batch list as the user types them, TYPE:INDEX, and what
// each stands for: its batch type, the Modbus address its index names and the
// group that decides how its value reads. Pure functions.
#pragma once

#include <optional>
#include <string>

namespace vantorctl {

// A batch list entry's value is a bit, a 16-bit register, or a 32-bit value
// over two registers, low half at the lower address.
enum class BatchGroup { Bit, Word, Double };

struct BatchEntry {
    int batchType = 0; // as the library takes it: 0 to 15 for element types 32 to 47
    int index = 0;     // added as it is to the type's first Modbus address (no octal numbering)
};

// The lowest and highest batch type, and the element type of batch type 0.
constexpr int kFirstBatchType = 0;
constexpr int kLastBatchType = 15;
constexpr int kElementTypeOfBatchType0 = 32;

// "40:100" or "8:100": element types 32 to 47 become batch types 0 to 15;
// batch types are taken as they stand. Any other type from 0 up is kept as
// typed, for the library to refuse. Nothing, with a message naming the entry,
// for text that is not two numbers (as parseNumber reads them) around a
// colon, a sign on either ("-0" too), or an index above 65535.
std::optional<BatchEntry> parseBatchEntry(const std::string& text, std::string& error);

bool isKnownBatchType(int batchType);

// For a known batch type only.
int elementTypeOf(int batchType);
BatchGroup batchGroupOf(int batchType);
// The first Modbus address of the entry: the type's base plus the index, in
// 16 bits, as the library computes it.
int batchAddressOf(const BatchEntry& entry);
// "coil 7", "register 200", "registers 300-301".
std::string batchTargetText(const BatchEntry& entry);

} // namespace vantorctl
