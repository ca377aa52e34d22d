// Vorn batch register lists: the group of each entry, the address list and
// the answer length a list gives, and what an answer means for the entries
// and the call's result. Pure functions.
#pragma once

#include "merrow/merrow.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace merrow {

// Entries per call: 80 32-bit entries send 160 addresses.
constexpr int kMaxBatchEntries = 80;

// Function bytes of the normal answers; an error answer has 0x80 added.
constexpr unsigned char kSetBatchAnswer = 0x60;
constexpr unsigned char kReadBatchAnswer = 0x61;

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

// The result of a call whose answer of BatchAnswerLength bytes was accepted:
// the parsed count when its function byte is normalFunction, the error code
// at byte 8 when it is normalFunction + 0x80 (entries unchanged), else 0.
int BatchAnswerResult(unsigned char normalFunction, const unsigned char* answer, BatchRegInfo* pInfo, int nCount);

} // namespace merrow
