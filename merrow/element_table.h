// The Vorn element table: where each Vorn element type lives in Modbus memory.
#pragma once

#include <array>

namespace merrow {

struct SoftElemInfo {
    int nFirst; // lowest element number of the type
    int nBase;  // Modbus address of element nFirst
    int nLast;  // highest element number minus nFirst
    int nWidth; // 0 bits (coils), 2 registers, 4 32-bit values in two registers
};

constexpr int kVornFirstType = 32;
constexpr int kVornLastType = 47;

// Row t - 32 describes element type t. Pairs sharing a base address (35/40,
// 36/37, 38/39, 42/43) put one type in the coil space and one in the register
// space, so they never collide; 45, 46 and 47 are 32-bit views of the
// registers of 40, 43 and 44 and stop one element short of them.
constexpr std::array<SoftElemInfo, kVornLastType - kVornFirstType + 1> kVornElemTable{{
    {0, 0xFC00, 255, 0},   // 32, octal numbering
    {0, 0xF800, 255, 0},   // 33, octal numbering
    {0, 0xE000, 4095, 0},  // 34
    {0, 0x0000, 8511, 0},  // 35
    {0, 0xF000, 511, 0},   // 36
    {0, 0xF000, 511, 2},   // 37
    {0, 0xF400, 255, 0},   // 38
    {0, 0xF400, 199, 2},   // 39
    {0, 0x0000, 8511, 2},  // 40
    {200, 0xF700, 55, 4},  // 41, two registers per element
    {0, 0x2400, 1023, 0},  // 42
    {0, 0x2400, 1023, 2},  // 43
    {0, 0x3000, 32767, 2}, // 44
    {0, 0x0000, 8510, 4},  // 45
    {0, 0x2400, 1022, 4},  // 46
    {0, 0x3000, 32766, 4}, // 47
}};

// The row of element type nType, or nullptr for a code outside 32 to 47.
const SoftElemInfo* FindVornElem(int nType);

} // namespace merrow
