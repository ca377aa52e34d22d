#include "vantor/platform/socket.h"

#include "vantor/platform/system.h"

#include <winsock2.h> // and windows.h after it, as it must come
#include <ws2tcpip.h>

namespace vantor::platform {

namespace {

// Socket handles are small numbers in practice; the table keeps them as ints.
SOCKET handleOf(int socket) { return static_cast<SOCKET>(socket); }

bool recordFailure()
{
    setLastError(WSAGetLastError());
    return false;
}

// The time-outs are DWORD milliseconds. They hold only on an overlapped
// socket, which socket() makes.
bool setTimeoutOption(int socket, int option, int milliseconds)
{
    const DWORD value = milliseconds < 0 ? 0 : static_cast<DWORD>(milliseconds);
    return ::setsockopt(handleOf(socket), SOL_SOCKET, option, reinterpret_cast<const char*>(&value), sizeof value) ==
               0 ||
           recordFailure();
}

// select() on one socket: 1 ready, 0 not within the wait, -1 failed. A
// socket in the exception set counts as ready; `inFailedSet`, when given,
// tells whether it is there.
int waitFor(int socket, bool forWrite, int milliseconds, bool* inFailedSet = nullptr)
{
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(handleOf(socket), &ready);
    FD_SET(handleOf(socket), &failed);
    timeval wait{};
    wait.tv_sec = milliseconds / 1000;
    wait.tv_usec = (milliseconds % 1000) * 1000;
    const int result = ::select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed, &wait);
    if (result == SOCKET_ERROR) {
        recordFailure();
        return -1;
    }
    if (inFailedSet != nullptr)
        *inFailedSet = FD_ISSET(handleOf(socket), &failed) != 0;
    return result > 0 ? 1 : 0;
}

bool wouldWait(int error) { return error == WSAEWOULDBLOCK || error == WSAETIMEDOUT || error == WSAEINTR; }

} // namespace

// The socket layer of version 1.1, as the library has always asked for it;
// a layer that grants another version is not used.
bool startSockets()
{
    WSADATA data{};
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0)
        return recordFailure();
    if (LOBYTE(data.wVersion) != 1 || HIBYTE(data.wVersion) != 1) {
        WSACleanup();
        setLastError(WSAVERNOTSUPPORTED);
        return false;
    }
    return true;
}

int createTcpSocket()
{
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        recordFailure();
        return kNoSocket;
    }
    // Not handed to programs the host starts, as on POSIX.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return static_cast<int>(s);
}

void closeSocket(int socket)
{
    if (socket != kNoSocket)
        ::closesocket(handleOf(socket));
}

void shutdownSocket(int socket)
{
    if (socket != kNoSocket)
        ::shutdown(handleOf(socket), SD_BOTH);
}

bool setSendTimeout(int socket, int milliseconds) { return setTimeoutOption(socket, SO_SNDTIMEO, milliseconds); }
bool setReceiveTimeout(int socket, int milliseconds) { return setTimeoutOption(socket, SO_RCVTIMEO, milliseconds); }

bool setDebugOption(int socket)
{
    const BOOL on = TRUE;
    if (::setsockopt(handleOf(socket), SOL_SOCKET, SO_DEBUG, reinterpret_cast<const char*>(&on), sizeof on) == 0)
        return true;
    const int error = WSAGetLastError();
    return error == WSAENOPROTOOPT || error == WSAEACCES || recordFailure();
}

bool setNonBlocking(int socket, bool nonBlocking)
{
    u_long mode = nonBlocking ? 1 : 0;
    return ::ioctlsocket(handleOf(socket), FIONBIO, &mode) == 0 || recordFailure();
}

