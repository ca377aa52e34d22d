/*
 * Turns a batch register list into the address list of its request, and the answer back into
 * values. Entries fall into three groups (bits, words, doubles), and both directions lay the
 * groups out in that order while keeping list order inside each. BatchAddressList and
 * ParseBatchData must therefore change together. The counts per group fix where each group's
 * values begin.
 */
#include "merrow/batch_list.h"

#include "merrow/address_translation.h"
#include "merrow/answer_layout.h"
#include "merrow/link_state.h"

#include <cstddef>

namespace merrow {

namespace {

std::uint16_t Be16(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] << 8 | at[1]); }

bool HasBatchTag(const unsigned char* answer)
{
    return answer[answer_at::kBatchTag] == 'R' && answer[answer_at::kBatchTag + 1] == 'D';
}

} // namespace

// The link is tested first, so an unlinked call reports VANTOR_E_NOT_CONNECTED even when its
// arguments are bad too.
int BatchCallRefusal(bool linked, const BatchRegInfo* pInfo, int nCount, int nport)
{
    if (!linked)
        return VANTOR_E_NOT_CONNECTED;
    const bool allowed = pInfo != nullptr && nCount >= 1 && nCount <= kMaxBatchEntries && InTable(nport);
    return allowed ? VANTOR_OK : VANTOR_E_ARGUMENT;
}

std::optional<BatchGroup> BatchGroupOf(int nType)
{
    // Follows the width of the type's row: bits, one register, two registers.
    switch (nType) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 10: return BatchGroup::Bit;
    case 5:
    case 7:
    case 8:
    case 11:
    case 12: return BatchGroup::Word;
    case 9:
    case 13:
    case 14:
    case 15: return BatchGroup::Double;
    default: return std::nullopt;
    }
}

std::optional<BatchCounts> CountBatchEntries(const BatchRegInfo* pInfo, int nCount)
{
    BatchCounts counts;
    for (int i = 0; i < nCount; ++i) {
        const std::optional<BatchGroup> group = BatchGroupOf(pInfo[i].nType);
        if (!group)
            return std::nullopt;
        ++(*group == BatchGroup::Bit ? counts.bits : *group == BatchGroup::Word ? counts.words : counts.doubles);
    }
    return counts;
}

int BatchAnswerLength(const BatchCounts& counts)
{
    // Not a plain rounding up: 7 bits take one byte, but 8 take two, the second holding no value.
    // ParseBatchData finds the words by the same formula.
    const int bitBytes = counts.bits > 0 ? counts.bits / 8 + 1 : 0;
    return answer_at::kBatchValues + bitBytes + 2 * BatchRegisterCount(counts);
}

// A double at address 200, a bit at 10 and a word at 100, listed in that order, give 10, 100, 200,
// 201. Duplicates are kept, since each entry has its own value in the answer.
std::optional<std::vector<std::uint16_t>> BatchAddressList(const BatchRegInfo* pInfo, int nCount)
{
    std::vector<std::uint16_t> bits, words, doubles;
    for (int i = 0; i < nCount; ++i) {
        const std::optional<BatchGroup> group = BatchGroupOf(pInfo[i].nType);
        const std::optional<std::uint16_t> address = BatchAddress(pInfo[i].nType, pInfo[i].nIndex);
        if (!group || !address)
            return std::nullopt;
        if (*group == BatchGroup::Bit) {
            bits.push_back(*address);
        } else if (*group == BatchGroup::Word) {
            words.push_back(*address);
        } else {
            doubles.push_back(*address);
            // The cast wraps the second register of a double at 65535 to 0.
            doubles.push_back(static_cast<std::uint16_t>(*address + 1));
        }
    }
    bits.insert(bits.end(), words.begin(), words.end());
    bits.insert(bits.end(), doubles.begin(), doubles.end());
    return bits;
}

// No length is passed in, so the caller must already hold BatchAnswerLength bytes of answer.
int ParseBatchData(int k, int w, const unsigned char* answer, BatchRegInfo* pInfo, int nCount)
{
    // The cursors below stay inside the answer only for the entries' own counts.
    const std::optional<BatchCounts> counts = CountBatchEntries(pInfo, nCount);
    // Tested before the first store: a refused answer leaves every nValue untouched.
    if (!counts || counts->bits != k || counts->words != w || !HasBatchTag(answer))
        return 0;
    std::size_t bitByte = answer_at::kBatchValues;
    int bitNumber = 0;
    // With k = 3 and w = 1 the bits lie in byte 14, the word at 15 and the doubles from 17.
    std::size_t word = k == 0 ? answer_at::kBatchValues : answer_at::kBatchValues + 1 + static_cast<std::size_t>(k / 8);
    std::size_t pair = word + 2 * static_cast<std::size_t>(w);
    for (int i = 0; i < nCount; ++i) {
        switch (*BatchGroupOf(pInfo[i].nType)) {
        case BatchGroup::Bit:
            if (bitNumber == 8) {
                ++bitByte;
                bitNumber = 0;
            }
            // Lowest bit first: a byte of 0x05 gives 1, 0, 1 to the first three bit entries.
            pInfo[i].nValue = answer[bitByte] >> bitNumber & 1;
            ++bitNumber;
            break;
        case BatchGroup::Word:
            pInfo[i].nValue = Be16(answer + word);
            word += 2;
            break;
        case BatchGroup::Double: {
            const std::uint32_t low = Be16(answer + pair);
            const std::uint32_t high = Be16(answer + pair + 2);
            // The low register comes first: 0x7960 then 0xFFFE make 0xFFFE7960, which is -100000.
            pInfo[i].nValue = static_cast<int>(high << 16 | low);
            pair += 4;
            break;
        }
        }
    }
    return nCount;
}

BatchOutcome BatchAnswerOutcome(unsigned char normalFunction, const unsigned char* answer, BatchRegInfo* pInfo,
                                int nCount)
{
    const std::optional<BatchCounts> counts = CountBatchEntries(pInfo, nCount);
    if (!counts)
        return {0, VANTOR_E_ARGUMENT};
    const unsigned char function = answer[answer_at::kFunction];
    if (function == normalFunction) {
        const int parsed = ParseBatchData(counts->bits, counts->words, answer, pInfo, nCount);
        // Zero means a refused parse only while nCount is at least 1, as BatchCallRefusal demands.
        return {parsed, parsed == 0 ? VANTOR_E_UNEXPECTED_ANSWER : VANTOR_OK};
    }
    if (function == (normalFunction | answer_at::kErrorFlag)) {
        const int code = answer[answer_at::kErrorCode];
        // The device's code goes out twice, bare and merged into the error; a bare code of 1 looks
        // like one parsed entry, so only the second value tells them apart.
        return {code, VANTOR_E_PRIVATE_ERROR | code};
    }
    return {0, VANTOR_E_UNEXPECTED_ANSWER};
}

} // namespace merrow
