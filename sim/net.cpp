/*
 * Keeps socket waits bounded and lets a stop end them early. sendAll sends what the socket takes
 * and turns to waitFor when it is full; waitFor watches the stop waker beside the socket. resolve
 * and withPort only build endpoints and wait for nothing.
 */
#include "sim/net.h"

#include <chrono>

namespace plcsim {
namespace net {

namespace programs = vantor::platform::programs;

WaitResult waitFor(SocketHandle socket, Interest interest, const Waker& stop, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // A fixed deadline, so that waking early and looping doesn't extend the wait. With timeoutMs 0
    // the sockets are still polled once.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Rounded up, so that a pause never ends before its time.
        const auto now = Clock::now();
        const int left = now >= deadline
                             ? 0
                             : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
        programs::WaitItem items[2] = {{stop.socket(), Interest::Readable}, {socket, interest}};
        if (programs::waitReady(items, 2, left) < 0) {
            return WaitResult::Failed;
        }
        // Checked first, so a stop wins even when the socket is ready too.
        if (items[0].ready) {
            return WaitResult::Stopped;
        }
        if (items[1].ready) {
            return WaitResult::Ready;
        }
        if (Clock::now() >= deadline) {
            return WaitResult::TimedOut;
        }
    }
}

bool sendAll(SocketHandle socket, const std::uint8_t* data, std::size_t size, const Waker& stop)
{
    std::size_t sent = 0;
    while (sent < size) {
        const long n = programs::sendSome(socket, data + sent, size - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n == programs::kWouldBlock) {
            // The limit starts anew with each wait, so a slow peer that keeps taking bytes isn't
            // cut off. On false, part of the data may already have left.
            if (waitFor(socket, Interest::Writable, stop, kSendStallMs) != WaitResult::Ready) {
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
    endpoint = Endpoint{};
    // No name lookup takes place: "localhost" is replaced by the IPv4 loopback address, and other
    // names are refused.
    if (!programs::parseNumericAddress(host == "localhost" ? "127.0.0.1" : host, endpoint)) {
        error = "not a numeric IPv4 or IPv6 address: " + host;
        return false;
    }
    endpoint.port = port;
    return true;
}

Endpoint withPort(Endpoint endpoint, std::uint16_t port)
{
    endpoint.port = port;
    return endpoint;
}

} // namespace net
} // namespace plcsim
