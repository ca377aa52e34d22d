#include "vantor/platform/programs/tcp_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vantor::platform::programs {

namespace {

// Room for every client of a busy test; the kernel caps it at somaxconn.
constexpr int kBacklog = 1024;

int descriptor(SocketHandle socket) { return static_cast<int>(socket); }

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

socklen_t toSockaddr(const Endpoint& endpoint, sockaddr_storage& storage)
{
    storage = sockaddr_storage{};
    if (endpoint.v6) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(endpoint.port);
        std::memcpy(&v6->sin6_addr, endpoint.address.data(), 16);
        return sizeof(sockaddr_in6);
    }
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(endpoint.port);
    std::memcpy(&v4->sin_addr, endpoint.address.data(), 4);
    return sizeof(sockaddr_in);
}

} // namespace

bool parseNumericAddress(const std::string& text, Endpoint& endpoint)
{
    std::uint8_t bytes[16] = {};
    if (::inet_pton(AF_INET, text.c_str(), bytes) == 1) {
        endpoint.v6 = false;
    } else if (::inet_pton(AF_INET6, text.c_str(), bytes) == 1) {
        endpoint.v6 = true;
    } else {
        return false;
    }
    std::memcpy(endpoint.address.data(), bytes, sizeof bytes);
    return true;
}

std::string addressText(const Endpoint& endpoint)
{
    char text[INET6_ADDRSTRLEN] = "";
    ::inet_ntop(endpoint.v6 ? AF_INET6 : AF_INET, endpoint.address.data(), text, sizeof text);
    return text;
}

Socket bindSocket(const Endpoint& endpoint, std::string& error)
{
    Socket socket(::socket(endpoint.v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        socket.release();
        error = systemError("socket");
        return socket;
    }
    // Connections of an earlier listener on the port may linger in TIME_WAIT.
    const int on = 1;
    ::setsockopt(descriptor(socket.get()), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_storage address{};
    const socklen_t length = toSockaddr(endpoint, address);
    if (::bind(descriptor(socket.get()), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        error = systemError("bind " + endpointText(endpoint));
        socket.reset();
    }
    return socket;
}

bool startListening(SocketHandle socket, std::string& error)
{
    if (::listen(descriptor(socket), kBacklog) != 0) {
        error = systemError("listen");
        return false;
    }
    return true;
}

std::uint16_t localPort(SocketHandle socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(descriptor(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

AcceptResult acceptOne(SocketHandle listener, Socket& accepted)
{
    const int fd = ::accept4(descriptor(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
        accepted.reset(fd);
        return AcceptResult::Accepted;
    }
    switch (errno) {
    case EINTR:
    case ECONNABORTED: return AcceptResult::Retry;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM: return AcceptResult::OutOfResources;
    case EAGAIN: return AcceptResult::NoneWaiting;
    default: return AcceptResult::Failed;
    }
}

} // namespace vantor::platform::programs