ConnectResult startConnect(int socket, std::uint32_t ipNetworkOrder, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = ipNetworkOrder;
    if (::connect(handleOf(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return ConnectResult::Connected;
    const int error = WSAGetLastError();
    setLastError(error);
    return error == WSAEWOULDBLOCK ? ConnectResult::InProgress : ConnectResult::Failed;
}

// A refused connect shows in the exception set, with its error in SO_ERROR.
bool waitConnected(int socket, int milliseconds)
{
    bool refused = false;
    const int ready = waitFor(socket, true, milliseconds, &refused);
    if (ready < 0)
        return false;
    if (ready == 0) {
        setLastError(WSAETIMEDOUT);
        return false;
    }
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(handleOf(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0)
        return recordFailure();
    if (error != 0 || refused) {
        setLastError(error != 0 ? error : WSAECONNREFUSED);
        return false;
    }
    return true;
}

// Windows raises no signal for a peer that has gone.
long sendOnce(int socket, const std::uint8_t* data, std::size_t length)
{
    const int chunk = length > 0x7fffffff ? 0x7fffffff : static_cast<int>(length);
    const int sent = ::send(handleOf(socket), reinterpret_cast<const char*>(data), chunk, 0);
    if (sent == SOCKET_ERROR) {
        recordFailure();
        return -1;
    }
    return sent;
}

long receive(int socket, Span first, Span second, int waitMs)
{
    if (waitMs != kSocketTimeout) {
        const int ready = waitFor(socket, false, waitMs);
        if (ready == 0) {
            setLastError(WSAEWOULDBLOCK);
            return 0;
        }
        if (ready < 0)
            return kPeerGone;
    }
    WSABUF parts[2] = {{static_cast<ULONG>(first.size), reinterpret_cast<char*>(first.data)},
                       {static_cast<ULONG>(second.size), reinterpret_cast<char*>(second.data)}};
    DWORD got = 0;
    DWORD flags = 0;
    if (::WSARecv(handleOf(socket), parts, second.size > 0 ? 2 : 1, &got, &flags, nullptr, nullptr) != 0) {
        const int error = WSAGetLastError();
        setLastError(error);
        return wouldWait(error) ? 0 : kPeerGone;
    }
    if (got == 0) {
        setLastError(0); // an orderly close by the peer is no error of the socket layer
        return kPeerGone;
    }
    return static_cast<long>(got);
}

bool waitReadable(int socket, int milliseconds)
{
    const int ready = waitFor(socket, false, milliseconds);
    if (ready == 0)
        setLastError(WSAEWOULDBLOCK);
    return ready > 0;
}

void discardPending(int socket, std::size_t maxBytes)
{
    char scratch[1024];
    for (std::size_t dropped = 0; dropped < maxBytes;) {
        u_long waiting = 0;
        if (::ioctlsocket(handleOf(socket), FIONREAD, &waiting) != 0 || waiting == 0)
            return;
        const int want = static_cast<int>(waiting < sizeof scratch ? waiting : sizeof scratch);
        const int got = ::recv(handleOf(socket), scratch, want, 0);
        if (got <= 0)
            return;
        dropped += static_cast<std::size_t>(got);
    }
}

std::uint32_t parseIPv4(const char* text)
{
    if (text == nullptr)
        return INADDR_NONE;
    return ::inet_addr(text);
}

// Winsock was started when the library was loaded (startSockets).
bool lookUpIpv4(const char* host, std::string& dotted, std::string& reason)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host, nullptr, &hints, &found);
    if (status != 0 || found == nullptr) {
        // The system's sentence, without its closing full stop and blanks.
        reason = ::gai_strerrorA(status);
        while (!reason.empty() &&
               (reason.back() == ' ' || reason.back() == '.' || reason.back() == '\n' || reason.back() == '\r'))
            reason.pop_back();
        if (found != nullptr)
            ::freeaddrinfo(found);
        return false;
    }
    char text[INET_ADDRSTRLEN] = {};
    auto* address = reinterpret_cast<sockaddr_in*>(found->ai_addr);
    const bool written = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    if (!written) {
        reason = systemErrorText(WSAGetLastError());
        return false;
    }
    dotted = text;
    return true;
}

} // namespace vantor::platform
