#include "vantor/platform/programs/socket_inspection.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace vantor::platform::programs {

namespace {

int timeoutMs(SocketHandle socket, int option)
{
    timeval tv{};
    socklen_t size = sizeof tv;
    if (::getsockopt(static_cast<int>(socket), SOL_SOCKET, option, &tv, &size) != 0) {
        return -1;
    }
    return static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
}

} // namespace

int sendTimeoutMs(SocketHandle socket) { return timeoutMs(socket, SO_SNDTIMEO); }
int receiveTimeoutMs(SocketHandle socket) { return timeoutMs(socket, SO_RCVTIMEO); }

SocketMode socketMode(SocketHandle socket)
{
    const int flags = ::fcntl(static_cast<int>(socket), F_GETFL);
    if (flags < 0) {
        return SocketMode::Unknown;
    }
    return (flags & O_NONBLOCK) != 0 ? SocketMode::NonBlocking : SocketMode::Blocking;
}

} // namespace vantor::platform::programs
