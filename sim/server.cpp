// The listener: accepts connections, gives each a thread of its own, and
// carries out refusal by closing and reopening the listening socket.
#include "sim/plcsim.h"

#include "sim/connection.h"
#include "sim/motion.h"
#include "sim/net.h"
#include "sim/server_state.h"

#include <atomic>
#include <condition_variable>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

namespace plcsim {
namespace {

namespace programs = vantor::platform::programs;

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
    net::Socket listener;   // listening, or only bound to hold the port while refusing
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
        programs::WaitItem items[3] = {{state.stop.socket(), net::Interest::Readable},
                                       {controlWake.socket(), net::Interest::Readable},
                                       {listening ? listener.get() : programs::kNoSocket, net::Interest::Readable}};
        if (programs::waitReady(items, 3, kHousekeepingMs) < 0) {
            net::waitFor(programs::kNoSocket, net::Interest::Readable, state.stop, kAcceptBackoffMs);
        }
        if (items[0].ready) {
            break;
        }
        if (items[1].ready) {
            controlWake.drain();
        }
        const bool connectionWaiting = items[2].ready;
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
        net::Socket socket;
        const programs::AcceptResult result = programs::acceptOne(listener.get(), socket);
        if (result == programs::AcceptResult::Retry) {
            continue;
        }
        if (result == programs::AcceptResult::OutOfResources) {
            net::waitFor(programs::kNoSocket, net::Interest::Readable, state.stop, kAcceptBackoffMs);
        }
        if (result != programs::AcceptResult::Accepted) {
            return; // nobody else is waiting, or no room for now
        }
        // Answers are small; each must leave at once, and split pieces separately.
        programs::setNoDelay(socket.get());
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
        listener = programs::bindSocket(endpoint, error);
    } else if (!refuse && !listening) {
        if (!listener.valid()) {
            listener = programs::bindSocket(endpoint, error);
        }
        if (listener.valid() && programs::startListening(listener.get(), error)) {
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
    net::Socket listener;
    if (net::resolve(impl.state.options.bind, impl.state.options.port, endpoint, error)) {
        listener = programs::bindSocket(endpoint, error);
    }
    // Refused from the start: the port is bound, so port() tells it, but nothing listens.
    if (!listener.valid() || (!refuse && !programs::startListening(listener.get(), error))) {
        std::lock_guard<std::mutex> lock(impl.controlMutex);
        impl.lastError = error;
        return false;
    }
    impl.port = programs::localPort(listener.get());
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
