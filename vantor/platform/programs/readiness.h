// Waiting for several sockets at once, and a waker that ends such a wait
// from another thread.
#pragma once

#include "vantor/platform/programs/tcp_socket.h"

#include <cstddef>

namespace vantor::platform::programs {

enum class Interest {
    Readable, // data, a hang-up or an error
    Writable, // room to send, or an error
    HangUp    // only the peer's hang-up or an error, not data it sent
};

struct WaitItem {
    SocketHandle socket; // kNoSocket: left out of the wait
    Interest interest;
    bool ready = false; // set by waitReady
};

// Waits at most `timeoutMs` for any item to turn ready and marks those that
// are. The number ready, 0 when none is (the time ran out or a signal cut the
// wait short: the caller looks at its own deadline), -1 when the wait failed.
// Where the system cannot wait for a hang-up behind data already waiting,
// such an item is looked at again every few milliseconds.
int waitReady(WaitItem* items, std::size_t count, int timeoutMs);

// A socket that turns readable once notified and stays so until drained:
// every thread waiting on it sees the one notification.
class Waker {
public:
    Waker(); // throws std::runtime_error when the system gives no socket
    void notify();
    void drain();
    SocketHandle socket() const { return socket_.get(); }

private:
    Socket socket_;
};

} // namespace vantor::platform::programs
