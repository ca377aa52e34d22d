/*
 * Wraps sockets and an eventfd in small helpers that report failure by return value, except the
 * Waker constructor, which throws. A listener is built in steps: resolve fills an Endpoint,
 * bindSocket opens and binds it, startListening turns it on, and localPort reads back the port in
 * use. Waiting goes through waitFor, which watches a stop descriptor beside the socket, so a
 * sendAll that is waiting for room ends when the stop descriptor turns readable.
 */
#include "sim/net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <unistd.h>

namespace plcsim {
namespace net {
namespace {

// Room for every client of a busy test; the kernel caps it at somaxconn.
constexpr int kBacklog = 1024;

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

} // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    if (this != &other) {
        // release empties the other object first, so the descriptor has one owner at a time and is
        // closed once.
        reset(other.release());
    }
    return *this;
}

int UniqueFd::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset(int fd)
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

Waker::Waker() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (!fd_.valid()) {
        throw std::runtime_error(systemError("eventfd"));
    }
}

void Waker::notify()
{
    // An eventfd takes 8-byte integers and adds each to its counter, so the type must stay 64 bits
    // wide.
    const std::uint64_t one = 1;
    // A full counter is still readable, which is all a notification needs.
    [[maybe_unused]] const ssize_t written = ::write(fd_.get(), &one, sizeof one);
}

void Waker::drain()
{
    std::uint64_t count = 0;
    // One read returns the whole counter and sets it to zero, so several notifies are cleared
    // together. With none pending, EFD_NONBLOCK makes the read fail instead of hanging.
    [[maybe_unused]] const ssize_t read = ::read(fd_.get(), &count, sizeof count);
}

WaitResult waitFor(int fd, short events, int stopFd, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // poll skips an entry whose descriptor is negative and leaves its revents at 0, which is what
    // turns a call with fd -1 into a plain pause.
    pollfd fds[2] = {{stopFd, POLLIN, 0}, {fd, events, 0}};
    for (;;) {
        // Rounded up, so that a pause never ends before its time.
        const auto now = Clock::now();
        // Worked out again on every pass from the fixed deadline, so interruptions by signals do
        // not lengthen the wait. With 1.2 ms left poll gets 2; rounding down would make it 0 for
        // the last fraction and spin.
        const int left = now >= deadline
                             ? 0
                             : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        const int ready = ::poll(fds, 2, left);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return WaitResult::Failed;
        }
        // Tested before the socket, so a stop wins when both are ready.
        if (fds[0].revents != 0) {
            return WaitResult::Stopped;
        }
        // poll also sets POLLERR, POLLHUP and POLLNVAL unasked, so Ready can mean a broken socket;
        // the caller's next send or receive shows which.
        if (fds[1].revents != 0) {
            return WaitResult::Ready;
        }
        // Checked after the poll, so a timeout of 0 still looks at both descriptors once.
        if (Clock::now() >= deadline) {
            return WaitResult::TimedOut;
        }
    }
}

bool sendAll(int fd, const std::uint8_t* data, std::size_t size, int stopFd)
{
    std::size_t sent = 0;
    while (sent < size) {
        // MSG_DONTWAIT keeps the call from blocking even on a blocking socket, so that all waiting
        // happens in waitFor, where a stop is noticed.
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The stall limit starts afresh at each wait. A slow peer that keeps taking some bytes
            // can therefore hold the call far longer than kSendStallMs in total.
            if (waitFor(fd, POLLOUT, stopFd, kSendStallMs) != WaitResult::Ready) {
                return false;
            }
            continue;
        }
        return false;
    }
    return true;
}

bool resolve(const std::string& host, std::uint16_t port, Endpoint& endpoint, std::string& error)
{
    // Only this one name is translated, and to IPv4; no name lookup is made, so any other host
    // name ends in the error below.
    const std::string numeric = host == "localhost" ? "127.0.0.1" : host;
    endpoint = Endpoint{};
    // Both pointers view the same storage. The family and length are set only once a parse
    // succeeds, so after a failure the length is still 0.
    auto* v4 = reinterpret_cast<sockaddr_in*>(&endpoint.address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&endpoint.address);
    if (::inet_pton(AF_INET, numeric.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        endpoint.length = sizeof(sockaddr_in);
        return true;
    }
    if (::inet_pton(AF_INET6, numeric.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        endpoint.length = sizeof(sockaddr_in6);
        return true;
    }
    error = "not a numeric IPv4 or IPv6 address: " + host;
    return false;
}

UniqueFd bindSocket(const Endpoint& endpoint, std::string& error)
{
    UniqueFd fd(::socket(endpoint.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        error = systemError("socket");
        return fd;
    }
    const int on = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.length) != 0) {
        // describe and the string building may change errno, so it is saved first.
        const int bindErrno = errno;
        error = "bind " + describe(endpoint) + ": " + std::strerror(bindErrno);
        // Closing here makes the returned descriptor invalid, which is how the caller learns of
        // the failure.
        fd.reset();
    }
    return fd;
}

bool startListening(int fd, std::string& error)
{
    if (::listen(fd, kBacklog) != 0) {
        error = systemError("listen");
        return false;
    }
    return true;
}

std::uint16_t localPort(int fd)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // 0 stands for failure, since a bound TCP socket has a nonzero port.
        return 0;
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

Endpoint withPort(Endpoint endpoint, std::uint16_t port)
{
    if (endpoint.address.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(&endpoint.address)->sin6_port = htons(port);
    } else {
        reinterpret_cast<sockaddr_in*>(&endpoint.address)->sin_port = htons(port);
    }
    return endpoint;
}

std::string describe(const Endpoint& endpoint)
{
    char host[INET6_ADDRSTRLEN] = "";
    if (endpoint.address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&endpoint.address);
        ::inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
        // The brackets keep the colons of the address apart from the one before the port.
        return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6->sin6_port));
    }
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&endpoint.address);
    ::inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(v4->sin_port));
}

void resetOnClose(int fd)
{
    // Linger switched on with a time of 0 makes close drop unsent data and reset the connection.
    const linger immediate{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &immediate, sizeof immediate);
}

void setNoDelay(int fd)
{
    // Answers are small; each must leave at once, and split pieces separately.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace net
} // namespace plcsim
