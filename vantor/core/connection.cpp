#include "vantor/core/connection.h"

#include "vantor/core/argument_refusals.h"
#include "vantor/core/connection_table.h"
#include "vantor/core/failure.h"
#include "vantor/log/log.h"
#include "vantor/log/messages.h"
#include "vantor/platform/socket.h"
#include "vantor/platform/system.h"

namespace vantor::core {

// The delay is in thousandths of a millisecond and is rounded down: 2500 gives 2 ms. Anything
// below 1000, negative values included, gives 1, because a socket timeout of 0 commonly means
// waiting without limit.
int receiveWaitFor(int nDelay)
{
    int milliseconds = nDelay / 1000;
    return milliseconds < 1 ? 1 : milliseconds;
}

// Unlike the delay, the timeout is already in milliseconds; only its lower bound is enforced.
int sendTimeoutFor(int nTimeout) { return nTimeout < 1 ? 1 : nTimeout; }

namespace {

bool configureSocket(Row& row)
{
    row.receiveWaitMs = receiveWaitFor(row.nDelay);
    // Stops at the first option that fails; InitSocket then closes the socket, so a
    // half-configured one is not used.
    return platform::setSendTimeout(row.hSocket, sendTimeoutFor(row.nTimeout)) &&
           platform::setDebugOption(row.hSocket) && platform::setReceiveTimeout(row.hSocket, row.receiveWaitMs);
}

} // namespace

int InitSocket(int row)
{
    Row& entry = sock[row];
    // An open socket is closed before its handle is replaced, or it would be lost while still
    // open.
    if (entry.hSocket != platform::kNoSocket) {
        entry.closeSocket();
        platform::sleepMs(1);
    }
    const Row::Opened opened = entry.openSocket();
    // The row's worker is being stopped: it gets no new connection to wait on.
    if (opened == Row::Opened::Retired)
        return 0;
    // Counts a failed open too, but not one refused because the row is retired.
    ++entry.connection;
    if (opened == Row::Opened::Failed) {
        std::wstring box = log::kInitSocketFailBox;
        platform::messageBox(box);
        log::write(box);
        return 0;
    }
    if (!configureSocket(entry)) {
        entry.closeSocket();
        return 0;
    }
    // A new connection carries nothing of the old one.
    entry.mayHoldStaleBytes = false;
    entry.batchAnswerMayCome = false;
    return 1;
}

int ConnectWithTimeout(int port, std::uint32_t ip, int row)
{
    Row& entry = sock[row];
    entry.dwIP = ip;
    entry.nPort = port;
    const int socket = entry.hSocket;
    bool connected = platform::setNonBlocking(socket, true);
    if (connected) {
        platform::ConnectResult started = platform::startConnect(socket, ip, port);
        connected = started == platform::ConnectResult::Connected ||
                    (started == platform::ConnectResult::InProgress && platform::waitConnected(socket, kConnectWaitMs));
    }
    if (!connected || !platform::setNonBlocking(socket, false)) {
        closeRow(row);
        return 0;
    }
    // The connect's start reports "in progress" as its system error; once
    // connected that is no error, and the next close must not log it as one.
    platform::setLastError(0);
    bConnected = 1;
    return 1;
}

bool connectNumberAllowed(int nport)
{
    const std::string why = notConnectable(nport);
    if (why.empty())
        return true;
    refuseArgument(why);
    log::write(log::kConnectNumberTooLarge);
    return false;
}

// Refuses an open row instead of reconnecting it. The caller's lock is held through all attempts
// and pauses, so other calls that need it wait that long.
int connectRow(int row, int port, std::uint32_t ip)
{
    if (sock[row].hSocket != platform::kNoSocket) {
        recordFailure(VANTOR_E_ALREADY_OPEN);
        return 0;
    }
    for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
        // A socket that cannot be opened or configured ends the call at once; only a failed
        // connect is tried again, on a new socket each time.
        if (!InitSocket(row)) {
            recordFailure(connectFailure(platform::lastError()));
            log::write(log::kInitSocketFailed);
            return 0;
        }
        if (ConnectWithTimeout(port, ip, row))
            return 1;
        recordFailure(connectFailure(platform::lastError()));
        log::writeFormatted(log::kConnectFailed, platform::lastError());
        // No pause after the last attempt, as nothing follows it.
        if (attempt < kConnectAttempts)
            platform::sleepMs(kConnectRetryPauseMs);
    }
    return 0;
}

