#include "vantor/core/connection_table.h"

#include "vantor/core/exchange_lock.h"
#include "vantor/core/never_destroyed.h"
#include "vantor/log/log.h"
#include "vantor/log/messages.h"
#include "vantor/platform/socket.h"

namespace vantor::core {

// Every object here has a trivial destructor or is never destroyed: the
// unload hook, which stops the workers, runs after static destructors at
// process exit, and the workers use the table until they have stopped.
std::array<Row, kTableRows> sock{};
std::atomic<int> bConnected{0};
std::atomic<std::int32_t> nTransID{0};

namespace {
std::atomic<bool> g_started{false};
NeverDestroyed<FairLock> g_exchangeLock;
} // namespace

FairLock& csExchange = g_exchangeLock.get();

void Row::setSocket(int handle)
{
    hSocket = handle;
    open = handle != platform::kNoSocket;
}

Row::Opened Row::openSocket()
{
    std::lock_guard<std::mutex> guard(csHandle);
    // Tested in the same hold that creates the socket: a retire comes either before, and stops the
    // creation, or after, and finds the new handle to shut down.
    if (retired)
        return Opened::Retired;
    setSocket(platform::createTcpSocket());
    return open ? Opened::Yes : Opened::Failed;
}

void Row::closeSocket()
{
    std::lock_guard<std::mutex> guard(csHandle);
    platform::closeSocket(hSocket);
    setSocket(platform::kNoSocket);
}

void Row::retire()
{
    std::lock_guard<std::mutex> guard(csHandle);
    retired = true;
    // Only shuts down; the handle stays in the row until closeSocket releases it.
    platform::shutdownSocket(hSocket);
}

bool Row::isRetired()
{
    std::lock_guard<std::mutex> guard(csHandle);
    return retired;
}

void Row::reinstate()
{
    std::lock_guard<std::mutex> guard(csHandle);
    retired = false;
}

bool started() { return g_started.load(); }

void startUp()
{
    log::startUp();
    if (!platform::startSockets()) {
        log::write(log::kStartupFailed);
        return;
    }
    for (Row& row : sock) {
        row.setSocket(platform::kNoSocket);
        row.nTimeout = kDefaultSendTimeoutMs;
    }
    nTransID = 0;
    chooseExchangeLockAtLoad();
    g_started = true;
}

} // namespace vantor::core

VANTOR_API SOCKET_DATA& SOCKET_DATA::operator=(const SOCKET_DATA& other)
{
    hSocket = other.hSocket;
    nPort = other.nPort;
    dwIP = other.dwIP;
    nDelay = other.nDelay;
    nTimeout = other.nTimeout;
    wSendLeg = other.wSendLeg;
    wReadLeg = other.wReadLeg;
    return *this;
}

VANTOR_API tcp_keepalive& tcp_keepalive::operator=(const tcp_keepalive& other)
{
    onoff = other.onoff;
    keepalivetime = other.keepalivetime;
    keepaliveinterval = other.keepaliveinterval;
    return *this;
}
