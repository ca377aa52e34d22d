#include "sim/connection.h"

#include "sim/faults.h"
#include "sim/motion.h"
#include "sim/request_text.h"
#include "sim/server_state.h"

#include <algorithm>
#include <array>
#include <exception>

namespace plcsim {
namespace {

// How long one wait for bytes lasts before it is simply started again; the
// stop notification ends it at once.
constexpr int kIdleWaitMs = 1000;
constexpr std::size_t kReceiveChunk = 8192;

// Room for `more` bytes without growing past the longest frame, which the
// vector's own doubling would reach twice over.
void reserveFor(std::vector<std::uint8_t>& buffer, std::size_t more)
{
    const std::size_t needed = buffer.size() + more;
    if (needed > buffer.capacity()) {
        buffer.reserve(std::min(frames::kMaxFrameSize, std::max(needed, 2 * buffer.capacity())));
    }
}

} // namespace

Connection::Connection(int number, net::Socket socket, ServerState& state)
        : number_(number), socket_(std::move(socket)), state_(state)
{
    state_.openConnections.fetch_add(1);
}

Connection::~Connection() { close(); }

void Connection::close()
{
    if (socket_.valid()) {
        socket_.reset();
        state_.openConnections.fetch_sub(1);
    }
}

void Connection::run()
{
    try {
        serveUntilClosed();
    } catch (const std::exception&) {
        // Out of memory: this connection goes, the server stays.
    }
    close();
    finished_.store(true);
}

void Connection::serveUntilClosed()
{
    std::vector<std::uint8_t> pending;
    std::array<std::uint8_t, kReceiveChunk> chunk;
    bool open = true;
    while (open) {
        // Answer every complete frame received so far, then read more.
        std::size_t used = 0;
        for (;;) {
            const std::ptrdiff_t size = frames::frameSize(pending.data() + used, pending.size() - used);
            if (size == frames::kNotAFrame) {
                open = false; // not Modbus: drop this peer, nobody else
                break;
            }
            if (size == 0) {
                break;
            }
            if (!serve(pending.data() + used, static_cast<std::size_t>(size))) {
                open = false;
                break;
            }
            used += static_cast<std::size_t>(size);
        }
        if (!open) {
            break;
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));

        const net::WaitResult wait =
            net::waitFor(socket_.get(), net::Interest::Readable, state_.stop, waitBeforeNextLagged(kIdleWaitMs));
        if (wait != net::WaitResult::Ready && wait != net::WaitResult::TimedOut) {
            break;
        }
        if (!sendLagged(Lagged::Due)) {
            break;
        }
        if (wait == net::WaitResult::TimedOut) {
            continue;
        }
        // What is pending is less than one frame, so there is always room;
        // never reading past the longest frame bounds the buffer by it.
        const std::size_t room = std::min(kReceiveChunk, frames::kMaxFrameSize - pending.size());
        const long received = vantor::platform::programs::receiveSome(socket_.get(), chunk.data(), room);
        if (received > 0) {
            reserveFor(pending, static_cast<std::size_t>(received));
            pending.insert(pending.end(), chunk.begin(), chunk.begin() + received);
        } else if (received == vantor::platform::programs::kSocketFailed) {
            open = false; // the peer left or the connection broke
        }
    }
}

bool Connection::serve(const std::uint8_t* frame, std::size_t size)
{
    const Clock::time_point arrived = Clock::now();
    // A request counts as received before its fault decides what happens.
    state_.requests.add(number_, frame, size);
    if (state_.options.verbose) {
        state_.trace.post(describeRequest(number_, frame, size));
    }
    const Fault fault = state_.faults.take(number_);

    // Every request read is carried out; a fault changes only what goes back.
    state_.memory.withBanks([&](Banks& banks) {
        if (state_.options.advanceEveryRequest) {
            advanceAxes(banks);
        }
        frames::answer(frame, size, banks, readList_, answer_);
    });

    if (fault.kind == FaultKind::None && heldAnswer_.empty() && lagged_.empty()) {
        return sendAnswerBytes(answer_.data(), answer_.size());
    }
    const Delivery delivery = withHeldAnswer(heldAnswer_, shapeDelivery(fault, frame, answer_));
    if (delivery.lagged) {
        queueLagged(delivery, arrived);
        return true;
    }
    // Answers keep the order of their requests: the lagged ones go first.
    return sendLagged(Lagged::All) && deliver(delivery);
}

bool Connection::sendAnswerBytes(const std::uint8_t* bytes, std::size_t size)
{
    if (!net::sendAll(socket_.get(), bytes, size, state_.stop)) {
        return false;
    }
    lastAnswerLeft_ = Clock::now();
    return true;
}

void Connection::queueLagged(const Delivery& delivery, Clock::time_point arrived)
{
    // Each piece waits for the one before it to leave, as a stack holding
    // back small segments waits for the acknowledgement of the one before.
    Clock::time_point before = lagged_.empty() ? lastAnswerLeft_ : lagged_.back().due;
    for (const Piece& piece : delivery.pieces) {
        before = std::max(arrived, before) + std::chrono::milliseconds(piece.pauseMs);
        lagged_.push_back({before, piece.bytes});
    }
}

bool Connection::sendLagged(Lagged which)
{
    while (!lagged_.empty()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(lagged_.front().due - Clock::now()).count();
        if (left > 0) {
            if (which == Lagged::Due) {
                return true;
            }
            // As a pause does: the wait ends early only when the peer hangs up
            // or the server stops.
            if (net::waitFor(socket_.get(), net::Interest::HangUp, state_.stop, static_cast<int>(left)) !=
                net::WaitResult::TimedOut) {
                return false;
            }
        }
        const std::vector<std::uint8_t> bytes = std::move(lagged_.front().bytes);
        lagged_.pop_front();
        if (!sendAnswerBytes(bytes.data(), bytes.size())) {
            return false;
        }
    }
    return true;
}

int Connection::waitBeforeNextLagged(int idleWaitMs) const
{
    if (lagged_.empty()) {
        return idleWaitMs;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(lagged_.front().due - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, idleWaitMs));
}

bool Connection::deliver(const Delivery& delivery)
{
    if (!sendPieces(delivery.pieces)) {
        return false;
    }
    switch (delivery.action) {
    case AfterRequest::Answer:
    case AfterRequest::Nothing:
    case AfterRequest::Hold: // not met: withHeldAnswer keeps the answer and leaves Nothing
        return true;
    case AfterRequest::Close: return false;
    case AfterRequest::Reset: vantor::platform::programs::resetOnClose(socket_.get()); return false;
    }
    return false;
}

bool Connection::sendPieces(const std::vector<Piece>& pieces)
{
    for (const Piece& piece : pieces) {
        // A pause may last an hour: it ends early when the peer hangs up, so
        // that a client gone meanwhile does not keep a thread and a socket.
        // Only the hang-up or an error counts, not new requests: those are
        // answered after this one.
        if (piece.pauseMs > 0 && net::waitFor(socket_.get(), net::Interest::HangUp, state_.stop, piece.pauseMs) !=
                                     net::WaitResult::TimedOut) {
            return false; // the server stops or the peer left
        }
        if (!sendAnswerBytes(piece.bytes.data(), piece.bytes.size())) {
            return false;
        }
    }
    return true;
}

} // namespace plcsim
