#include "vantor/core/unnumbered_answers.h"

namespace vantor::core {

namespace {

// The MBAP header and the function byte: the least a frame has.
constexpr int kShortestFrame = 8;
// The length field counts from the unit id, the seventh byte.
constexpr int kBytesBeforeLengthCount = 6;

bool isOneWholeUnnumberedFrame(const std::uint8_t* answer, int received)
{
    if (received < kShortestFrame || answer[0] != 0 || answer[1] != 0)
        return false;
    const int length = answer[4] << 8 | answer[5];
    return kBytesBeforeLengthCount + length == received;
}

} // namespace

bool batchAnswerMayStillCome(bool accepted, const std::uint8_t* answer, int received)
{
    return !accepted && !isOneWholeUnnumberedFrame(answer, received);
}

} // namespace vantor::core
