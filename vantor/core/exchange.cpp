#include "vantor/core/exchange.h"

#include "vantor/core/connection_table.h"
#include "vantor/log/log.h"
#include "vantor/log/messages.h"
#include "vantor/platform/socket.h"
#include "vantor/platform/system.h"

#include <cerrno>

namespace vantor::core {

namespace {

bool sendRequest(int nport, const std::uint8_t* request)
{
    int socket = sock[nport].hSocket;
    if (socket == platform::kNoSocket) {
        platform::setLastError(EBADF);
        return false;
    }
    // Bytes waiting now belong to a transaction that was given up (a late
    // answer, or bytes beyond an answer's length): they must not be taken
    // for the answer to this request. After a clean transaction there are
    // none, and the look costs nothing.
    if (mayHoldStaleBytes[nport]) {
        platform::discardPending(socket);
        mayHoldStaleBytes[nport] = false;
    }
    return platform::sendOnce(socket, request, sock[nport].wSendLeg) >= 0;
}

// Sends, and on failure closes the row and tries once more on the row as the
// close left it. False when both sends failed.
bool sendWithRetry(int nport, const std::uint8_t* request)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (sendRequest(nport, request))
            return true;
        mbtcpClose(nport);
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

enum class Wait { Precise, SocketTimeout };

// A read that the peer's close or a broken connection ended, as opposed to
// one that found nothing within the wait.
Receive readMore(int nport, std::uint8_t* receive, Collected& in, int expected, Wait wait = Wait::Precise)
{
    const int socket = sock[nport].hSocket;
    std::uint8_t* at = receive + in.count;
    const auto missing = static_cast<std::size_t>(expected - in.count);
    long got = wait == Wait::SocketTimeout
        ? platform::receiveOnSocketTimeout(socket, at, missing, in.surplus)
        : platform::receiveWithin(socket, at, missing, receiveWaitMs[nport], in.surplus);
    if (got == platform::kPeerGone)
        return Receive::PeerGone;
    if (got > 0)
        in.count += static_cast<int>(got);
    return Receive::Done;
}

Receive receiveAnswer(int nport, std::uint8_t* receive, Collected& in)
{
    const int expected = sock[nport].wReadLeg;
    for (int attempt = 0; attempt < kReceiveAttempts; ++attempt) {
        int before = in.count;
        // The answer nearly always comes within the first wait: that read is
        // one system call, as a plain blocking read would be. Should it find
        // nothing, it has waited up to a clock tick more than asked; the
        // further attempts wait precisely.
        const Wait wait = attempt == 0 ? Wait::SocketTimeout : Wait::Precise;
        if (expected > 0 && readMore(nport, receive, in, expected, wait) == Receive::PeerGone)
            return Receive::PeerGone;
        if (in.count == before) {
            if (expected == 0)
                platform::sleepMs(receiveWaitMs[nport]);
            platform::sleepMs(kEmptyReadPauseMs);
            continue;
        }
        if (in.count == expected)
            return Receive::Done;
        for (int read = 0; read < kCompletionReads && in.count < expected; ++read) {
            Receive outcome = readMore(nport, receive, in, expected);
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

int DataExchange(int nport, const std::uint8_t* request, std::uint8_t* receive, int* received)
{
    // The row's lock comes first, as everywhere: the close inside a failed
    // exchange takes it again.
    std::lock_guard<std::recursive_mutex> rowLock(csPort[nport]);
    std::unique_lock<std::mutex> exchange(csExchange);
    if (!sendWithRetry(nport, request)) {
        WriteErrorInfo(emSendFail, const_cast<std::uint8_t*>(request), sock[nport].wSendLeg, nullptr, 0, 0);
        exchange.unlock();
        log::write(log::kWriteFail);
        return 0;
    }
    Collected in;
    // Only an accepted answer with nothing behind it leaves the connection
    // clean; anything else may still be followed by bytes of its own.
    mayHoldStaleBytes[nport] = true;
    if (receiveAnswer(nport, receive, in) == Receive::PeerGone) {
        // The connection is dead: report it and close the row, so that the
        // next call reconnects instead of reading a dead socket.
        int error = platform::lastError();
        WriteErrorInfo(emRecvFail, const_cast<std::uint8_t*>(request), sock[nport].wSendLeg, nullptr, 0, error);
        mbtcpClose(nport);
        *received = in.count;
        exchange.unlock();
        log::write(log::kWriteFail);
        return 0;
    }
    *received = in.count;
    const bool whole = in.count > 0 && in.count == sock[nport].wReadLeg;
    const bool accepted = whole && receive[0] == request[0] && receive[1] == request[1];
    mayHoldStaleBytes[nport] = !accepted || in.surplus;
    if (whole && !accepted) {
        // A whole answer of another transaction, one given up earlier: the
        // answer to this request is on its way right behind it, and must not
        // be left for the next call to take for its own.
        platform::discardArriving(sock[nport].hSocket, receiveWaitMs[nport]);
    }
    exchange.unlock();
    if (accepted)
        return 1;
    log::write(log::kWriteFail);
    return 0;
}

} // namespace vantor::core
