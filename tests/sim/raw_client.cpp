/*
 * Builds Modbus TCP frames byte by byte and carries them over one non-blocking loopback socket.
 * Every wait goes through poll against a deadline fixed at the start of the call, so a silent or
 * slow peer cannot hang a test. The descriptor is the shared state: -1 means not connected, and
 * sending, receiving and waiting then return at once. Timeouts and a closing peer show in the
 * return values, while the descriptor stays open until close, a new connect, a move or
 * destruction.
 */
#include "raw_client.h"
#include "deadline.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace simtest {
Bytes u16(std::uint16_t value)
{
    // High byte first: 0x1234 becomes 0x12, 0x34.
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes frame(std::uint16_t tid, std::uint8_t unit, std::uint8_t function, const Bytes& data)
{
    // The length field counts what follows it: unit, function and data. Four data bytes give 6.
    return concat({u16(tid), u16(0), u16(static_cast<std::uint16_t>(data.size() + 2)), {unit, function}, data});
}

Bytes defineList(std::uint16_t tid, std::uint16_t tag, const std::vector<std::uint16_t>& bits,
                 const std::vector<std::uint16_t>& registers)
{
    // Both counts come before any address. Tag 0x0064 with registers 5000 and 5001 gives 00 64 00
    // 00 00 02 13 88 13 89.
    Bytes data = concat(
        {u16(tag), u16(static_cast<std::uint16_t>(bits.size())), u16(static_cast<std::uint16_t>(registers.size()))});
    // Bits first, then registers, in the order of the counts.
    for (auto list : {&bits, &registers}) {
        for (std::uint16_t address : *list) {
            const Bytes two = u16(address);
            data.insert(data.end(), two.begin(), two.end());
        }
    }
    return frame(tid, 1, 0x60, data);
}

std::string hex(const Bytes& bytes)
{
    std::string text;
    // Two digits, a blank and the terminating zero.
    char two[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(two, sizeof two, "%02X ", byte);
        text += two;
    }
    return text;
}

RawClient::~RawClient() { close(); }

RawClient::RawClient(RawClient&& other) noexcept : fd_(other.fd_), connectError_(other.connectError_)
{
    // Otherwise both objects would close the same descriptor.
    other.fd_ = -1;
}

RawClient& RawClient::operator=(RawClient&& other) noexcept
{
    // Moving onto itself would close the connection it is meant to keep.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        connectError_ = other.connectError_;
        other.fd_ = -1;
    }
    return *this;
}

bool RawClient::connect(std::uint16_t port)
{
    // An object can be connected again; its former connection is dropped first.
    close();
    // Close-on-exec keeps the socket out of programs the tests start. Should socket() fail,
    // connect on -1 fails too and its errno is reported.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connectError_ = 0;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        connectError_ = errno;
        if (errno == EINPROGRESS) {
            pollfd wait{fd_, POLLOUT, 0};
            socklen_t length = sizeof connectError_;
            // Once the socket is writable the attempt is over, and SO_ERROR holds its result: 0,
            // or for example ECONNREFUSED. getsockopt stores it in connectError_ before that is
            // read here.
            connectError_ =
                ::poll(&wait, 1, kWaitMs) == 1 && ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &connectError_, &length) == 0
                    ? connectError_
                    : ETIMEDOUT;
        }
    }
    // close() leaves connectError_ alone, so the caller can still ask for the reason.
    if (connectError_ != 0) {
        close();
        return false;
    }
    // Small requests leave at once instead of waiting for earlier data to be acknowledged.
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

bool RawClient::send(const Bytes& bytes)
{
    std::size_t sent = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    while (fd_ >= 0 && sent < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and end the
        // test program.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            // The kernel may take only part of the bytes; the loop goes on with the rest.
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd wait{fd_, POLLOUT, 0};
            if (::poll(&wait, 1, millisecondsLeft(deadline)) <= 0) {
                return false;
            }
        } else {
            return false;
        }
    }
    return fd_ >= 0;
}

Bytes RawClient::receive(std::size_t count, int timeoutMs)
{
    Bytes bytes;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t chunk[4096];
    while (fd_ >= 0 && bytes.size() < count) {
        pollfd wait{fd_, POLLIN, 0};
        if (::poll(&wait, 1, millisecondsLeft(deadline)) <= 0) {
            break;
        }
        // Never reads past `count`, so the start of a following answer stays in the socket for the
        // next call.
        const std::size_t wanted = std::min(sizeof chunk, count - bytes.size());
        const ssize_t n = ::recv(fd_, chunk, wanted, 0);
        // The descriptor stays open here, so waitForEnd can still find out how the peer ended.
        if (n <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

// The count cannot be reached, so only the end of the window, the peer closing or an error stops
// it.
Bytes RawClient::receiveFor(int windowMs) { return receive(SIZE_MAX, windowMs); }

Bytes RawClient::exchange(const Bytes& request, std::size_t answerSize)
{
    if (!send(request)) {
        return {};
    }
    return receive(answerSize);
}

PeerEnd RawClient::waitForEnd(int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t chunk[4096];
    while (fd_ >= 0) {
        pollfd wait{fd_, POLLIN, 0};
        if (::poll(&wait, 1, millisecondsLeft(deadline)) <= 0) {
            return PeerEnd::StillOpen;
        }
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        // Zero is an orderly close. Received bytes, EAGAIN and EINTR lead to another round with
        // the same deadline, so a peer that keeps sending does not extend the wait.
        if (n == 0) {
            return PeerEnd::Closed;
        }
        if (n < 0 && errno == ECONNRESET) {
            return PeerEnd::Reset;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return PeerEnd::Closed;
        }
    }
    return PeerEnd::Closed;
}

void RawClient::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace simtest
