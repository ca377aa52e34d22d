#include "vantor/platform/programs/tcp_client.h"

#include "vantor/platform/programs/windows/winsock_start.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

namespace vantor::platform::programs {

namespace {

SOCKET handleOf(SocketHandle socket) { return static_cast<SOCKET>(socket); }

sockaddr_in loopbackPort(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Non-blocking and not inherited, as the POSIX side makes its sockets.
Socket newSocket()
{
    startWinsock();
    const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) {
        return Socket();
    }
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    Socket owned(static_cast<SocketHandle>(socket));
    setNonBlocking(owned.get(), true);
    return owned;
}

} // namespace

std::uint32_t loopbackAddress() { return htonl(INADDR_LOOPBACK); }

// A refused connect shows in the exception set, with its error in SO_ERROR.
Socket connectLoopback(std::uint16_t port, int timeoutMs, int& error)
{
    Socket socket = newSocket();
    if (!socket.valid()) {
        error = WSAGetLastError();
        return socket;
    }
    const sockaddr_in address = loopbackPort(port);
    error = 0;
    if (::connect(handleOf(socket.get()), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) {
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(handleOf(socket.get()), &writable);
            FD_SET(handleOf(socket.get()), &failed);
            timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
            int length = sizeof error;
            if (::select(0, nullptr, &writable, &failed, &wait) <= 0) {
                error = WSAETIMEDOUT;
            } else if (::getsockopt(handleOf(socket.get()), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error),
                                    &length) != 0) {
                error = WSAGetLastError();
            } else if (error == 0 && FD_ISSET(handleOf(socket.get()), &failed)) {
                error = WSAECONNREFUSED;
            }
        }
    }
    if (error != 0) {
        socket.reset();
    }
    return socket;
}

Socket beginConnectLoopback(std::uint16_t port)
{
    Socket socket = newSocket();
    if (socket.valid()) {
        const sockaddr_in address = loopbackPort(port);
        ::connect(handleOf(socket.get()), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    return socket;
}

Socket listenOnLoopback(int backlog, std::uint16_t& port)
{
    Socket socket = newSocket();
    if (!socket.valid()) {
        return socket;
    }
    sockaddr_in address = loopbackPort(0);
    int size = sizeof address;
    if (::bind(handleOf(socket.get()), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(handleOf(socket.get()), backlog) != 0 ||
        ::getsockname(handleOf(socket.get()), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        socket.reset();
        return socket;
    }
    port = ntohs(address.sin_port);
    return socket;
}

bool shutdownSending(SocketHandle socket) { return ::shutdown(handleOf(socket), SD_SEND) == 0; }

} // namespace vantor::platform::programs
