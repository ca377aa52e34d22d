// What a test reads back from a socket the library set up.
#pragma once

#include "vantor/platform/programs/tcp_socket.h"

namespace vantor::platform::programs {

// The socket's send and receive time-outs in milliseconds (0: none); -1 when
// they cannot be read.
int sendTimeoutMs(SocketHandle socket);
int receiveTimeoutMs(SocketHandle socket);

enum class SocketMode { Blocking, NonBlocking, Unknown };
// POSIX reads the mode. Windows cannot tell it: there a receive that peeks
// decides, which needs a receive time-out on the socket and no data waiting
// (a blocking socket waits that long once); else Unknown.
SocketMode socketMode(SocketHandle socket);

} // namespace vantor::platform::programs
