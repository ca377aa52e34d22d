// Small socket helpers for the server, on the programs' platform layer:
// bounded waits, sends that wait for room within a bound, and the address
// forms of the command line.
#pragma once

#include "vantor/platform/programs/readiness.h"
#include "vantor/platform/programs/tcp_listener.h"
#include "vantor/platform/programs/tcp_socket.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace plcsim {
namespace net {

using vantor::platform::programs::Endpoint;
using vantor::platform::programs::endpointText; // "127.0.0.1:1502", "[::1]:1502"
using vantor::platform::programs::Interest;
using vantor::platform::programs::Socket;
using vantor::platform::programs::SocketHandle;
using vantor::platform::programs::Waker;

enum class WaitResult { Ready, Stopped, TimedOut, Failed };

// Waits up to timeoutMs for `interest` on `socket` (ignored when it is
// kNoSocket, so this is also a pause), or until `stop` is notified.
WaitResult waitFor(SocketHandle socket, Interest interest, const Waker& stop, int timeoutMs);

// Sends all bytes, waiting for room in the socket at most kSendStallMs at a
// time; false when the peer is gone, stalls or the server stops.
constexpr int kSendStallMs = 5000;
bool sendAll(SocketHandle socket, const std::uint8_t* data, std::size_t size, const Waker& stop);

// A numeric IPv4 or IPv6 address (or "localhost") and a port.
bool resolve(const std::string& host, std::uint16_t port, Endpoint& endpoint, std::string& error);
Endpoint withPort(Endpoint endpoint, std::uint16_t port);

} // namespace net
} // namespace plcsim
