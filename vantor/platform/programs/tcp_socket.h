// TCP sockets for the programs and the tests (never for the libraries, which
// have their own in vantor/platform/socket.h): an owned handle, sends and
// receives that never wait, and the few options the simulator sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantor::platform::programs {

// Wide enough for a Windows SOCKET; -1 is none on every system.
using SocketHandle = std::intptr_t;
constexpr SocketHandle kNoSocket = -1;

void closeSocket(SocketHandle socket);

// A socket closed on destruction.
class Socket {
public:
    Socket() = default;
    explicit Socket(SocketHandle handle) : handle_(handle) {}
    ~Socket() { reset(); }
    Socket(Socket&& other) noexcept : handle_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept
    {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    SocketHandle get() const { return handle_; }
    bool valid() const { return handle_ != kNoSocket; }
    SocketHandle release()
    {
        const SocketHandle handle = handle_;
        handle_ = kNoSocket;
        return handle;
    }
    void reset(SocketHandle handle = kNoSocket)
    {
        if (handle_ != kNoSocket) {
            closeSocket(handle_);
        }
        handle_ = handle;
    }

private:
    SocketHandle handle_ = kNoSocket;
};

// One send that never waits and never raises a signal when the peer has
// gone; repeated when a signal cuts it short. The bytes sent, kWouldBlock
// when the socket has no room, kSocketFailed when the connection is broken.
constexpr long kWouldBlock = 0;
constexpr long kSocketFailed = -1;
long sendSome(SocketHandle socket, const void* data, std::size_t size);

// One receive that never waits: the bytes read, kWouldBlock when nothing is
// waiting, kSocketFailed when the peer closed or the connection broke.
long receiveSome(SocketHandle socket, void* buffer, std::size_t size);

// One receive that waits at most timeoutMs inside the receive call itself:
// the bytes read, kWouldBlock when nothing came in time, kSocketFailed at the
// end of the connection, with lastSocketError() telling a reset (its code)
// from an orderly close (0). A wait for readiness before the receive may
// lose that: Wine's select() takes a reset's error for itself, and the
// receive after it reads an orderly end. The socket stays non-blocking.
long receiveWaiting(SocketHandle socket, void* buffer, std::size_t size, int timeoutMs);

// Makes the next close send a reset (RST) instead of an orderly shutdown.
void resetOnClose(SocketHandle socket);
void setNoDelay(SocketHandle socket);
bool setNonBlocking(SocketHandle socket, bool nonBlocking);

// The last socket error of the calling thread, as a code and as the system's sentence.
int lastSocketError();
std::string socketErrorText(int code);

} // namespace vantor::platform::programs
