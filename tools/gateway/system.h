// The gateway's only contact with the operating system beyond the standard
// library and the libraries it links: host names, the address form the
// worker's start takes, stop signals, and the metrics endpoint's socket.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace gateway {

// A dotted IPv4 address for `host` (a name is looked up), or nothing with
// the reason.
std::optional<std::string> resolveIPv4(const std::string& host, std::string& error);

// The address in network byte order, as StartApiExProcess takes it.
std::int32_t networkOrderAddress(const std::string& dotted);

// SIGINT and SIGTERM ask the gateway to stop; SIGPIPE is ignored (a metrics
// reader that leaves early must not end the gateway).
void catchStopSignals();
bool stopRequested();

// A listening TCP socket for the metrics endpoint.
class Listener {
public:
    Listener() = default;
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool listen(const std::string& address, int port, std::string& error);
    int port() const { return port_; }
    // A connection that arrives within timeoutMs, or -1.
    int accept(int timeoutMs);

private:
    int fd_ = -1;
    int port_ = 0;
};

// On an accepted connection: reads what arrives within timeoutMs (up to
// `limit` bytes or the end of an HTTP request head), sends `reply` whole, and
// closes it.
std::string receiveRequest(int connection, int timeoutMs, std::size_t limit);
void sendAndClose(int connection, const std::string& reply);

} // namespace gateway
