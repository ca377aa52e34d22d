#include "merrow/argument_refusals.h"

#include "merrow/address_translation.h"
#include "merrow/batch_list.h"
#include "merrow/element_table.h"

#include <cstdint>

namespace merrow {

namespace {

constexpr std::int64_t kLastModbusAddress = 65535;

std::string range(long long low, long long high) { return std::to_string(low) + " to " + std::to_string(high); }

std::string typeName(Family family, int nType)
{
    return std::string(family == Family::Vorn ? "Vorn" : "Zelt") + " type " + std::to_string(nType);
}

// Types 32 and 33 are numbered in octal; their limits are said so, as the
// caller writes the numbers.
bool octalType(Family family, int nType) { return family == Family::Vorn && (nType == 32 || nType == 33); }

std::string octal(long long value)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + value % 8));
        value /= 8;
    } while (value > 0);
    return digits;
}

std::string vornRefused(int nType, int nStart, int nCount)
{
    const SoftElemInfo* elem = FindVornElem(nType);
    if (elem == nullptr)
        return "element type " + std::to_string(nType) + " is not a Vorn type (" +
               range(kVornFirstType, kVornLastType) + ")";
    const std::int64_t first = elem->nFirst;
    const std::int64_t last = std::int64_t{elem->nFirst} + elem->nLast;
    const bool octalNumbers = octalType(Family::Vorn, nType);
    const std::string allowed = octalNumbers ? octal(first) + " to " + octal(last) + ", octal" : range(first, last);
    if (nCount < 1)
        return "count " + std::to_string(nCount) + " of " + typeName(Family::Vorn, nType) + " is less than 1";
    if (octalNumbers && !IsOctalNum(nStart))
        return "element number " + std::to_string(nStart) + " of " + typeName(Family::Vorn, nType) +
               " is not octal (digits 0 to 7)";
    const std::int64_t start = octalNumbers ? OctToDec(nStart) : nStart;
    const std::int64_t end = start + nCount - 1;
    if (start < first || end > last) {
        const std::string shown =
            octalNumbers ? octal(start < 0 ? 0 : start) + " to " + octal(end < 0 ? 0 : end) : range(start, end);
        return "elements " + shown + " of " + typeName(Family::Vorn, nType) + " are outside its " + allowed;
    }
    return {};
}

std::string zeltRefused(int nType, int nStart, int nCount)
{
    if (nType != 0 && nType != 1)
        return "element type " + std::to_string(nType) + " is not a Zelt type (0 bits, 1 registers)";
    if (nCount < 1)
        return "count " + std::to_string(nCount) + " of " + typeName(Family::Zelt, nType) + " is less than 1";
    if (nStart < 0)
        return "element number " + std::to_string(nStart) + " of " + typeName(Family::Zelt, nType) + " is negative";
    if (nType == 0 && nStart % 10 > 7)
        return "element number " + std::to_string(nStart) + " of Zelt type 0 ends in bit " +
               std::to_string(nStart % 10) + " (the last digit is the bit, 0 to 7)";
    const std::int64_t address = nType == 0 ? 8 * std::int64_t{nStart / 10} + nStart % 10 : nStart;
    if (address + nCount - 1 > kLastModbusAddress)
        return "count " + std::to_string(nCount) + " from element " + std::to_string(nStart) + " of " +
               typeName(Family::Zelt, nType) + " runs past Modbus address " + std::to_string(kLastModbusAddress);
    return {};
}

} // namespace

std::string ConnectionOutside(int nport, int last)
{
    return nport >= 0 && nport <= last ? std::string()
                                       : "connection number " + std::to_string(nport) + " is outside " + range(0, last);
}

std::string PortOutside(int nIpPort)
{
    return nIpPort >= 0 && nIpPort <= 65535 ? std::string()
                                            : "TCP port " + std::to_string(nIpPort) + " is outside 0 to 65535";
}

std::string Missing(const char* what, const void* pointer)
{
    return pointer != nullptr ? std::string() : std::string("the ") + what + " is null";
}

std::string ElementsRefused(Family family, int nType, int nStart, int nCount)
{
    return family == Family::Vorn ? vornRefused(nType, nStart, nCount) : zeltRefused(nType, nStart, nCount);
}

std::string CountOverRequest(Family family, int nType, int nCount, bool write, bool registers, int items, int most)
{
    // The counts of register types are in registers, those of bit types in
    // bits; type 41's two registers per element never reach the limit.
    if (items <= most)
        return {};
    return "count " + std::to_string(nCount) + " of " + typeName(family, nType) + " is more than one " +
           (write ? "write" : "read") + " carries (at most " + std::to_string(most) + " " +
           (registers ? "registers" : "bits") + ")";
}

std::string NotRegisterType(Family family, int nType)
{
    return typeName(family, nType) + " is not a register type: the 32-bit calls take register types only";
}

std::string BatchListRefused(const BatchRegInfo* pInfo, int nCount)
{
    if (pInfo == nullptr)
        return "the list is null";
    if (nCount < 1 || nCount > kMaxBatchEntries)
        return "entry count " + std::to_string(nCount) + " is outside " + range(1, kMaxBatchEntries);
    return {};
}

std::string BatchEntriesRefused(const BatchRegInfo* pInfo, int nCount)
{
    for (int i = 0; i < nCount; ++i)
        if (!BatchGroupOf(pInfo[i].nType))
            return "entry " + std::to_string(i) + " has batch type " + std::to_string(pInfo[i].nType) +
                   ", outside 0 to " + std::to_string(kVornLastType - kVornFirstType);
    return {};
}

} // namespace merrow
