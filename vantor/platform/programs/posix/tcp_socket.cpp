#include "vantor/platform/programs/tcp_socket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vantor::platform::programs {

namespace {

int descriptor(SocketHandle socket) { return static_cast<int>(socket); }

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

} // namespace

void closeSocket(SocketHandle socket)
{
    if (socket != kNoSocket) {
        ::close(descriptor(socket));
    }
}

long sendSome(SocketHandle socket, const void* data, std::size_t size)
{
    for (;;) {
        const ssize_t sent = ::send(descriptor(socket), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            return static_cast<long>(sent);
        }
        if (errno != EINTR) {
            return wouldBlock(errno) ? kWouldBlock : kSocketFailed;
        }
    }
}

long receiveSome(SocketHandle socket, void* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t received = ::recv(descriptor(socket), buffer, size, MSG_DONTWAIT);
        if (received > 0) {
            return static_cast<long>(received);
        }
        if (received == 0) {
            errno = 0; // an orderly close is no error
            return kSocketFailed;
        }
        if (errno != EINTR) {
            return wouldBlock(errno) ? kWouldBlock : kSocketFailed;
        }
    }
}

long receiveWaiting(SocketHandle socket, void* buffer, std::size_t size, int timeoutMs)
{
    pollfd wait{descriptor(socket), POLLIN, 0};
    const int ready = ::poll(&wait, 1, timeoutMs);
    if (ready < 0 && errno != EINTR) {
        return kSocketFailed;
    }
    return ready > 0 ? receiveSome(socket, buffer, size) : kWouldBlock;
}

void resetOnClose(SocketHandle socket)
{
    const linger immediate{1, 0};
    ::setsockopt(descriptor(socket), SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
}

void setNoDelay(SocketHandle socket)
{
    const int on = 1;
    ::setsockopt(descriptor(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool setNonBlocking(SocketHandle socket, bool nonBlocking)
{
    const int flags = ::fcntl(descriptor(socket), F_GETFL, 0);
    if (flags < 0) {
        return false;
    }
    return ::fcntl(descriptor(socket), F_SETFL, nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

int lastSocketError() { return errno; }

std::string socketErrorText(int code) { return std::strerror(code); }

} // namespace vantor::platform::programs
