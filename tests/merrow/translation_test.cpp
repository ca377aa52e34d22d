// Soft element to Modbus address translation of both families, and the octal
// numbering of Vorn types 32 and 33.
#include "merrow/address_translation.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using merrow::ModbusRange;
using merrow::ObjectKind;

constexpr ObjectKind kCoils = ObjectKind::Coils;
constexpr ObjectKind kRegs = ObjectKind::HoldingRegisters;

TEST(OctalNumbers, IsOctalNumLooksAtTheDecimalDigits)
{
    struct Case {
        int n;
        int expected;
    };
    const Case cases[] = {
        {0, 1},   {7, 1},          {8, 0},          {9, 0},  {17, 1}, {18, 0},      {377, 1},
        {400, 1}, {1777777777, 1}, {2147483647, 0}, {-7, 0}, {-1, 0}, {INT_MIN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(merrow::IsOctalNum(c.n), c.expected) << "n = " << c.n;
}

TEST(OctalNumbers, OctToDecReadsTheDigitsInBaseEight)
{
    struct Case {
        int n;
        int expected;
    };
    const Case cases[] = {
        {0, 0}, {7, 7}, {10, 8}, {17, 15}, {377, 255}, {400, 256}, {1777777777, 268435455},
    };
    for (const Case& c : cases)
        EXPECT_EQ(merrow::OctToDec(c.n), c.expected) << "n = " << c.n;
}

struct TranslationCase {
    const char* what;
    int type;
    int start;
    int count;
    bool accepted;
    ObjectKind kind;
    int address;
    int items;
};

void ExpectTranslation(const std::optional<ModbusRange>& range, const TranslationCase& c)
{
    ASSERT_EQ(range.has_value(), c.accepted) << c.what;
    if (!range)
        return;
    EXPECT_EQ(range->kind, c.kind) << c.what;
    EXPECT_EQ(range->address, c.address) << c.what;
    EXPECT_EQ(range->count, c.items) << c.what;
}

TEST(VornTranslation, ElementsBecomeModbusRanges)
{
    const TranslationCase cases[] = {
        {"32 octal 17 is element 15", 32, 17, 1, true, kCoils, 0xFC00 + 15, 1},
        {"33 octal 17 is element 15", 33, 17, 1, true, kCoils, 0xF800 + 15, 1},
        {"32 octal 377 is the last element", 32, 377, 1, true, kCoils, 0xFC00 + 255, 1},
        {"32 all 256 elements", 32, 0, 256, true, kCoils, 0xFC00, 256},
        {"32 octal 376 plus two ends at the last", 32, 376, 2, true, kCoils, 0xFC00 + 254, 2},
        {"32 octal 377 plus two is past the end", 32, 377, 2, false, kCoils, 0, 0},
        {"32 digit 8 refused", 32, 18, 1, false, kCoils, 0, 0},
        {"33 digit 9 refused", 33, 9, 1, false, kCoils, 0, 0},
        {"32 octal 400 is element 256, past the end", 32, 400, 1, false, kCoils, 0, 0},
        {"33 negative refused", 33, -1, 1, false, kCoils, 0, 0},
        {"34 last element", 34, 4095, 1, true, kCoils, 0xE000 + 4095, 1},
        {"35 last element", 35, 8511, 1, true, kCoils, 8511, 1},
        {"35 two from the last refused", 35, 8511, 2, false, kCoils, 0, 0},
        {"36 bits at F000", 36, 511, 1, true, kCoils, 0xF000 + 511, 1},
        {"37 registers at F000", 37, 511, 1, true, kRegs, 0xF000 + 511, 1},
        {"38 bits at F400", 38, 255, 1, true, kCoils, 0xF400 + 255, 1},
        {"39 registers at F400", 39, 199, 1, true, kRegs, 0xF400 + 199, 1},
        {"39 element 200 refused", 39, 200, 1, false, kCoils, 0, 0},
        {"40 two registers", 40, 100, 2, true, kRegs, 100, 2},
        {"40 last element", 40, 8511, 1, true, kRegs, 8511, 1},
        {"41 first element takes two registers", 41, 200, 1, true, kRegs, 0xF700, 2},
        {"41 last element", 41, 255, 1, true, kRegs, 0xF700 + 110, 2},
        {"41 six up to 256", 41, 250, 6, true, kRegs, 0xF700 + 100, 12},
        {"41 all 56 elements", 41, 200, 56, true, kRegs, 0xF700, 112},
        {"41 seven from 250 refused", 41, 250, 7, false, kCoils, 0, 0},
        {"41 element 199 refused", 41, 199, 1, false, kCoils, 0, 0},
        {"41 element 256 refused", 41, 256, 1, false, kCoils, 0, 0},
        {"41 element 0 refused", 41, 0, 1, false, kCoils, 0, 0},
        {"42 bits at 2400", 42, 1023, 1, true, kCoils, 0x2400 + 1023, 1},
        {"43 registers at 2400", 43, 1023, 1, true, kRegs, 0x2400 + 1023, 1},
        {"44 last element", 44, 32767, 1, true, kRegs, 0x3000 + 32767, 1},
        {"44 past the end refused", 44, 32768, 1, false, kCoils, 0, 0},
        {"45 counts registers", 45, 0, 2, true, kRegs, 0, 2},
        {"45 last element", 45, 8510, 1, true, kRegs, 8510, 1},
        {"45 two from its last refused", 45, 8510, 2, false, kCoils, 0, 0},
        {"46 last element", 46, 1022, 1, true, kRegs, 0x2400 + 1022, 1},
        {"46 element 1023 refused", 46, 1023, 1, false, kCoils, 0, 0},
        {"47 last element", 47, 32766, 1, true, kRegs, 0x3000 + 32766, 1},
        {"47 element 32767 refused", 47, 32767, 1, false, kCoils, 0, 0},
        {"type 31 refused", 31, 0, 1, false, kCoils, 0, 0},
        {"type 48 refused", 48, 0, 1, false, kCoils, 0, 0},
        {"negative type refused", -32, 0, 1, false, kCoils, 0, 0},
        {"count 0 refused", 40, 0, 0, false, kCoils, 0, 0},
        {"negative count refused", 40, 10, -1, false, kCoils, 0, 0},
        {"negative element refused", 40, -1, 1, false, kCoils, 0, 0},
        {"huge element and count do not overflow", 40, INT_MAX, INT_MAX, false, kCoils, 0, 0},
        {"huge count refused", 44, 0, INT_MAX, false, kCoils, 0, 0},
        {"most negative element refused", 40, INT_MIN, 2, false, kCoils, 0, 0},
    };
    for (const TranslationCase& c : cases)
        ExpectTranslation(merrow::TranslateVorn(c.type, c.start, c.count), c);
}

TEST(ZeltTranslation, ElementsBecomeModbusRanges)
{
    const TranslationCase cases[] = {
        {"bit 123 is byte 12 bit 3", 0, 123, 1, true, kCoils, 99, 1},
        {"bit 10 is coil 8", 0, 10, 9, true, kCoils, 8, 9},
        {"bit 7 is coil 7", 0, 7, 1, true, kCoils, 7, 1},
        {"bit digit 8 refused", 0, 18, 1, false, kCoils, 0, 0},
        {"bit digit 9 refused", 0, 19, 1, false, kCoils, 0, 0},
        {"bit 81917 is coil 65535", 0, 81917, 1, true, kCoils, 65535, 1},
        {"two from coil 65535 refused", 0, 81917, 2, false, kCoils, 0, 0},
        {"bit range counts coils, not element numbers", 0, 0, 1968, true, kCoils, 0, 1968},
        {"largest bit element refused", 0, INT_MAX, 1, false, kCoils, 0, 0},
        {"negative bit element refused", 0, -1, 1, false, kCoils, 0, 0},
        {"register 100", 1, 100, 2, true, kRegs, 100, 2},
        {"register 65535", 1, 65535, 1, true, kRegs, 65535, 1},
        {"two from register 65535 refused", 1, 65535, 2, false, kCoils, 0, 0},
        {"register 65536 refused", 1, 65536, 1, false, kCoils, 0, 0},
        {"huge register count does not overflow", 1, INT_MAX, INT_MAX, false, kCoils, 0, 0},
        {"count 0 refused", 1, 0, 0, false, kCoils, 0, 0},
        {"negative count refused", 0, 0, -5, false, kCoils, 0, 0},
        {"type 2 refused", 2, 0, 1, false, kCoils, 0, 0},
        {"type -1 refused", -1, 0, 1, false, kCoils, 0, 0},
    };
    for (const TranslationCase& c : cases)
        ExpectTranslation(merrow::TranslateZelt(c.type, c.start, c.count), c);
}

TEST(BatchAddress, IsTheBaseOfTheTypesRowPlusTheIndex)
{
    struct Case {
        const char* what;
        int batchType;
        int index;
        std::optional<std::uint16_t> address;
    } const cases[] = {
        {"batch type 0 is element type 32, index not read as octal", 0, 17, 0xFC00 + 17},
        {"batch type 8 is the registers of type 40", 8, 100, 100},
        {"batch type 9 (type 41) takes one address per index", 9, 3, 0xF700 + 3},
        {"batch type 15 is type 47", 15, 5, 0x3005},
        {"kept to 16 bits", 0, 0x0500, 0x0100},
        {"a negative index wraps too", 8, -1, 0xFFFF},
        {"batch type 16 refused", 16, 0, std::nullopt},
        {"batch type -1 refused", -1, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(merrow::BatchAddress(c.batchType, c.index), c.address) << c.what;
}

} // namespace
