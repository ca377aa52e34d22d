#include "system.h"

#include "vantor/platform/programs/broken_pipe.h"
#include "vantor/platform/programs/console_interrupt.h"
#include "vantor/platform/programs/ipv4_text.h"
#include "vantor/platform/programs/readiness.h"
#include "vantor/platform/programs/tcp_listener.h"

#include <chrono>
#include <utility>

namespace gateway {

namespace {

// How long a reply waits each time for room to send before it is given up.
constexpr int kSendWaitMs = 2000;

// One wait for `socket` to turn ready for `interest`; false when the time ran out.
bool waitFor(programs::SocketHandle socket, programs::Interest interest, int timeoutMs)
{
    programs::WaitItem item{socket, interest};
    return programs::waitReady(&item, 1, timeoutMs) > 0;
}

} // namespace

std::int32_t networkOrderAddress(const std::string& dotted)
{
    std::uint32_t address = 0;
    // All bits set for an address that is none, as the system's inet_addr gives it.
    if (!programs::ipv4NetworkOrder(dotted, address))
        return -1;
    return static_cast<std::int32_t>(address);
}

void catchStopSignals()
{
    programs::catchConsoleInterrupt();
    programs::ignoreBrokenPipes();
}

bool stopRequested() { return programs::consoleInterrupted(); }

bool Listener::listen(const std::string& address, int port, std::string& error)
{
    programs::Endpoint endpoint;
    if (!programs::parseNumericAddress(address, endpoint) || endpoint.v6) {
        error = "'" + address + "' is not an IPv4 address";
        return false;
    }
    endpoint.port = static_cast<std::uint16_t>(port);
    programs::Socket socket = programs::bindSocket(endpoint, error);
    if (!socket.valid() || !programs::startListening(socket.get(), error))
        return false;
    const std::uint16_t bound = programs::localPort(socket.get());
    if (bound == 0) {
        error = "the port it listens on cannot be told";
        return false;
    }
    socket_ = std::move(socket);
    port_ = bound;
    return true;
}

programs::Socket Listener::accept(int timeoutMs)
{
    programs::Socket connection;
    if (socket_.valid() && waitFor(socket_.get(), programs::Interest::Readable, timeoutMs))
        programs::acceptOne(socket_.get(), connection);
    return connection;
}

std::string receiveRequest(programs::SocketHandle connection, int timeoutMs, std::size_t limit)
{
    std::string request;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (request.size() < limit && request.find("\r\n\r\n") == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !waitFor(connection, programs::Interest::Readable, static_cast<int>(left.count())))
            break;
        char chunk[1024];
        // The accepted socket never waits: a readiness that finds nothing
        // (kWouldBlock) waits again, within the same deadline.
        const long got = programs::receiveSome(connection, chunk, sizeof chunk);
        if (got == programs::kSocketFailed)
            break;
        request.append(chunk, static_cast<std::size_t>(got));
    }
    return request;
}

void sendAndClose(programs::Socket connection, const std::string& reply)
{
    std::size_t sent = 0;
    while (sent < reply.size()) {
        if (!waitFor(connection.get(), programs::Interest::Writable, kSendWaitMs))
            break;
        const long done = programs::sendSome(connection.get(), reply.data() + sent, reply.size() - sent);
        if (done == programs::kSocketFailed)
            break;
        sent += static_cast<std::size_t>(done);
    }
}

} // namespace gateway
