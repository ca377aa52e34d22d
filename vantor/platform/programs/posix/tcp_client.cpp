#include "vantor/platform/programs/tcp_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantor::platform::programs {

namespace {

int descriptor(SocketHandle socket) { return static_cast<int>(socket); }

sockaddr_in loopbackPort(std::uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

Socket newSocket() { return Socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)); }

} // namespace

std::uint32_t loopbackAddress() { return htonl(INADDR_LOOPBACK); }

Socket connectLoopback(std::uint16_t port, int timeoutMs, int& error)
{
    Socket socket = newSocket();
    if (socket.get() < 0) {
        error = errno;
        socket.release();
        return socket;
    }
    const sockaddr_in address = loopbackPort(port);
    error = 0;
    if (::connect(descriptor(socket.get()), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd wait{descriptor(socket.get()), POLLOUT, 0};
            socklen_t length = sizeof error;
            if (::poll(&wait, 1, timeoutMs) != 1) {
                error = ETIMEDOUT;
            } else if (::getsockopt(descriptor(socket.get()), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                error = errno;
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
    if (socket.get() < 0) {
        socket.release();
        return socket;
    }
    const sockaddr_in address = loopbackPort(port);
    ::connect(descriptor(socket.get()), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    return socket;
}

Socket listenOnLoopback(int backlog, std::uint16_t& port)
{
    Socket socket = newSocket();
    if (socket.get() < 0) {
        socket.release();
        return socket;
    }
    const int on = 1;
    ::setsockopt(descriptor(socket.get()), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = loopbackPort(0);
    socklen_t size = sizeof address;
    if (::bind(descriptor(socket.get()), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(descriptor(socket.get()), backlog) != 0 ||
        ::getsockname(descriptor(socket.get()), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        socket.reset();
        return socket;
    }
    port = ntohs(address.sin_port);
    return socket;
}

bool shutdownSending(SocketHandle socket) { return ::shutdown(descriptor(socket), SHUT_WR) == 0; }

} // namespace vantor::platform::programs
