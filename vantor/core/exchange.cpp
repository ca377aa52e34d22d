#include "vantor/core/exchange.h"

#include "vantor/core/answer_verdict.h"
#include "vantor/core/connection.h"
#include "vantor/core/connection_table.h"
#include "vantor/core/failure.h"
#include "vantor/log/log.h"
#include "vantor/log/messages.h"
#include "vantor/platform/socket.h"
#include "vantor/platform/system.h"

#include <chrono>
#include <mutex>

namespace vantor::core {

namespace {

using Clock = std::chrono::steady_clock;

// Sends the whole request: a send that the system cuts short is continued
// with the rest, within the row's send time-out. Only a whole request counts
// as sent; a part would put the connection out of step for every later call.
bool sendWhole(Row& row, const std::uint8_t* request, std::size_t length)
{
    // Bytes waiting now belong to a transaction that was given up (a late
    // answer, or bytes beyond an answer's length): they must not be taken
    // for the answer to this request. After a clean transaction there are
    // none, and no look is made.
    if (row.mayHoldStaleBytes) {
        platform::discardPending(row.hSocket, kMaxStaleBytes);
        row.mayHoldStaleBytes = false;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(sendTimeoutFor(row.nTimeout));
    std::size_t sent = 0;
    do {
        const long n = platform::sendOnce(row.hSocket, request + sent, length - sent);
        if (n < 0)
            return false;
        sent += static_cast<std::size_t>(n);
        if (sent < length && Clock::now() >= deadline) {
            platform::recordTimeout();
            return false;
        }
    } while (sent < length);
    return true;
}

// Sends, and on failure closes the row and tries once more on the row as the
// close left it. False when both sends failed.
bool sendWithRetry(int nport, const std::uint8_t* request, std::size_t length)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (sendWhole(sock[nport], request, length))
            return true;
        // The first failure tells why; the second send only meets the closed row.
        if (attempt == 0)
            recordFailure(withSystemError(VANTOR_E_SEND, platform::lastError()));
        closeRow(nport);
        platform::sleepMs(kSendRetryPauseMs);
    }
    return false;
}

enum class Receive { Done, PeerGone };

// What the receive phase has collected so far.
struct Collected {
    int count = 0;
    bool surplus = false; // bytes beyond the expected length were waiting
};

// One read for the missing bytes, plus one byte into a probe of its own, so
// that bytes beyond the answer are seen at no extra cost (the probe byte is
// dropped with them before the next request).
Receive readMore(Row& row, std::uint8_t* receive, Collected& in, int expected, int waitMs)
{
    const auto missing = static_cast<std::size_t>(expected - in.count);
    std::uint8_t probe = 0;
    long got = platform::receive(row.hSocket, {receive + in.count, missing}, {&probe, 1}, waitMs);
    if (got == platform::kPeerGone)
        return Receive::PeerGone;
    if (got > static_cast<long>(missing)) {
        in.surplus = true;
        got = static_cast<long>(missing);
    }
    if (got > 0)
        in.count += static_cast<int>(got);
    return Receive::Done;
}

Receive receiveAnswer(Row& row, std::uint8_t* receive, Collected& in, int expected)
{
    for (int attempt = 0; attempt < kReceiveAttempts; ++attempt) {
        const int before = in.count;
        // The answer nearly always comes within the first wait: that read is
        // one system call, as a plain blocking read would be. Should it find
        // nothing, it has waited up to a clock tick more than asked; the
        // further attempts wait precisely.
        const int waitMs = attempt == 0 ? platform::kSocketTimeout : row.receiveWaitMs;
        if (expected > 0 && readMore(row, receive, in, expected, waitMs) == Receive::PeerGone)
            return Receive::PeerGone;
        if (in.count == before) {
            if (expected == 0)
                platform::sleepMs(row.receiveWaitMs);
            platform::sleepMs(kEmptyReadPauseMs);
            continue;
        }
        if (isComplete(in.count, expected))
            return Receive::Done;
        for (int read = 0; read < kCompletionReads && in.count < expected; ++read) {
            const Receive outcome = readMore(row, receive, in, expected, row.receiveWaitMs);
            platform::sleepMs(kCompletionPauseMs);
            if (outcome == Receive::PeerGone)
                return Receive::PeerGone;
        }
        if (in.count < expected)
            log::write(log::kShortAnswer);
        return Receive::Done;
    }
    return Receive::Done;
}

} // namespace

int DataExchange(int nport, FrameLengths lengths, const std::uint8_t* request, std::uint8_t* receive, int* received)
{
    Row& row = sock[nport];
    std::unique_lock<FairLock> exchange(csExchange);
    if (!sendWithRetry(nport, request, lengths.send)) {
        log::writeErrorTrace(emSendFail, request, lengths.send, nullptr, 0, 0);
        exchange.unlock();
        log::write(log::kWriteFail);
        return 0;
    }
    Collected in;
    if (receiveAnswer(row, receive, in, lengths.read) == Receive::PeerGone) {
        // The connection is dead: report it and close the row, so that the
        // next call reconnects instead of reading a dead socket.
        recordFailure(withSystemError(VANTOR_E_CONNECTION_LOST, platform::lastError()));
        log::writeErrorTrace(emRecvFail, request, lengths.send, nullptr, 0, platform::lastError());
        closeRow(nport);
        *received = in.count;
        exchange.unlock();
        log::write(log::kWriteFail);
        return 0;
    }
    *received = in.count;
    const AnswerVerdict verdict = answerVerdict(request, receive, in.count, lengths.read);
    row.mayHoldStaleBytes = mayLeaveStaleBytes(verdict, in.surplus);
    if (ownAnswerFollows(verdict) && platform::waitReadable(row.hSocket, row.receiveWaitMs))
        platform::discardPending(row.hSocket, kMaxStaleBytes);
    exchange.unlock();
    if (verdict == AnswerVerdict::Accepted)
        return 1;
    recordFailure(failureOf(verdict, receive, in.count));
    log::write(log::kWriteFail);
    return 0;
}

} // namespace vantor::core
