#include "vantor/platform/socket.h"

#include "vantor/platform/system.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace vantor::platform {

namespace {

bool recordFailure()
{
    setLastError(errno);
    return false;
}

timeval toTimeval(int milliseconds)
{
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    return tv;
}

bool setTimeoutOption(int socket, int option, int milliseconds)
{
    timeval tv = toTimeval(milliseconds);
    return ::setsockopt(socket, SOL_SOCKET, option, &tv, sizeof tv) == 0 || recordFailure();
}

} // namespace

bool startSockets() { return true; }

int createTcpSocket()
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0)
        recordFailure();
    return s < 0 ? kNoSocket : s;
}

void closeSocket(int socket)
{
    if (socket != kNoSocket)
        ::close(socket);
}

void shutdownSocket(int socket)
{
    if (socket != kNoSocket)
        ::shutdown(socket, SHUT_RDWR);
}

bool setSendTimeout(int socket, int milliseconds) { return setTimeoutOption(socket, SO_SNDTIMEO, milliseconds); }
bool setReceiveTimeout(int socket, int milliseconds) { return setTimeoutOption(socket, SO_RCVTIMEO, milliseconds); }

bool setDebugOption(int socket)
{
    int on = 1;
    if (::setsockopt(socket, SOL_SOCKET, SO_DEBUG, &on, sizeof on) == 0)
        return true;
    return (errno == EACCES || errno == EPERM) || recordFailure();
}

bool setNonBlocking(int socket, bool nonBlocking)
{
    int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return recordFailure();
    flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(socket, F_SETFL, flags) == 0 || recordFailure();
}

ConnectResult startConnect(int socket, std::uint32_t ipNetworkOrder, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = ipNetworkOrder;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return ConnectResult::Connected;
    recordFailure();
    return errno == EINPROGRESS ? ConnectResult::InProgress : ConnectResult::Failed;
}

bool waitConnected(int socket, int milliseconds)
{
    // A signal caught by the host must not cut the wait short: poll is never
    // restarted by the system, so it is restarted here for the time left.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    pollfd p{socket, POLLOUT, 0};
    int ready;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        ready = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready >= 0 || errno != EINTR)
            break;
    }
    if (ready < 0)
        return recordFailure();
    if (ready == 0) {
        setLastError(ETIMEDOUT);
        return false;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return recordFailure();
    if (error != 0) {
        setLastError(error);
        return false;
    }
    return true;
}

long sendOnce(int socket, const std::uint8_t* data, std::size_t length)
{
    ssize_t sent;
    // Interrupted before anything was sent: not a failure of the connection.
    do {
        sent = ::send(socket, data, length, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0)
        recordFailure();
    return static_cast<long>(sent);
}

namespace {

// poll() for input: 1 ready, 0 nothing within the wait (recorded as the
// time-out a blocking read reports), -1 failed.
int pollInput(int socket, int milliseconds)
{
    pollfd p{socket, POLLIN, 0};
    const int ready = ::poll(&p, 1, milliseconds);
    if (ready < 0)
        recordFailure();
    else if (ready == 0)
        setLastError(EAGAIN);
    return ready;
}

} // namespace

long receive(int socket, Span first, Span second, int waitMs)
{
    if (waitMs != kSocketTimeout) {
        const int ready = pollInput(socket, waitMs);
        if (ready == 0)
            return 0;
        if (ready < 0)
            return errno == EINTR ? 0 : kPeerGone;
    }
    iovec parts[2] = {{first.data, first.size}, {second.data, second.size}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = second.size > 0 ? 2 : 1;
    const ssize_t got = ::recvmsg(socket, &message, waitMs == kSocketTimeout ? 0 : MSG_DONTWAIT);
    if (got > 0)
        return static_cast<long>(got);
    if (got == 0) {
        setLastError(0); // an orderly close by the peer is no error of the socket layer
        return kPeerGone;
    }
    recordFailure();
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : kPeerGone;
}

bool waitReadable(int socket, int milliseconds) { return pollInput(socket, milliseconds) > 0; }

void discardPending(int socket, std::size_t maxBytes)
{
    std::uint8_t scratch[1024];
    for (std::size_t dropped = 0; dropped < maxBytes;) {
        const ssize_t got = ::recv(socket, scratch, sizeof scratch, MSG_DONTWAIT);
        if (got <= 0)
            return;
        dropped += static_cast<std::size_t>(got);
    }
}

std::uint32_t parseIPv4(const char* text)
{
    if (text == nullptr)
        return INADDR_NONE;
    return ::inet_addr(text);
}

bool lookUpIpv4(const char* host, std::string& dotted, std::string& reason)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host, nullptr, &hints, &found);
    if (status != 0 || found == nullptr) {
        reason = status == EAI_SYSTEM ? systemErrorText(errno) : ::gai_strerror(status);
        if (found != nullptr)
            ::freeaddrinfo(found);
        return false;
    }
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool written = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    if (!written) {
        reason = systemErrorText(errno);
        return false;
    }
    dotted = text;
    return true;
}

} // namespace vantor::platform
