#include "merrow/address_translation.h"

#include "merrow/element_table.h"

#include <cstdint>

namespace merrow {

namespace {

constexpr std::int64_t kLastModbusAddress = 65535;

} // namespace

int IsOctalNum(int n)
{
    if (n < 0)
        return 0;
    do {
        if (n % 10 > 7)
            return 0;
        n /= 10;
    } while (n != 0);
    return 1;
}

int OctToDec(int n)
{
    // An int has at most ten digits, so the weight stays below 8^10 and the
    // sum below 2^31 whatever the digits.
    int value = 0;
    int weight = 1;
    for (; n > 0; n /= 10, weight *= 8)
        value += (n % 10) * weight;
    return value;
}

std::optional<ModbusRange> TranslateVorn(int nType, int nStart, int nCount)
{
    const SoftElemInfo* elem = FindVornElem(nType);
    if (elem == nullptr || nCount < 1)
        return std::nullopt;

    std::int64_t start = nStart;
    if (nType == 32 || nType == 33) {
        if (!IsOctalNum(nStart))
            return std::nullopt;
        start = OctToDec(nStart);
    }

    // The range test counts elements, so type 41 (200 to 255) allows
    // start + count up to 256 although its elements take two registers each.
    const std::int64_t end = start + nCount;
    if (start < elem->nFirst || end > std::int64_t{elem->nFirst} + elem->nLast + 1)
        return std::nullopt;

    const ObjectKind kind = elem->nWidth == 0 ? ObjectKind::Coils : ObjectKind::HoldingRegisters;
    const int offset = static_cast<int>(start) - elem->nFirst;
    if (nType == 41)
        return ModbusRange{kind, elem->nBase + 2 * offset, 2 * nCount};
    // The 32-bit rows 45 to 47 land here too: their count is in registers.
    return ModbusRange{kind, elem->nBase + offset, nCount};
}

std::optional<ModbusRange> TranslateZelt(int nType, int nStart, int nCount)
{
    if (nCount < 1 || nStart < 0)
        return std::nullopt;

    if (nType == 0) {
        // The last decimal digit is the bit within a byte, the digits before
        // it the byte: element 123 is byte 12, bit 3, coil 99.
        const int bit = nStart % 10;
        if (bit > 7)
            return std::nullopt;
        const std::int64_t address = 8 * std::int64_t{nStart / 10} + bit;
        if (address + nCount - 1 > kLastModbusAddress)
            return std::nullopt;
        return ModbusRange{ObjectKind::Coils, static_cast<int>(address), nCount};
    }
    if (nType == 1) {
        if (std::int64_t{nStart} + nCount - 1 > kLastModbusAddress)
            return std::nullopt;
        return ModbusRange{ObjectKind::HoldingRegisters, nStart, nCount};
    }
    return std::nullopt;
}

std::optional<std::uint16_t> BatchAddress(int batchType, int nIndex)
{
    if (batchType < 0 || batchType > kVornLastType - kVornFirstType)
        return std::nullopt;
    const SoftElemInfo* elem = FindVornElem(kVornFirstType + batchType);
    // Unsigned arithmetic: any index wraps into 16 bits without overflow.
    return static_cast<std::uint16_t>(static_cast<unsigned>(elem->nBase) + static_cast<unsigned>(nIndex));
}

} // namespace merrow
