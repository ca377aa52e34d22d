#include "system.h"

#include "numbers.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

namespace gateway {

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void onStop(int) { stopSignal = 1; }

} // namespace

std::optional<std::string> resolveIPv4(const std::string& host, std::string& error)
{
    // An address in numbers is read as vantorctl reads it (decimal parts,
    // not the resolver's octal for a leading zero).
    bool numeric = false;
    const auto dotted = vantorctl::numericHost(host, numeric, error);
    if (numeric)
        return dotted;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (status != 0 || found == nullptr) {
        error = "no IPv4 address for '" + host + "' (" + ::gai_strerror(status) + ")";
        return std::nullopt;
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof text);
    ::freeaddrinfo(found);
    return std::string(text);
}

std::int32_t networkOrderAddress(const std::string& dotted)
{
    return static_cast<std::int32_t>(::inet_addr(dotted.c_str()));
}

void catchStopSignals()
{
    std::signal(SIGINT, onStop);
    std::signal(SIGTERM, onStop);
    std::signal(SIGPIPE, SIG_IGN);
}

bool stopRequested() { return stopSignal != 0; }

Listener::~Listener()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool Listener::listen(const std::string& address, int port, std::string& error)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        error = std::strerror(errno);
        return false;
    }
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) {
        error = "'" + address + "' is not an IPv4 address";
        return false;
    }
    socklen_t size = sizeof where;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&where), &size) != 0) {
        error = std::strerror(errno);
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    port_ = ntohs(where.sin_port);
    return true;
}

int Listener::accept(int timeoutMs)
{
    pollfd ready{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&ready, 1, timeoutMs) <= 0)
        return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

std::string receiveRequest(int connection, int timeoutMs, std::size_t limit)
{
    std::string request;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (request.size() < limit && request.find("\r\n\r\n") == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{connection, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            break;
        char chunk[1024];
        const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
        if (got <= 0)
            break;
        request.append(chunk, static_cast<std::size_t>(got));
    }
    return request;
}

void sendAndClose(int connection, const std::string& reply)
{
    std::size_t sent = 0;
    while (sent < reply.size()) {
        pollfd ready{connection, POLLOUT, 0};
        if (::poll(&ready, 1, 2000) <= 0)
            break;
        const ssize_t done = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (done <= 0)
            break;
        sent += static_cast<std::size_t>(done);
    }
    ::close(connection);
}

} // namespace gateway
