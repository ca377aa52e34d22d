// A listening socket on 127.0.0.1 for the small servers of the tests' own:
// the system picks a free port, so that tests running side by side never
// meet, and the socket is closed when the listener goes.
#pragma once

#include "vantor/platform/programs/readiness.h"
#include "vantor/platform/programs/tcp_client.h"
#include "vantor/platform/programs/tcp_listener.h"

#include <chrono>
#include <cstdint>

namespace testsupport {

namespace programs = vantor::platform::programs;

class LoopbackListener {
public:
    // `backlog` as listen() takes it: a test that wants handshakes left
    // hanging passes 0 and fills it.
    explicit LoopbackListener(int backlog = 16)
    {
        std::uint16_t port = 0;
        socket_ = programs::listenOnLoopback(backlog, port);
        port_ = socket_.valid() ? port : 0;
    }

    bool listening() const { return socket_.valid(); }
    int port() const { return port_; }
    // For a server that waits on its connections and the listener at once.
    programs::SocketHandle socket() const { return socket_.get(); }

    // A connection that arrives within `bound` (none at all when it is 0,
    // for a server that has seen the listener readable); not valid when none
    // came. The connection is non-blocking.
    programs::Socket accept(std::chrono::milliseconds bound) const
    {
        programs::Socket accepted;
        programs::WaitItem ready{socket_.get(), programs::Interest::Readable};
        if (!socket_.valid() || programs::waitReady(&ready, 1, static_cast<int>(bound.count())) <= 0)
            return accepted;
        while (programs::acceptOne(socket_.get(), accepted) == programs::AcceptResult::Retry) {
        }
        return accepted;
    }

private:
    programs::Socket socket_;
    int port_ = 0;
};

} // namespace testsupport
