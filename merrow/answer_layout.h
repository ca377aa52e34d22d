// Where the fields of an answer frame lie, counted from the first byte of the
// MBAP header, as the standard and private function-code calls hand the
// whole frame over. Every Merrow reader of an answer takes its offsets from
// here, so that the readers cannot disagree about a frame.
#pragma once

namespace merrow::answer_at {

// Every answer: the function byte follows the 7-byte MBAP header. An error
// answer carries the request's function with kErrorFlag added.
constexpr int kFunction = 7;
constexpr unsigned char kErrorFlag = 0x80;

// Answers of the reads (functions 1 and 3): the byte count, then the data.
constexpr int kByteCount = 8;
constexpr int kReadData = 9;

// An error answer's code, of the reads and of the batch lists alike.
// Answers of the batch lists (0x60, 0x61): the letters "RD" at kBatchTag
// and kBatchTag + 1 of a normal one; the values start after four bytes
// Merrow does not read.
constexpr int kErrorCode = 8;
constexpr int kBatchTag = 8;
constexpr int kBatchValues = 14;

} // namespace merrow::answer_at
