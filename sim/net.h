// Small socket helpers for the server: owned descriptors, bounded waits and
// sends that never raise SIGPIPE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/socket.h>

namespace plcsim {
namespace net {

// A file descriptor closed on destruction.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// An event descriptor that turns readable once notified and stays so until
// drained: every thread polling it sees the one notification.
class Waker {
public:
    Waker();
    void notify();
    void drain();
    int fd() const { return fd_.get(); }

private:
    UniqueFd fd_;
};

enum class WaitResult { Ready, Stopped, TimedOut, Failed };

// Waits up to timeoutMs for `events` on `fd` (ignored when fd < 0, so this is
// also a pause), or until `stopFd` turns readable.
WaitResult waitFor(int fd, short events, int stopFd, int timeoutMs);

// Sends all bytes, waiting for room in the socket at most kSendStallMs at a
// time; false when the peer is gone, stalls or the server stops.
constexpr int kSendStallMs = 5000;
bool sendAll(int fd, const std::uint8_t* data, std::size_t size, int stopFd);

struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;
};

// A numeric IPv4 or IPv6 address (or "localhost") and a port.
bool resolve(const std::string& host, std::uint16_t port, Endpoint& endpoint, std::string& error);

// A non-blocking TCP socket bound to `endpoint` with SO_REUSEADDR, so that
// the same port can be bound again while old connections linger.
UniqueFd bindSocket(const Endpoint& endpoint, std::string& error);
bool startListening(int fd, std::string& error);
std::uint16_t localPort(int fd);
Endpoint withPort(Endpoint endpoint, std::uint16_t port);
std::string describe(const Endpoint& endpoint); // "127.0.0.1:1502", "[::1]:1502"

// Makes the next close send a reset (RST) instead of an orderly shutdown.
void resetOnClose(int fd);
void setNoDelay(int fd);

} // namespace net
} // namespace plcsim
