// Bounded reads and writes on the non-blocking sockets of the tests' own
// peers: a wait for the socket, then one call that never blocks.
#pragma once

#include "vantor/platform/programs/readiness.h"
#include "vantor/platform/programs/tcp_socket.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace testsupport {

// Time left until a deadline in whole milliseconds, never below 0.
inline int millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// True when `socket` turns readable (data, the peer's close or an error)
// within timeoutMs.
inline bool waitReadable(vantor::platform::programs::SocketHandle socket, int timeoutMs)
{
    vantor::platform::programs::WaitItem item{socket, vantor::platform::programs::Interest::Readable};
    return vantor::platform::programs::waitReady(&item, 1, timeoutMs) > 0;
}

// What arrives within timeoutMs, at most `size` bytes: the bytes read, 0
// when nothing came, -1 when the peer closed or the connection broke.
inline long receiveWithin(vantor::platform::programs::SocketHandle socket, void* buffer, std::size_t size,
                          int timeoutMs)
{
    namespace programs = vantor::platform::programs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const long got = programs::receiveSome(socket, buffer, size);
        if (got != programs::kWouldBlock)
            return got;
        if (!waitReadable(socket, millisecondsUntil(deadline)))
            return 0;
    }
}

// All bytes, each wait for room bounded by timeoutMs; false when the
// connection broke or had no room in time.
inline bool sendAllWithin(vantor::platform::programs::SocketHandle socket, const void* data, std::size_t size,
                          int timeoutMs)
{
    namespace programs = vantor::platform::programs;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const long sent = programs::sendSome(socket, bytes, size);
        if (sent == programs::kSocketFailed)
            return false;
        if (sent == programs::kWouldBlock) {
            programs::WaitItem item{socket, programs::Interest::Writable};
            if (programs::waitReady(&item, 1, timeoutMs) <= 0)
                return false;
            continue;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

} // namespace testsupport
