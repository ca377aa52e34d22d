#include "vantor/core/connection_table.h"

#include "vantor/log/log.h"
#include "vantor/log/messages.h"
#include "vantor/platform/socket.h"

namespace vantor::core {

std::array<SOCKET_DATA, kTableRows> sock{};
std::array<int, kTableRows> receiveWaitMs{};
std::array<bool, kTableRows> mayHoldStaleBytes{};
std::atomic<int> bConnected{0};
std::atomic<std::int32_t> nTransID{0};
std::array<std::recursive_mutex, kTableRows> csPort;
std::mutex csExchange;

namespace {
std::atomic<bool> g_started{false};
}

bool started() { return g_started.load(); }

void startUp()
{
    if (!platform::startSockets()) {
        log::write(log::kStartupFailed);
        return;
    }
    for (SOCKET_DATA& row : sock) {
        row.hSocket = platform::kNoSocket;
        row.nTimeout = kDefaultSendTimeoutMs;
    }
    nTransID = 0;
    g_started = true;
}

// The library's load hook.
__attribute__((constructor)) static void onLibraryLoad() { startUp(); }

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
