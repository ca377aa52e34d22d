/*
 * Parses TYPE:INDEX into a batch type and index, and works out from a table which coil or
 * registers an entry names. parseBatchEntry accepts types the table does not have, while
 * batchGroupOf, batchAddressOf and batchTargetText index it directly, so isKnownBatchType must
 * hold before they are called.
 */
#include "batch_entries.h"

#include "numbers.h"

namespace vantorctl {

namespace {

// A row's position in the table is its batch type, so rows cannot be reordered or left out.
struct BatchTypeRow {
    int base;
    BatchGroup group;
};

// The Vorn element types 32 to 47: their first Modbus address and the form
// of their values, as merrow.h describes the batch types.
constexpr BatchTypeRow kBatchTypes[] = {
    {0xFC00, BatchGroup::Bit},    {0xF800, BatchGroup::Bit},    {0xE000, BatchGroup::Bit},
    {0x0000, BatchGroup::Bit},    {0xF000, BatchGroup::Bit},    {0xF000, BatchGroup::Word},
    {0xF400, BatchGroup::Bit},    {0xF400, BatchGroup::Word},   {0x0000, BatchGroup::Word},
    {0xF700, BatchGroup::Double}, {0x2400, BatchGroup::Bit},    {0x2400, BatchGroup::Word},
    {0x3000, BatchGroup::Word},   {0x0000, BatchGroup::Double}, {0x2400, BatchGroup::Double},
    {0x3000, BatchGroup::Double},
};

constexpr int kLastElementType = kElementTypeOfBatchType0 + kLastBatchType;

} // namespace

std::optional<BatchEntry> parseBatchEntry(const std::string& text, std::string& error)
{
    // Without a colon both texts stay empty and meet the same check as badly typed numbers.
    const std::size_t colon = text.find(':');
    const std::string typeText = colon == std::string::npos ? std::string() : text.substr(0, colon);
    const std::string indexText = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    if (!readNumber(typeText) || !readNumber(indexText)) {
        error = "'" + text + "' is not TYPE:INDEX (for instance 40:100)";
        return std::nullopt;
    }
    // Neither has a sign, not even on 0: a negative type or index is a typing
    // mistake, not something to send.
    std::string reason;
    // The upper limit is the largest 32-bit int, so the cast to int below keeps the value.
    const std::optional<long long> type = parseNumber(typeText, 0, 0x7FFFFFFF, reason);
    if (!type) {
        error = "'" + text + "': TYPE " + reason;
        return std::nullopt;
    }
    const std::optional<long long> index = parseNumber(indexText, 0, 0xFFFF, reason);
    if (!index) {
        error = "'" + text + "': INDEX is 0 to 65535 (" + reason + ")";
        return std::nullopt;
    }
    BatchEntry entry;
    entry.batchType = static_cast<int>(*type);
    // 40 becomes 8 and 47 becomes 15. An 8 stays 8, and so do types in neither range, such as 20
    // or 48.
    if (entry.batchType >= kElementTypeOfBatchType0 && entry.batchType <= kLastElementType)
        entry.batchType -= kElementTypeOfBatchType0;
    entry.index = static_cast<int>(*index);
    return entry;
}

bool isKnownBatchType(int batchType) { return batchType >= kFirstBatchType && batchType <= kLastBatchType; }

int elementTypeOf(int batchType) { return batchType + kElementTypeOfBatchType0; }

BatchGroup batchGroupOf(int batchType) { return kBatchTypes[batchType].group; }

// 32:17 is 0xFC00 + 17 = 64529. The mask wraps a sum past 16 bits: 32:1024 gives 65536, which
// becomes 0.
int batchAddressOf(const BatchEntry& entry) { return (kBatchTypes[entry.batchType].base + entry.index) & 0xFFFF; }

std::string batchTargetText(const BatchEntry& entry)
{
    const int address = batchAddressOf(entry);
    switch (batchGroupOf(entry.batchType)) {
    case BatchGroup::Bit: return "coil " + std::to_string(address);
    case BatchGroup::Word: return "register " + std::to_string(address);
    case BatchGroup::Double:
        // The second register wraps as well, so a pair that starts at 65535 reads "registers
        // 65535-0".
        return "registers " + std::to_string(address) + "-" + std::to_string((address + 1) & 0xFFFF);
    }
    return {};
}

} // namespace vantorctl
