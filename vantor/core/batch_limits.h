// What the batch and motion calls can frame in their 512-byte request
// buffers, and which answer lengths a list read may expect. Pure.
#pragma once

#include "vantor/core/private_frames.h"

#include <cstddef>
#include <cstdint>

namespace vantor::core {

// The batch and motion calls build their requests in buffers of this size.
constexpr std::size_t kBatchRequestBytes = 512;

// A list definition carries at most this many addresses, bits and registers
// together: 14 + 2 x 249 = 512 bytes.
constexpr int kMaxBatchAddresses = static_cast<int>((kBatchRequestBytes - kPrivateListStart) / 2);

// A motion command carries one bit and two words per value: 17 + 8 x 61 = 505
// bytes; 62 values would need 513.
constexpr std::size_t kMotionFixedBytes = writeListLength(1, 0);
constexpr std::size_t kMotionBytesPerValue = writeListLength(1, 2) - kMotionFixedBytes;
constexpr int kMaxMotionValues = static_cast<int>((kBatchRequestBytes - kMotionFixedBytes) / kMotionBytesPerValue);

// The answer to a motion command: header, function, tag and one status byte.
constexpr std::uint16_t kMotionAnswerBytes = 11;

// The shortest answer to a list read carries the 14 bytes before the values
// (a shorter expectation would take the 9-byte error answer for a success);
// the longest answers the longest list a definition can carry: 249
// registers, 512 bytes (bits take fewer bytes than registers).
constexpr int kMinListAnswer = static_cast<int>(kPrivateListStart);
constexpr int kMaxListAnswer = listAnswerLength(0, kMaxBatchAddresses);

constexpr bool batchListFits(int bitCount, int registerCount)
{
    return bitCount >= 0 && registerCount >= 0 && bitCount <= kMaxBatchAddresses &&
           registerCount <= kMaxBatchAddresses - bitCount;
}

constexpr bool motionCountFits(int count) { return count >= 0 && count <= kMaxMotionValues; }

// Whether a list read may expect an answer of `length` bytes. Any int is
// safe to ask about.
constexpr bool listAnswerLengthFits(int length) { return length >= kMinListAnswer && length <= kMaxListAnswer; }

} // namespace vantor::core