void closeRow(int row)
{
    Row& entry = sock[row];
    // The exchange that failed because its worker is being stopped says
    // nothing of the connection: its close is the stop's, and the image
    // stays readable until the library goes.
    const bool stopping = entry.isRetired();
    if (!stopping)
        log::writeFormatted(log::kClose, platform::lastError());
    if (entry.hSocket != platform::kNoSocket)
        entry.closeSocket();
    if (!stopping)
        bConnected = 0;
}

// For callers that do not hold csPort; the mutex is not recursive, so a caller that holds it must
// use closeRow.
void lockAndCloseRow(int row)
{
    std::lock_guard<std::mutex> rowLock(sock[row].csPort);
    closeRow(row);
}

// Does not take csPort here, unlike closeRetiredRow, which waits until the lock's holder has
// finished with the row.
void retireRow(int row) { sock[row].retire(); }

void closeRetiredRow(int row)
{
    Row& entry = sock[row];
    std::lock_guard<std::mutex> rowLock(entry.csPort);
    if (entry.hSocket != platform::kNoSocket)
        entry.closeSocket();
    // Reinstated only after the close and still under the lock, so the row can be opened again
    // with no old socket left in it.
    entry.reinstate();
}

int ConnectApiExSocket(int row, int port, std::uint32_t ip)
{
    std::lock_guard<std::mutex> rowLock(sock[row].csPort);
    return connectApiExRow(row, port, ip);
}

// Makes a single attempt and, unlike connectRow, replaces a connection that is already open, since
// InitSocket closes it. Returns the socket's handle, or -1 on failure.
int connectApiExRow(int row, int port, std::uint32_t ip)
{
    if (!InitSocket(row)) {
        recordFailure(connectFailure(platform::lastError()));
        return -1;
    }
    if (ConnectWithTimeout(port, ip, row))
        return sock[row].hSocket;
    recordFailure(connectFailure(platform::lastError()));
    log::writeFormatted(log::kConnectFailed, platform::lastError());
    return -1;
}

} // namespace vantor::core

using namespace vantor;
using namespace vantor::core;

namespace {

// mbtcpConnect and mbtcpConnectString: checks the number and the port, then
// connects under the row's lock.
int connectCall(int nport, int port, std::uint32_t ip)
{
    // Exceptions must not cross the C interface, so they become the failure result 0.
    try {
        if (!started())
            return 0;
        if (!connectNumberAllowed(nport))
            return 0;
        // A port outside the protocol's range would wrap onto another one.
        if (const std::string why = outsidePorts(port); !why.empty())
            return refuseArgument(why);
        std::lock_guard<std::mutex> rowLock(sock[nport].csPort);
        return connectRow(nport, port, ip);
    } catch (...) {
        return 0;
    }
}

} // namespace

extern "C" {

VANTOR_API int mbtcpConnect(int nport, int port, uint32_t ip) { return connectCall(nport, port, ip); }

VANTOR_API int mbtcpConnectString(int nport, int port, const char* ip)
{
    return connectCall(nport, port, platform::parseIPv4(ip));
}

// Closing a row that has no open socket also succeeds.
VANTOR_API int mbtcpClose(int nport)
{
    try {
        if (const std::string why = rowRefusal(nport); !why.empty())
            return refuseArgument(why);
        lockAndCloseRow(nport);
        return 1;
    } catch (...) {
        return 0;
    }
}

VANTOR_API int mbtcpSetDelay(int nport, int delay)
{
    try {
        if (const std::string why = rowRefusal(nport); !why.empty())
            return refuseArgument(why);
        std::lock_guard<std::mutex> rowLock(sock[nport].csPort);
        // Any value is stored as given; receiveWaitFor turns it into a usable wait when a socket
        // is configured.
        sock[nport].nDelay = delay;
        return 1;
    } catch (...) {
        return 0;
    }
}

VANTOR_API int mbtcpSetTimeout(int nport, int timeout)
{
    try {
        // The loop below also writes the worker's row, so the number must have one inside the
        // table.
        if (const std::string why = workerRowRefusal(nport); !why.empty())
            return refuseArgument(why);
        // One row at a time: the rows' locks are never held together.
        for (int row : {nport, nport + kWorkerRowOffset}) {
            // Released at the end of each pass, so another thread may briefly see the new timeout
            // on the first row only.
            std::lock_guard<std::mutex> rowLock(sock[row].csPort);
            sock[row].nTimeout = timeout;
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

} // extern "C"
