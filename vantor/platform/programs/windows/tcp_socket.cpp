#include "vantor/platform/programs/tcp_socket.h"

#include "vantor/platform/programs/windows/winsock_start.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <mutex>

namespace vantor::platform::programs {

namespace {

SOCKET handleOf(SocketHandle socket) { return static_cast<SOCKET>(socket); }

int chunkOf(std::size_t size) { return size > 0x7fffffff ? 0x7fffffff : static_cast<int>(size); }

} // namespace

void startWinsock()
{
    // Never cleaned up: sockets may live until the process ends.
    static std::once_flag started;
    std::call_once(started, [] {
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}

void closeSocket(SocketHandle socket)
{
    if (socket != kNoSocket) {
        ::closesocket(handleOf(socket));
    }
}

// Windows raises no signal for a peer that has gone; the sockets of this
// layer are non-blocking, so a send never waits.
long sendSome(SocketHandle socket, const void* data, std::size_t size)
{
    const int sent = ::send(handleOf(socket), static_cast<const char*>(data), chunkOf(size), 0);
    if (sent != SOCKET_ERROR) {
        return sent;
    }
    return WSAGetLastError() == WSAEWOULDBLOCK ? kWouldBlock : kSocketFailed;
}

long receiveSome(SocketHandle socket, void* buffer, std::size_t size)
{
    const int received = ::recv(handleOf(socket), static_cast<char*>(buffer), chunkOf(size), 0);
    if (received > 0) {
        return received;
    }
    if (received == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
        return kWouldBlock;
    }
    if (received == 0) {
        WSASetLastError(0); // an orderly close is no error
    }
    return kSocketFailed;
}

long receiveWaiting(SocketHandle socket, void* buffer, std::size_t size, int timeoutMs)
{
    // A receive time-out of 0 would wait for ever.
    DWORD wait = timeoutMs > 0 ? static_cast<DWORD>(timeoutMs) : 1;
    const char* option = reinterpret_cast<const char*>(&wait);
    if (!setNonBlocking(socket, false) ||
        ::setsockopt(handleOf(socket), SOL_SOCKET, SO_RCVTIMEO, option, sizeof wait) != 0) {
        setNonBlocking(socket, true);
        return kSocketFailed;
    }
    const int received = ::recv(handleOf(socket), static_cast<char*>(buffer), chunkOf(size), 0);
    const int error = received == SOCKET_ERROR ? WSAGetLastError() : 0;
    wait = 0;
    ::setsockopt(handleOf(socket), SOL_SOCKET, SO_RCVTIMEO, option, sizeof wait);
    setNonBlocking(socket, true);
    WSASetLastError(error);
    if (received > 0) {
        return received;
    }
    return error == WSAETIMEDOUT || error == WSAEWOULDBLOCK ? kWouldBlock : kSocketFailed;
}

void resetOnClose(SocketHandle socket)
{
    const linger immediate{1, 0};
    ::setsockopt(handleOf(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&immediate), sizeof immediate);
}

void setNoDelay(SocketHandle socket)
{
    const BOOL on = TRUE;
    ::setsockopt(handleOf(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

bool setNonBlocking(SocketHandle socket, bool nonBlocking)
{
    u_long mode = nonBlocking ? 1 : 0;
    return ::ioctlsocket(handleOf(socket), FIONBIO, &mode) == 0;
}

int lastSocketError() { return WSAGetLastError(); }

std::string socketErrorText(int code)
{
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string sentence = length > 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    // The system's sentences end in a line end, which a message quoting one does not want.
    while (!sentence.empty() && (sentence.back() == '\n' || sentence.back() == '\r' || sentence.back() == ' ')) {
        sentence.pop_back();
    }
    return sentence;
}

} // namespace vantor::platform::programs
