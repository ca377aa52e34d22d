// The listener: accepts connections, gives each a thread of its own, and
// carries out refusal by closing and reopening the listening socket.
#include "sim/plcsim.h"

#include "sim/connection.h"
#include "sim/motion.h"
#include "sim/net.h"
#include "sim/server_state.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <list>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace plcsim {
namespace {

// How often the listener reaps finished connections and retries a reopen
// that failed; new connections and the stop notification wake it at once.
constexpr int kHousekeepingMs = 100;
// Pause after running out of descriptors, so the listener does not spin.
constexpr int kAcceptBackoffMs = 50;
constexpr std::chrono::seconds kRefusalChangeWait{2};

struct RunningConnection {
    std::unique_ptr<Connection> connection;
    std::thread thread;
};

} // namespace

struct Server::Impl {
    explicit Impl(const Options& options) : state(options), animator(state.memory) {}

    void acceptLoop();
    void acceptPending();
    void applyRefusal();
    void reapFinished();
    void joinAll();

    ServerState state;
    Animator animator;

    std::mutex lifecycleMutex; // start and stop
    std::atomic<bool> running{false};
    std::thread acceptor;
    std::atomic<std::uint16_t> port{0};
    std::atomic<int> accepted{0};

    // Owned by the acceptor thread while running.
    net::Endpoint endpoint; // the bound address and port
    net::UniqueFd listener; // listening, or only bound to hold the port while refusing
    bool listening = false;
    std::list<RunningConnection> connections;

    // Refusal is asked for by any thread and carried out by the acceptor.
    net::Waker controlWake;
    std::mutex controlMutex;
    std::condition_variable controlDone;
    bool refuseWanted = false;
    bool refusing = false;
    std::string lastError;
};

void Server::Impl::acceptLoop()
{
    for (;;) {
        pollfd fds[3] = {
            {state.stop.fd(), POLLIN, 0}, {controlWake.fd(), POLLIN, 0}, {listening ? listener.get() : -1, POLLIN, 0}};
        if (::poll(fds, 3, kHousekeepingMs) < 0 && errno != EINTR) {
            net::waitFor(-1, 0, state.stop.fd(), kAcceptBackoffMs);
        }
        if (fds[0].revents != 0) {
            break;
        }
        if (fds[1].revents != 0) {
            controlWake.drain();
        }
        const bool connectionWaiting = (fds[2].revents & POLLIN) != 0;
        applyRefusal();
        if (connectionWaiting && listening) {
            acceptPending();
        }
        reapFinished();
    }
    joinAll();
    listener.reset();
    listening = false;
}

void Server::Impl::acceptPending()
{
    for (;;) {
        const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                net::waitFor(-1, 0, state.stop.fd(), kAcceptBackoffMs);
            }
            return; // EAGAIN: nobody else is waiting
        }
        net::UniqueFd socket(fd);
        net::setNoDelay(fd);
        auto connection = std::make_unique<Connection>(accepted.fetch_add(1), std::move(socket), state);
        try {
            std::thread thread([serving = connection.get()] { serving->run(); });
            connections.push_back({std::move(connection), std::move(thread)});
        } catch (const std::system_error&) {
            // No thread to serve it: the connection closes as it goes out of scope.
        }
    }
}

void Server::Impl::applyRefusal()
{
    bool refuse = false;
    {
        std::lock_guard<std::mutex> lock(controlMutex);
        refuse = refuseWanted;
    }
    std::string error;
    if (refuse && listening) {
        // Closing the listener makes the kernel refuse connects (ECONNREFUSED);
        // a socket bound to the same port but not listening keeps it ours.
        listener.reset();
        listening = false;
        listener = net::bindSocket(endpoint, error);
    } else if (!refuse && !listening) {
        if (!listener.valid()) {
            listener = net::bindSocket(endpoint, error);
        }
        if (listener.valid() && net::startListening(listener.get(), error)) {
            listening = true;
        } else {
            listener.reset(); // tried again at the next round
        }
    }
    {
        std::lock_guard<std::mutex> lock(controlMutex);
        refusing = !listening;
        if (!error.empty()) {
            lastError = error;
        }
    }
    controlDone.notify_all();
}

void Server::Impl::reapFinished()
{
    for (auto it = connections.begin(); it != connections.end();) {
        if (it->connection->finished()) {
            it->thread.join();
            it = connections.erase(it);
        } else {
            ++it;
        }
    }
}

void Server::Impl::joinAll()
{
    for (auto& running : connections) {
        running.thread.join();
    }
    connections.clear();
}

Server::Server(Options options) : impl_(std::make_unique<Impl>(options)) {}

Server::~Server() { stop(); }

