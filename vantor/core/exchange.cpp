#include "vantor/core/exchange.h"

#include "vantor/core/answer_verdict.h"
#include "vantor/core/connection.h"
#include "vantor/core/connection_table.h"
#include "vantor/core/exchange_lock.h"
#include "vantor/core/failure.h"
#include "vantor/core/receive_accumulator.h"
#include "vantor/core/wire.h"
#include "vantor/log/log.h"
#include "vantor/log/messages.h"
#include "vantor/platform/socket.h"
#include "vantor/platform/system.h"

namespace vantor::core {

namespace {

// Sends, and on failure closes the row and tries once more on the row as the
// close left it. False when both sends failed.
bool sendWithRetry(int nport, const std::uint8_t* request, std::size_t length)
{
    wire::dropStaleBytes(sock[nport]);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const wire::Send sent = wire::sendWhole(sock[nport], request, length);
        if (sent == wire::Send::Whole)
            return true;
        if (sent == wire::Send::TimedOut)
            platform::recordTimeout();
        // The first failure tells why; the second send only meets the closed row.
        if (attempt == 0)
            recordFailure(withSystemError(VANTOR_E_SEND, platform::lastError()));
        closeRow(nport);
        platform::sleepMs(kSendRetryPauseMs);
    }
    return false;
}

enum class Receive { Done, PeerGone };

Receive receiveAnswer(Row& row, ReceiveAccumulator& answer)
{
    const int expected = answer.expected();
    for (int attempt = 0; attempt < kReceiveAttempts; ++attempt) {
        const int before = answer.count();
        // The answer nearly always comes within the first wait: that read is
        // one system call, as a plain blocking read would be. Should it find
        // nothing, it has waited up to a clock tick more than asked; the
        // further attempts wait precisely.
        const int waitMs = attempt == 0 ? platform::kSocketTimeout : row.receiveWaitMs;
        if (expected > 0 && wire::readMissing(row, answer, waitMs) == wire::Read::PeerGone)
            return Receive::PeerGone;
        if (answer.count() == before) {
            if (expected == 0)
                platform::sleepMs(row.receiveWaitMs);
            platform::sleepMs(kEmptyReadPauseMs);
            continue;
        }
        if (answer.whole())
            return Receive::Done;
        for (int read = 0; read < kCompletionReads && answer.count() < expected; ++read) {
            const wire::Read outcome = wire::readMissing(row, answer, row.receiveWaitMs);
            platform::sleepMs(kCompletionPauseMs);
            if (outcome == wire::Read::PeerGone)
                return Receive::PeerGone;
        }
        if (answer.count() < expected)
            log::write(log::kShortAnswer);
        return Receive::Done;
    }
    return Receive::Done;
}

} // namespace

int DataExchange(int nport, FrameLengths lengths, const std::uint8_t* request, std::uint8_t* receive, int* received)
{
    Row& row = sock[nport];
    ExchangeHold exchange;
    if (!sendWithRetry(nport, request, lengths.send)) {
        log::writeErrorTrace(emSendFail, request, lengths.send, nullptr, 0, 0);
        exchange.release();
        log::write(log::kWriteFail);
        return 0;
    }
    ReceiveAccumulator answer(receive, lengths.read);
    if (receiveAnswer(row, answer) == Receive::PeerGone) {
        // The connection is dead: report it and close the row, so that the
        // next call reconnects instead of reading a dead socket.
        recordFailure(withSystemError(VANTOR_E_CONNECTION_LOST, platform::lastError()));
        log::writeErrorTrace(emRecvFail, request, lengths.send, nullptr, 0, platform::lastError());
        closeRow(nport);
        *received = answer.count();
        exchange.release();
        log::write(log::kWriteFail);
        return 0;
    }
    *received = answer.count();
    const AnswerVerdict verdict = answerVerdict(request, receive, answer.count(), lengths.read);
    row.mayHoldStaleBytes = mayLeaveStaleBytes(verdict, answer.surplus());
    if (ownAnswerFollows(verdict))
        wire::dropArrivingBytes(row);
    exchange.release();
    if (verdict == AnswerVerdict::Accepted) {
        // The waits before a slow answer record the time-out a blocking read
        // reports; the exchange succeeded, and the next close must not log
        // that as its system error.
        platform::setLastError(0);
        return 1;
    }
    recordFailure(failureOf(verdict, receive, answer.count()));
    log::write(log::kWriteFail);
    return 0;
}

} // namespace vantor::core
