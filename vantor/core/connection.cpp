#include "vantor/core/connection.h"

#include "vantor/core/connection_table.h"
#include "vantor/log/log.h"
#include "vantor/log/messages.h"
#include "vantor/platform/socket.h"
#include "vantor/platform/system.h"

namespace vantor::core {

int receiveWaitFor(int nDelay)
{
    int milliseconds = nDelay / 1000;
    return milliseconds < 1 ? 1 : milliseconds;
}

namespace {

// A send time-out of 0 would let a send to a stalled peer block for ever.
int sendTimeoutFor(int nTimeout) { return nTimeout < 1 ? 1 : nTimeout; }

bool configureSocket(int socket, SOCKET_DATA& row, int& receiveWait)
{
    receiveWait = receiveWaitFor(row.nDelay);
    return platform::setSendTimeout(socket, sendTimeoutFor(row.nTimeout)) && platform::setDebugOption(socket) &&
           platform::setReceiveTimeout(socket, receiveWait);
}

} // namespace

int InitSocket(int row)
{
    SOCKET_DATA& entry = sock[row];
    if (entry.hSocket != platform::kNoSocket) {
        platform::closeSocket(entry.hSocket);
        entry.hSocket = platform::kNoSocket;
        platform::sleepMs(1);
    }
    entry.hSocket = platform::createTcpSocket();
    if (entry.hSocket == platform::kNoSocket) {
        std::wstring box = log::kInitSocketFailBox;
        platform::messageBox(box);
        log::write(box);
        return 0;
    }
    if (!configureSocket(entry.hSocket, entry, receiveWaitMs[row])) {
        platform::closeSocket(entry.hSocket);
        entry.hSocket = platform::kNoSocket;
        return 0;
    }
    return 1;
}

int ConnectWithTimeout(int port, std::uint32_t ip, int row)
{
    SOCKET_DATA& entry = sock[row];
    entry.dwIP = ip;
    entry.nPort = port;
    int socket = entry.hSocket;
    bool connected = platform::setNonBlocking(socket, true);
    if (connected) {
        platform::ConnectResult started = platform::startConnect(socket, ip, port);
        connected = started == platform::ConnectResult::Connected ||
                    (started == platform::ConnectResult::InProgress && platform::waitConnected(socket, kConnectWaitMs));
    }
    if (!connected || !platform::setNonBlocking(socket, false)) {
        int error = platform::lastError();
        mbtcpClose(row);
        platform::setLastError(error); // the close must not hide why the connect failed
        return 0;
    }
    bConnected = 1;
    return 1;
}

int ConnectApiExSocket(int row, int port, std::uint32_t ip)
{
    if (!InitSocket(row))
        return -1;
    if (ConnectWithTimeout(port, ip, row))
        return sock[row].hSocket;
    log::writeFormatted(log::kConnectFailed, platform::lastError());
    return -1;
}

} // namespace vantor::core

using namespace vantor;
using namespace vantor::core;

extern "C" {

VANTOR_API int mbtcpConnect(int nport, int port, uint32_t ip)
{
    try {
        if (!started())
            return 0;
        if (nport < 0 || nport >= kConnectLimit) {
            log::write(log::kConnectNumberTooLarge);
            return 0;
        }
        std::lock_guard<std::recursive_mutex> rowLock(csPort[nport]);
        if (sock[nport].hSocket != platform::kNoSocket)
            return 0;
        for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
            if (!InitSocket(nport)) {
                log::write(log::kInitSocketFailed);
                return 0;
            }
            if (ConnectWithTimeout(port, ip, nport))
                return 1;
            log::writeFormatted(log::kConnectFailed, platform::lastError());
            if (attempt < kConnectAttempts)
                platform::sleepMs(kConnectRetryPauseMs);
        }
        return 0;
    } catch (...) {
        return 0;
    }
}

VANTOR_API int mbtcpConnectString(int nport, int port, const char* ip)
{
    return mbtcpConnect(nport, port, platform::parseIPv4(ip));
}

VANTOR_API int mbtcpClose(int nport)
{
    try {
        if (!started() || !isRow(nport))
            return 0;
        std::lock_guard<std::recursive_mutex> rowLock(csPort[nport]);
        int error = platform::lastError();
        log::writeFormatted(log::kClose, error);
        SOCKET_DATA& entry = sock[nport];
        if (entry.hSocket != platform::kNoSocket) {
            platform::closeSocket(entry.hSocket);
            entry.hSocket = platform::kNoSocket;
        }
        bConnected = 0;
        platform::setLastError(error);
        return 1;
    } catch (...) {
        return 0;
    }
}

VANTOR_API int mbtcpSetDelay(int nport, int delay)
{
    if (!started() || !isRow(nport))
        return 0;
    sock[nport].nDelay = delay;
    return 1;
}

VANTOR_API int mbtcpSetTimeout(int nport, int timeout)
{
    if (!started() || !isRow(nport) || !isRow(nport + kWorkerRowOffset))
        return 0;
    sock[nport].nTimeout = timeout;
    sock[nport + kWorkerRowOffset].nTimeout = timeout;
    return 1;
}

} // extern "C"
