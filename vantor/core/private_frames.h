// Pure builders of the private request frames (unit id 1): the list
// definition 0x60, the list read 0x61 and the bits-and-words write 0x62.
// The batch calls, the motion command and the background worker fill them
// with their own tags. Bytes out, no I/O, no table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor::core {

constexpr std::uint8_t kPrivateUnit = 1;
constexpr std::uint8_t kDefineList = 0x60;
constexpr std::uint8_t kReadList = 0x61;
constexpr std::uint8_t kWriteList = 0x62;

// The two bytes after the function code.
constexpr std::uint16_t kBatchTag = 0x5244;  // "RD": the batch calls
constexpr std::uint16_t kWorkerTag = 0x0064; // every request of a background worker
constexpr std::uint16_t kMotionTag = 0xFFFF; // the motion command

// Bytes before the address lists: header, function, tag, B, R.
constexpr std::size_t kPrivateListStart = 14;
constexpr std::size_t kReadListBytes = 10;

// 0x60 with B bit addresses and R register addresses: 14 + 2 (B + R) bytes.
constexpr std::size_t defineListLength(int bitCount, int registerCount)
{
    return kPrivateListStart + 2 * static_cast<std::size_t>(bitCount + registerCount);
}
// The answer to a 0x60 (and to the 0x61 that repeats it): the header, the
// function, tag, B and R, then B / 8 + 1 bytes of bits when there are bits
// (not the rounded-up count), then the R registers.
constexpr int listAnswerLength(int bitCount, int registerCount)
{
    return bitCount <= 0 ? 2 * registerCount + 14 : bitCount / 8 + 2 * registerCount + 15;
}
// 0x62 with B bits and R words: the addresses of both, (B + 7) / 8 bytes of
// bit states, then the R word values.
constexpr std::size_t writeListLength(int bitCount, int wordCount)
{
    return kPrivateListStart + 2 * static_cast<std::size_t>(bitCount) + 4 * static_cast<std::size_t>(wordCount) +
           static_cast<std::size_t>(bitCount + 7) / 8;
}

// Each writes the whole frame from byte 0 (the counts must be what the
// caller's buffer holds: see the lengths above) and returns its length.
std::size_t buildDefineList(std::uint8_t* frame, std::uint16_t transactionId, std::uint16_t tag,
                            const std::uint16_t* bitAddresses, int bitCount, const std::uint16_t* registerAddresses,
                            int registerCount);
std::size_t buildReadList(std::uint8_t* frame, std::uint16_t transactionId, std::uint16_t tag);
// bitStates: one entry per bit, nonzero for on.
std::size_t buildWriteList(std::uint8_t* frame, std::uint16_t transactionId, std::uint16_t tag,
                           const std::uint16_t* bitAddresses, const std::uint16_t* bitStates, int bitCount,
                           const std::uint16_t* wordAddresses, const std::uint16_t* wordValues, int wordCount);

} // namespace vantor::core
