/*
 * Counts an answer's bytes as they arrive, whether already read into place or copied in from a
 * separate piece, and keeps the count within the expected length.
 */
#include "vantor/core/receive_accumulator.h"

#include "vantor/core/answer_verdict.h"

#include <algorithm>
#include <cstring>

namespace vantor::core {

// A negative length becomes 0, or missing() would convert it to a huge size.
ReceiveAccumulator::ReceiveAccumulator(std::uint8_t* answer, int expected)
        : answer_(answer), expected_(std::max(expected, 0))
{
}

void ReceiveAccumulator::took(std::size_t got)
{
    const std::size_t room = missing();
    if (got > room) {
        surplus_ = true;
        got = room;
    }
    count_ += static_cast<int>(got);
}

void ReceiveAccumulator::feed(const std::uint8_t* piece, std::size_t size)
{
    // Copy before took(), which moves space(). With 2 bytes missing, a piece of 5 has 2 copied and
    // sets the surplus mark.
    const std::size_t part = std::min(size, missing());
    if (part > 0)
        std::memcpy(space(), piece, part);
    took(size);
}

bool ReceiveAccumulator::whole() const { return isComplete(count_, expected_); }

} // namespace vantor::core
