// Translation of soft elements (type, number, count) into a Modbus object
// kind, start address and item count, for both PLC families. Pure functions.
#pragma once

#include <cstdint>
#include <optional>

namespace merrow {

enum class ObjectKind { Coils, HoldingRegisters };

struct ModbusRange {
    ObjectKind kind;
    int address; // first Modbus address, 0 to 65535
    int count;   // coils or registers
};

// 1 when n, written in decimal, uses only the digits 0 to 7; 0 otherwise
// (negative numbers included).
int IsOctalNum(int n);

// The decimal digits of n read as an octal number (17 gives 15). Only
// meaningful for numbers that pass IsOctalNum.
int OctToDec(int n);

// Vorn element type nType (32 to 47), first element nStart, nCount elements.
// Empty when the type, the numbering or the element range refuses them.
std::optional<ModbusRange> TranslateVorn(int nType, int nStart, int nCount);

// Zelt element type nType (0 bits, 1 registers), first element nStart,
// nCount elements. Empty when refused.
std::optional<ModbusRange> TranslateZelt(int nType, int nStart, int nCount);

// Address of index nIndex of batch type batchType (0 to 15, standing for
// element type 32 + batchType): the row's base address plus the index, kept
// to 16 bits. Neither octal numbering nor two registers per element apply.
// Empty for a batch type outside 0 to 15.
std::optional<std::uint16_t> BatchAddress(int batchType, int nIndex);

} // namespace merrow
