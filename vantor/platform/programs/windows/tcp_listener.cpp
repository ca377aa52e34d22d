#include "vantor/platform/programs/tcp_listener.h"

#include "vantor/platform/programs/windows/winsock_start.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstring>

namespace vantor::platform::programs {

namespace {

SOCKET handleOf(SocketHandle socket) { return static_cast<SOCKET>(socket); }

std::string systemError(const std::string& what) { return what + ": " + socketErrorText(WSAGetLastError()); }

int toSockaddr(const Endpoint& endpoint, sockaddr_storage& storage)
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

// Not handed to programs started later, as the POSIX side's SOCK_CLOEXEC.
void keepToThisProcess(SOCKET socket)
{
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

} // namespace

bool parseNumericAddress(const std::string& text, Endpoint& endpoint)
{
    startWinsock();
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
    startWinsock();
    char text[INET6_ADDRSTRLEN] = "";
    std::uint8_t bytes[16];
    std::memcpy(bytes, endpoint.address.data(), sizeof bytes);
    ::inet_ntop(endpoint.v6 ? AF_INET6 : AF_INET, bytes, text, sizeof text);
    return text;
}

Socket bindSocket(const Endpoint& endpoint, std::string& error)
{
    startWinsock();
    Socket socket(static_cast<SocketHandle>(::socket(endpoint.v6 ? AF_INET6 : AF_INET, SOCK_STREAM, IPPROTO_TCP)));
    if (handleOf(socket.get()) == INVALID_SOCKET) {
        socket.release();
        error = systemError("socket");
        return socket;
    }
    keepToThisProcess(handleOf(socket.get()));
    setNonBlocking(socket.get(), true);
    // Windows binds a port again while connections accepted on it linger
    // without an option; SO_REUSEADDR there would let another program take
    // the port from a listening simulator, so the port is held exclusively.
    const BOOL on = TRUE;
    ::setsockopt(handleOf(socket.get()), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
                 sizeof on);
    sockaddr_storage address{};
    const int length = toSockaddr(endpoint, address);
    if (::bind(handleOf(socket.get()), reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        error = systemError("bind " + endpointText(endpoint));
        socket.reset();
    }
    return socket;
}

bool startListening(SocketHandle socket, std::string& error)
{
    if (::listen(handleOf(socket), SOMAXCONN) != 0) {
        error = systemError("listen");
        return false;
    }
    return true;
}

std::uint16_t localPort(SocketHandle socket)
{
    sockaddr_storage address{};
    int length = sizeof address;
    if (::getsockname(handleOf(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

AcceptResult acceptOne(SocketHandle listener, Socket& accepted)
{
    const SOCKET socket = ::accept(handleOf(listener), nullptr, nullptr);
    if (socket != INVALID_SOCKET) {
        keepToThisProcess(socket);
        // An accepted socket takes its listener's mode; said again, not relied on.
        accepted.reset(static_cast<SocketHandle>(socket));
        setNonBlocking(accepted.get(), true);
        return AcceptResult::Accepted;
    }
    switch (WSAGetLastError()) {
    case WSAEINTR:
    case WSAECONNRESET: return AcceptResult::Retry;
    case WSAEMFILE:
    case WSAENOBUFS: return AcceptResult::OutOfResources;
    case WSAEWOULDBLOCK: return AcceptResult::NoneWaiting;
    default: return AcceptResult::Failed;
    }
}

} // namespace vantor::platform::programs