bool Server::start()
{
    std::lock_guard<std::mutex> lifecycle(impl_->lifecycleMutex);
    Impl& impl = *impl_;
    if (impl.running) {
        return true;
    }
    bool refuse = false;
    {
        std::lock_guard<std::mutex> lock(impl.controlMutex);
        refuse = impl.refuseWanted;
    }
    std::string error;
    net::Endpoint endpoint;
    net::UniqueFd listener;
    if (net::resolve(impl.state.options.bind, impl.state.options.port, endpoint, error)) {
        listener = net::bindSocket(endpoint, error);
    }
    // Refused from the start: the port is bound, so port() tells it, but nothing listens.
    if (!listener.valid() || (!refuse && !net::startListening(listener.get(), error))) {
        std::lock_guard<std::mutex> lock(impl.controlMutex);
        impl.lastError = error;
        return false;
    }
    impl.port = net::localPort(listener.get());
    impl.endpoint = net::withPort(endpoint, impl.port);
    impl.listener = std::move(listener);
    impl.listening = !refuse;
    {
        std::lock_guard<std::mutex> lock(impl.controlMutex);
        impl.refusing = refuse;
    }
    impl.state.stop.drain(); // a restart after stop()
    if (impl.state.options.verbose) {
        impl.state.trace.start();
    }
    if (impl.state.options.animate) {
        impl.animator.start();
    }
    impl.acceptor = std::thread([&impl] { impl.acceptLoop(); });
    impl.running = true;
    return true;
}

void Server::stop()
{
    std::lock_guard<std::mutex> lifecycle(impl_->lifecycleMutex);
    if (!impl_->running) {
        return;
    }
    impl_->state.stop.notify();
    impl_->acceptor.join();
    impl_->animator.stop();
    impl_->state.trace.stop(); // after the connections, so that their last lines go out
    {
        std::lock_guard<std::mutex> lock(impl_->controlMutex);
        impl_->running = false;
    }
    impl_->controlDone.notify_all();
}

std::uint16_t Server::port() const { return impl_->port; }

std::string Server::lastError() const
{
    std::lock_guard<std::mutex> lock(impl_->controlMutex);
    return impl_->lastError;
}

bool Server::coil(std::uint16_t address) const
{
    return impl_->state.memory.withBanks([&](const Banks& banks) { return banks.coils[address] != 0; });
}

void Server::setCoil(std::uint16_t address, bool value)
{
    impl_->state.memory.withBanks([&](Banks& banks) { banks.coils[address] = value ? 1 : 0; });
}

bool Server::discreteInput(std::uint16_t address) const
{
    return impl_->state.memory.withBanks([&](const Banks& banks) { return banks.discreteInputs[address] != 0; });
}

void Server::setDiscreteInput(std::uint16_t address, bool value)
{
    impl_->state.memory.withBanks([&](Banks& banks) { banks.discreteInputs[address] = value ? 1 : 0; });
}

std::uint16_t Server::holding(std::uint16_t address) const
{
    return impl_->state.memory.withBanks([&](const Banks& banks) { return banks.holding[address]; });
}

void Server::setHolding(std::uint16_t address, std::uint16_t value)
{
    impl_->state.memory.withBanks([&](Banks& banks) { banks.holding[address] = value; });
}

std::uint16_t Server::input(std::uint16_t address) const
{
    return impl_->state.memory.withBanks([&](const Banks& banks) { return banks.input[address]; });
}

void Server::setInput(std::uint16_t address, std::uint16_t value)
{
    impl_->state.memory.withBanks([&](Banks& banks) { banks.input[address] = value; });
}

void Server::refuseConnections(bool refuse)
{
    Impl& impl = *impl_;
    std::unique_lock<std::mutex> lock(impl.controlMutex);
    impl.refuseWanted = refuse;
    if (!impl.running) {
        return; // start() honours the wish
    }
    impl.controlWake.notify();
    impl.controlDone.wait_for(lock, kRefusalChangeWait, [&] { return impl.refusing == refuse || !impl.running; });
}

void Server::faultNext(int count, const Fault& fault) { impl_->state.faults.addNext(count, fault); }

void Server::faultConnection(int connection, const Fault& fault)
{
    impl_->state.faults.setForConnection(connection, fault);
}

void Server::clearFaults() { impl_->state.faults.clear(); }

std::vector<Request> Server::requests() const { return impl_->state.requests.all(); }

std::size_t Server::requestCount() const { return impl_->state.requests.count(); }

void Server::clearRequests() { impl_->state.requests.clear(); }

int Server::acceptedConnections() const { return impl_->accepted; }

int Server::openConnections() const { return impl_->state.openConnections; }

} // namespace plcsim
