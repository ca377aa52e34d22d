// The socket services of the connection table and the exchanges, over POSIX:
// mechanism only. What to read, how long to wait and what to throw away is
// decided by the callers in core/ and worker/.
// Failing calls record their error for lastError(). Handles are ints; -1 is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantor::platform {

constexpr int kNoSocket = -1;

bool startSockets();   // the socket layer's start-up, where the platform has one
int createTcpSocket(); // kNoSocket on failure
void closeSocket(int socket);
// Ends both directions of the connection without releasing the handle: every
// send, receive and connect wait on it, in any thread, returns at once.
void shutdownSocket(int socket);
bool setSendTimeout(int socket, int milliseconds);
bool setReceiveTimeout(int socket, int milliseconds);
// Debug option: platforms that keep it for privileged processes refuse it to
// others, which must not fail the socket's set-up; only a real fault does.
bool setDebugOption(int socket);
bool setNonBlocking(int socket, bool nonBlocking);

enum class ConnectResult { Connected, InProgress, Failed };
ConnectResult startConnect(int socket, std::uint32_t ipNetworkOrder, int port);
// Waits at most `milliseconds` for a started connect to complete, however
// often a signal interrupts the wait.
bool waitConnected(int socket, int milliseconds);

// One send call; never raises a signal when the peer has gone, and is
// repeated when a signal interrupts it before anything went out. Blocks at
// most the socket's send time-out. The bytes sent, or -1 on error (a closed
// handle included).
long sendOnce(int socket, const std::uint8_t* data, std::size_t length);

// A piece of memory that a receive fills.
struct Span {
    std::uint8_t* data;
    std::size_t size;
};

// Waits for data, then reads into `first` and then `second` in one call.
// waitMs >= 0: waits at most that long, precisely. kSocketTimeout: one
// blocking read on the socket's own receive time-out, which the system
// rounds up to its clock tick.
// Result: bytes read (> 0), 0 when nothing came within the wait (or a signal
// cut it short), kPeerGone when the connection is closed by the peer or broken.
constexpr int kSocketTimeout = -1;
constexpr long kPeerGone = -1;
long receive(int socket, Span first, Span second, int waitMs);

// Waits at most `milliseconds` for data to arrive; true when some has.
bool waitReadable(int socket, int milliseconds);

// Reads and drops at most `maxBytes` of what is already waiting, without waiting.
void discardPending(int socket, std::size_t maxBytes);

// Dotted-decimal text to a network-order address; all ones when not an address.
std::uint32_t parseIPv4(const char* text);

// The first IPv4 address of `host`, a number or a name, as dotted numbers;
// false with the resolver's reason when it has none. A number and a name of
// the hosts file (localhost) are answered at once; a name the resolver asks
// DNS for takes the resolver's time, its own time-outs and retries.
bool lookUpIpv4(const char* host, std::string& dotted, std::string& reason);

} // namespace vantor::platform
