// The gateway's only contact with the operating system beyond the standard
// library and the libraries it links, all of it through the programs'
// platform layer: the address form the worker's start takes, stop
// requests, and the metrics endpoint's socket. Host names are looked up as
// vantorctl looks them up (host_address.h).
#pragma once

#include "vantor/platform/programs/tcp_socket.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace gateway {

namespace programs = vantor::platform::programs;

// The address in network byte order, as StartApiExProcess takes it.
std::int32_t networkOrderAddress(const std::string& dotted);

// The user's interrupt and a polite stop from another program (SIGINT and
// SIGTERM on POSIX) ask the gateway to stop; a write to a reader that has
// left fails instead of ending the gateway (a metrics reader that leaves
// early, an output pipe closed).
void catchStopSignals();
bool stopRequested();

// A listening TCP socket for the metrics endpoint.
class Listener {
public:
    bool listen(const std::string& address, int port, std::string& error);
    int port() const { return port_; }
    // A connection that arrives within timeoutMs; an invalid socket if none.
    programs::Socket accept(int timeoutMs);

private:
    programs::Socket socket_;
    int port_ = 0;
};

// On an accepted connection: reads what arrives within timeoutMs (up to
// `limit` bytes or the end of an HTTP request head), sends `reply` whole, and
// closes it.
std::string receiveRequest(programs::SocketHandle connection, int timeoutMs, std::size_t limit);
void sendAndClose(programs::Socket connection, const std::string& reply);

} // namespace gateway
