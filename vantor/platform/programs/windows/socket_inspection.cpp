#include "vantor/platform/programs/socket_inspection.h"

#include <winsock2.h>

#include <windows.h>

namespace vantor::platform::programs {

namespace {

int timeoutMs(SocketHandle socket, int option)
{
    DWORD value = 0;
    int size = sizeof value;
    if (::getsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, option, reinterpret_cast<char*>(&value), &size) != 0) {
        return -1;
    }
    return static_cast<int>(value);
}

} // namespace

int sendTimeoutMs(SocketHandle socket) { return timeoutMs(socket, SO_SNDTIMEO); }
int receiveTimeoutMs(SocketHandle socket) { return timeoutMs(socket, SO_RCVTIMEO); }

// Winsock keeps the mode to itself: a peeking receive with nothing waiting
// returns WSAEWOULDBLOCK at once on a non-blocking socket and WSAETIMEDOUT
// after the receive time-out on a blocking one.
SocketMode socketMode(SocketHandle socket)
{
    const int wait = receiveTimeoutMs(socket);
    if (wait <= 0) {
        return SocketMode::Unknown; // a blocking socket would wait for ever
    }
    char byte = 0;
    if (::recv(static_cast<SOCKET>(socket), &byte, 1, MSG_PEEK) != SOCKET_ERROR) {
        return SocketMode::Unknown; // data or the peer's close: nothing told
    }
    switch (WSAGetLastError()) {
    case WSAEWOULDBLOCK: return SocketMode::NonBlocking;
    case WSAETIMEDOUT: return SocketMode::Blocking;
    default: return SocketMode::Unknown;
    }
}

} // namespace vantor::platform::programs
