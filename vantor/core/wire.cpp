/*
 * Moves bytes between a row's socket and the exchange's buffers: leftovers are cleared out, the
 * request is pushed out in full, and the answer is collected piece by piece. Results come back as
 * small enums, and retrying is left to the caller.
 */
#include "vantor/core/wire.h"

#include "vantor/core/connection.h"
#include "vantor/platform/socket.h"

#include <chrono>

namespace vantor::core::wire {

void dropStaleBytes(Row& row)
{
    if (row.mayHoldStaleBytes)
        platform::discardPending(row.hSocket, kMaxStaleBytes);
    row.mayHoldStaleBytes = false;
}

void dropArrivingBytes(const Row& row)
{
    if (platform::waitReadable(row.hSocket, row.receiveWaitMs))
        platform::discardPending(row.hSocket, kMaxStaleBytes);
}

Send sendWhole(const Row& row, const std::uint8_t* request, std::size_t length)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(sendTimeoutFor(row.nTimeout));
    std::size_t sent = 0;
    while (sent < length) {
        // Resumes behind the bytes already accepted; a send that takes 0 bytes is simply tried
        // again until the deadline.
        const long n = platform::sendOnce(row.hSocket, request + sent, length - sent);
        if (n < 0)
            return Send::Failed;
        sent += static_cast<std::size_t>(n);
        // Checked after the send, so even an expired deadline allows one attempt, and a request
        // just completed is not reported as timed out.
        if (sent < length && Clock::now() >= deadline)
            return Send::TimedOut;
    }
    return Send::Whole;
}

Read readMissing(const Row& row, ReceiveAccumulator& answer, int waitMs)
{
    std::uint8_t probe = 0;
    const long got = platform::receive(row.hSocket, {answer.space(), answer.missing()}, {&probe, 1}, waitMs);
    if (got == platform::kPeerGone)
        return Read::PeerGone;
    if (got <= 0)
        return Read::Nothing;
    // `got` can be one more than was missing when the probe was filled; took() trims it and marks
    // the surplus.
    answer.took(static_cast<std::size_t>(got));
    return Read::Took;
}

} // namespace vantor::core::wire
