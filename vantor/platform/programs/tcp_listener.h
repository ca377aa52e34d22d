// Listening sockets and their addresses, for the simulator's server and the
// tests' own small servers.
#pragma once

#include "vantor/platform/programs/tcp_socket.h"

#include <array>
#include <cstdint>
#include <string>

namespace vantor::platform::programs {

// An IPv4 or IPv6 address and a port, in no system's form.
struct Endpoint {
    bool v6 = false;
    std::array<std::uint8_t, 16> address{}; // network order; IPv4 in the first four
    std::uint16_t port = 0;
};

// A numeric IPv4 or IPv6 address; false when `text` is neither.
bool parseNumericAddress(const std::string& text, Endpoint& endpoint);
// "127.0.0.1", "::1": the address alone, without the port.
std::string addressText(const Endpoint& endpoint);
// "127.0.0.1:1502", "[::1]:1502": the address and the port.
std::string endpointText(const Endpoint& endpoint);

// A non-blocking, not inherited TCP socket bound to `endpoint`, that may bind
// a port again while connections accepted on it earlier linger.
Socket bindSocket(const Endpoint& endpoint, std::string& error);
bool startListening(SocketHandle socket, std::string& error);
// The port a bound socket got; 0 when it cannot be told.
std::uint16_t localPort(SocketHandle socket);

enum class AcceptResult {
    Accepted,
    NoneWaiting,    // nobody is waiting to be accepted
    Retry,          // a signal, or a peer that left before it was accepted
    OutOfResources, // no handle or memory left for now
    Failed
};
// Accepts one waiting connection without waiting; `accepted` is non-blocking
// and not inherited by programs started later.
AcceptResult acceptOne(SocketHandle listener, Socket& accepted);

} // namespace vantor::platform::programs
