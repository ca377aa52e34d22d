/*
 * Lays out private request frames in the caller's buffer. The three builders share one routine for
 * the leading fields, then add their counts and lists, moving a write position from one list to
 * the next. The lengths come from the header's formulas and no buffer size is checked, so the
 * caller must provide the room beforehand.
 */
#include "vantor/core/private_frames.h"

#include "vantor/core/request_frames.h"

namespace vantor::core {

namespace {

// Bytes 0-13 of a frame whose length is known: header, function, tag, B, R.
void putPrivateHead(std::uint8_t* frame, std::size_t length, std::uint16_t transactionId, std::uint8_t function,
                    std::uint16_t tag)
{
    putHeaderStart(frame, transactionId);
    // The length field leaves out the six bytes up to and including itself: 2 bits and 1 register
    // make a 20-byte frame, and the field says 14.
    putWord(frame + 4, static_cast<std::uint16_t>(length - 6));
    frame[6] = kPrivateUnit;
    frame[7] = function;
    putWord(frame + 8, tag);
}

// Returns the position just after the last word, so calls can be nested to put lists back to back;
// a count of 0 writes nothing and returns `at` unchanged.
std::uint8_t* putWords(std::uint8_t* at, const std::uint16_t* words, int count)
{
    for (int k = 0; k < count; ++k, at += 2)
        putWord(at, words[k]);
    return at;
}

} // namespace

std::size_t buildDefineList(std::uint8_t* frame, std::uint16_t transactionId, std::uint16_t tag,
                            const std::uint16_t* bitAddresses, int bitCount, const std::uint16_t* registerAddresses,
                            int registerCount)
{
    const std::size_t length = defineListLength(bitCount, registerCount);
    putPrivateHead(frame, length, transactionId, kDefineList, tag);
    putWord(frame + 10, static_cast<std::uint16_t>(bitCount));
    putWord(frame + 12, static_cast<std::uint16_t>(registerCount));
    // The inner call runs first and gives the outer one its start, so bit addresses precede
    // register addresses.
    putWords(putWords(frame + kPrivateListStart, bitAddresses, bitCount), registerAddresses, registerCount);
    return length;
}

std::size_t buildReadList(std::uint8_t* frame, std::uint16_t transactionId, std::uint16_t tag)
{
    putPrivateHead(frame, kReadListBytes, transactionId, kReadList, tag);
    return kReadListBytes;
}

std::size_t buildWriteList(std::uint8_t* frame, std::uint16_t transactionId, std::uint16_t tag,
                           const std::uint16_t* bitAddresses, const std::uint16_t* bitStates, int bitCount,
                           const std::uint16_t* wordAddresses, const std::uint16_t* wordValues, int wordCount)
{
    const std::size_t length = writeListLength(bitCount, wordCount);
    putPrivateHead(frame, length, transactionId, kWriteList, tag);
    putWord(frame + 10, static_cast<std::uint16_t>(bitCount));
    putWord(frame + 12, static_cast<std::uint16_t>(wordCount));
    // With 10 bits and 2 words, the bit addresses fill bytes 14-33, the word addresses 34-37, the
    // packed states 38-39 and the values 40-43: 44 bytes, as writeListLength gives.
    std::uint8_t* at = putWords(putWords(frame + kPrivateListStart, bitAddresses, bitCount), wordAddresses, wordCount);
    for (int k = 0; k < bitCount; k += 8, ++at) {
        std::uint8_t packed = 0;
        // The first bit of each group goes into the lowest position; the second test stops a short
        // last group, whose unused high bits stay 0.
        for (int bit = 0; bit < 8 && k + bit < bitCount; ++bit)
            packed |= static_cast<std::uint8_t>((bitStates[k + bit] != 0 ? 1u : 0u) << bit);
        *at = packed;
    }
    putWords(at, wordValues, wordCount);
    return length;
}

} // namespace vantor::core
