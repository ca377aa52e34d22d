// The client side of TCP on loopback, for the tests' own clients and
// servers: connects, a listener that takes any free port, and the half-close.
#pragma once

#include "vantor/platform/programs/tcp_socket.h"

#include <cstdint>

namespace vantor::platform::programs {

// 127.0.0.1 in network order, the form the library's calls take.
std::uint32_t loopbackAddress();

// A non-blocking, not inherited socket connected to 127.0.0.1:port within
// timeoutMs; none when the connect fails, with the system's code in `error`
// (its timed-out code when no answer came in time).
Socket connectLoopback(std::uint16_t port, int timeoutMs, int& error);
// A non-blocking socket whose connect to 127.0.0.1:port is under way and not
// waited for: a handshake that a full backlog leaves hanging.
Socket beginConnectLoopback(std::uint16_t port);

// A non-blocking, not inherited socket listening on 127.0.0.1 at a port the
// system picks, with `backlog` as listen() takes it; none on failure.
Socket listenOnLoopback(int backlog, std::uint16_t& port);

// Ends the sending direction only: the peer reads the end of the stream and
// this side's further sends fail.
bool shutdownSending(SocketHandle socket);

} // namespace vantor::platform::programs
