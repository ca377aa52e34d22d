#include "merrow/read_answer.h"

#include <cstdint>

namespace merrow {

namespace {

constexpr int kFunctionOffset = 7;
constexpr int kByteCountOffset = 8;
constexpr int kDataOffset = 9;

// Data bytes that n items take in the answer; 0 when there is nothing to carry.
std::int64_t DataBytes(int n, int function)
{
    if (n < 1)
        return 0;
    if (function == 1)
        return (std::int64_t{n} + 7) / 8;
    if (function == 3)
        return 2 * std::int64_t{n};
    return 0;
}

} // namespace

bool ReadAnswerComplete(int n, int requestedFunction, const unsigned char* response, int received)
{
    const std::int64_t needed = DataBytes(n, requestedFunction);
    if (response == nullptr || needed == 0 || received <= kByteCountOffset)
        return false;
    return response[kFunctionOffset] == requestedFunction
        && response[kByteCountOffset] >= needed
        && received - kDataOffset >= needed;
}

} // namespace merrow
