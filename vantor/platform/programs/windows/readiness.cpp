#include "vantor/platform/programs/readiness.h"

#include "vantor/platform/programs/windows/winsock_start.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantor::platform::programs {

namespace {

using Clock = std::chrono::steady_clock;

// How often a hang-up is looked for behind data already waiting, which
// select() cannot wait for.
constexpr int kHangUpStepMs = 10;

SOCKET handleOf(SocketHandle socket) { return static_cast<SOCKET>(socket); }

timeval toTimeval(int milliseconds)
{
    timeval wait{};
    wait.tv_sec = milliseconds / 1000;
    wait.tv_usec = (milliseconds % 1000) * 1000;
    return wait;
}

enum class PeerState { HungUp, DataWaiting, Quiet };

// A look at what waits on a readable socket, taking nothing away.
PeerState peek(SocketHandle socket)
{
    char byte = 0;
    const int got = ::recv(handleOf(socket), &byte, 1, MSG_PEEK);
    if (got > 0) {
        return PeerState::DataWaiting;
    }
    if (got == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) {
        return PeerState::Quiet;
    }
    return PeerState::HungUp; // an orderly close (0) or a broken connection
}

int millisecondsLeft(Clock::time_point deadline)
{
    const auto now = Clock::now();
    return now >= deadline ? 0 : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
}

} // namespace

int waitReady(WaitItem* items, std::size_t count, int timeoutMs)
{
    if (count > FD_SETSIZE) {
        WSASetLastError(WSAEINVAL);
        return -1;
    }
    const bool forever = timeoutMs < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
    std::vector<bool> dataBehind(count, false);
    for (;;) {
        fd_set readable, writable, failed;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        bool anySocket = false;
        bool stepping = false;
        for (std::size_t i = 0; i < count; ++i) {
            items[i].ready = false;
            if (items[i].socket == kNoSocket) {
                continue;
            }
            const SOCKET socket = handleOf(items[i].socket);
            anySocket = true;
            FD_SET(socket, &failed);
            if (items[i].interest == Interest::Writable) {
                FD_SET(socket, &writable);
            } else if (items[i].interest == Interest::Readable || !dataBehind[i]) {
                FD_SET(socket, &readable);
            } else {
                stepping = true;
            }
        }
        int wait = forever ? INFINITE : millisecondsLeft(deadline);
        if (stepping && (forever || wait > kHangUpStepMs)) {
            wait = kHangUpStepMs;
        }
        if (!anySocket) {
            // select() wants at least one socket: a wait on none is a pause.
            Sleep(forever ? INFINITE : static_cast<DWORD>(wait));
            return 0;
        }
        timeval waitTime = toTimeval(wait);
        const bool bounded = !forever || stepping;
        if (::select(0, &readable, &writable, &failed, bounded ? &waitTime : nullptr) == SOCKET_ERROR) {
            return -1;
        }
        int ready = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (items[i].socket == kNoSocket) {
                continue;
            }
            const SOCKET socket = handleOf(items[i].socket);
            bool isReady = FD_ISSET(socket, &failed) || FD_ISSET(socket, &writable);
            const bool readableNow = FD_ISSET(socket, &readable) != 0;
            if (items[i].interest != Interest::HangUp) {
                isReady = isReady || readableNow;
            } else if (!isReady && (readableNow || dataBehind[i])) {
                const PeerState state = peek(items[i].socket);
                dataBehind[i] = state == PeerState::DataWaiting;
                isReady = state == PeerState::HungUp;
            }
            items[i].ready = isReady;
            ready += isReady ? 1 : 0;
        }
        // Else a wait cut short, or data found behind a hang-up looked for: on until the deadline.
        if (ready > 0 || (!forever && millisecondsLeft(deadline) == 0)) {
            return ready;
        }
    }
}

// A UDP socket on loopback that sends to itself: readable while a datagram
// waits, which select() can wait for beside the other sockets.
Waker::Waker()
{
    startWinsock();
    const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket == INVALID_SOCKET) {
        throw std::runtime_error("socket: " + socketErrorText(WSAGetLastError()));
    }
    socket_.reset(static_cast<SocketHandle>(socket));
    SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        !setNonBlocking(socket_.get(), true)) {
        throw std::runtime_error("waker socket: " + socketErrorText(WSAGetLastError()));
    }
}

void Waker::notify()
{
    // A full receive buffer still leaves the socket readable, which is all a notification needs.
    const char one = 1;
    ::send(handleOf(socket_.get()), &one, 1, 0);
}

void Waker::drain()
{
    char scratch[64];
    while (::recv(handleOf(socket_.get()), scratch, sizeof scratch, 0) > 0) {
    }
}

} // namespace vantor::platform::programs
