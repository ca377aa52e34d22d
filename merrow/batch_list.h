// Vorn batch register lists: whether a call may go on, the group of each
// entry, the address list and the answer length a list gives, and what an
// answer means for the entries, the call's result and its reason. Pure
// functions.
#pragma once

#include "merrow/merrow.h"
#include "vantor/vantor.h" // the reasons, VANTOR_E_...

#include <cstdint>
#include <optional>
#include <vector>

namespace merrow {

// Entries per call: 80 32-bit entries send 160 addresses.
constexpr int kMaxBatchEntries = 80;

// Function bytes of the normal answers; an error answer has 0x80 added.
constexpr unsigned char kSetBatchAnswer = 0x60;
constexpr unsigned char kReadBatchAnswer = 0x61;

// VANTOR_OK when a batch call with these arguments may go on, else the reason
// it is refused for: VANTOR_E_NOT_CONNECTED while the link flag is clear,
// whatever the arguments, else VANTOR_E_ARGUMENT for a null list, a count
// outside 1 to kMaxBatchEntries or a connection outside the table.
int BatchCallRefusal(bool linked, const BatchRegInfo* pInfo, int nCount, int nport);

// Bit types send one coil address, word types one register address, double
// types two (a and a + 1).
enum class BatchGroup { Bit, Word, Double };

// The group of batch type nType, or empty for a type without a row in the
// Vorn element table (outside 0 to 15).
std::optional<BatchGroup> BatchGroupOf(int nType);

struct BatchCounts {
    int bits = 0;    // k
    int words = 0;   // w
    int doubles = 0; // d
};

// k, w and d of the entries, or empty when an entry's type has no row.
std::optional<BatchCounts> CountBatchEntries(const BatchRegInfo* pInfo, int nCount);

// Register addresses sent: w + 2d.
constexpr int BatchRegisterCount(const BatchCounts& counts) { return counts.words + 2 * counts.doubles; }

// The answer's length: 14 bytes, then k / 8 + 1 bytes of bits when there are
// bits (not the rounded-up count: 8 bits take 2 bytes), then 2 bytes per
// register.
int BatchAnswerLength(const BatchCounts& counts);

// The addresses in the order sent: the bit entries', then the word entries',
// then the pairs of the double entries, each group in entry order. Empty when
// an entry's type has no row.
std::optional<std::vector<std::uint16_t>> BatchAddressList(const BatchRegInfo* pInfo, int nCount);

// Spreads a normal answer over the entries, whose bits are k and words w,
// and gives nCount; 0, with no entry changed, when the answer lacks the
// letters "RD" at bytes 8 and 9, or k and w are not the entries' own. The
// answer holds BatchAnswerLength bytes of the entries' counts.
int ParseBatchData(int k, int w, const unsigned char* answer, BatchRegInfo* pInfo, int nCount);

// What a batch call gives back: its result, and the reason it leaves for
// mbtcpLastError (VANTOR_OK: none).
struct BatchOutcome {
    int result = 0;
    int reason = VANTOR_OK;
};

// The outcome of a call whose answer of BatchAnswerLength bytes was accepted.
// Function byte normalFunction: the parsed count, or 0 and
// VANTOR_E_UNEXPECTED_ANSWER when the answer lacks the "RD" letters.
// normalFunction + 0x80: the error code at byte 8 as the result, and
// VANTOR_E_PRIVATE_ERROR with that code as the reason, entries unchanged (a
// caller cannot tell the code from a count). Any other: 0 and
// VANTOR_E_UNEXPECTED_ANSWER. An entry without a row: 0 and VANTOR_E_ARGUMENT.
BatchOutcome BatchAnswerOutcome(unsigned char normalFunction, const unsigned char* answer, BatchRegInfo* pInfo,
                                int nCount);

// The result alone of BatchAnswerOutcome.
inline int BatchAnswerResult(unsigned char normalFunction, const unsigned char* answer, BatchRegInfo* pInfo, int nCount)
{
    return BatchAnswerOutcome(normalFunction, answer, pInfo, nCount).result;
}

} // namespace merrow
