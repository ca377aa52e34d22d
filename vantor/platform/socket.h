// The socket services of the connection table and the exchange, over POSIX.
// Failing calls record their error for lastError(). Handles are ints; -1 is none.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor::platform {

constexpr int kNoSocket = -1;

bool startSockets();               // the socket layer's start-up, where the platform has one
int createTcpSocket();             // kNoSocket on failure
void closeSocket(int socket);
bool setSendTimeout(int socket, int milliseconds);
bool setReceiveTimeout(int socket, int milliseconds);
// Debug option: platforms that keep it for privileged processes refuse it to
// others, which must not fail the socket's set-up; only a real fault does.
bool setDebugOption(int socket);
bool setNonBlocking(int socket, bool nonBlocking);

enum class ConnectResult { Connected, InProgress, Failed };
ConnectResult startConnect(int socket, std::uint32_t ipNetworkOrder, int port);
// Waits at most `milliseconds` for a started connect to complete.
bool waitConnected(int socket, int milliseconds);

// One send call; never raises a signal when the peer has gone. -1 on error.
long sendOnce(int socket, const std::uint8_t* data, std::size_t length);

// Waits at most `milliseconds` for data, then reads what is there (at most `length`).
// > 0 bytes read, 0 nothing came in time, kPeerGone when the connection is
// closed by the peer or broken. `surplus` is set when more than `length`
// bytes were waiting; the first of them has then been read and dropped.
constexpr long kPeerGone = -1;
long receiveWithin(int socket, std::uint8_t* data, std::size_t length, int milliseconds, bool& surplus);
// The same in one system call, waiting on the socket's own receive time-out,
// which the system rounds up to its clock tick (a few ms): fast, but only
// precise to the tick.
long receiveOnSocketTimeout(int socket, std::uint8_t* data, std::size_t length, bool& surplus);

// Reads and drops whatever is already waiting on the socket, without waiting.
void discardPending(int socket);
// The same for bytes that arrive within `milliseconds`.
void discardArriving(int socket, int milliseconds);

// Dotted-decimal text to a network-order address; all ones when not an address.
std::uint32_t parseIPv4(const char* text);

} // namespace vantor::platform
