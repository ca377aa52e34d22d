// One accepted connection, served on a thread of its own so that a delayed
// answer or a stalled peer never holds up another connection. Its requests
// are answered one after the other, in the order they arrived.
#pragma once

#include "sim/frames.h"
#include "sim/net.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace plcsim {

struct Delivery;
struct Piece;
struct ServerState;

class Connection {
public:
    Connection(int number, net::Socket socket, ServerState& state);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Serves requests until the peer leaves, sends what cannot be a frame, a
    // fault closes the connection or the server stops.
    void run();
    bool finished() const { return finished_.load(); }

private:
    using Clock = std::chrono::steady_clock;
    // An answer of a Lag, waiting for its time to leave.
    struct LaggedAnswer {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
    };
    enum class Lagged { Due, All };

    void serveUntilClosed();
    bool serve(const std::uint8_t* frame, std::size_t size);           // false: close
    bool deliver(const Delivery& delivery);                            // false: close
    bool sendPieces(const std::vector<Piece>& pieces);                 // false: close
    bool sendAnswerBytes(const std::uint8_t* bytes, std::size_t size); // false: close
    void queueLagged(const Delivery& delivery, Clock::time_point arrived);
    // Sends the lagged answers whose time has come, or all of them, each at
    // its time; false: close.
    bool sendLagged(Lagged which);
    // How long the reading loop may wait before a lagged answer is due.
    int waitBeforeNextLagged(int idleWaitMs) const;
    void close();

    const int number_;
    net::Socket socket_;
    ServerState& state_;
    ReadList readList_;
    std::vector<std::uint8_t> answer_;
    // Kept back by HoldUntilNext until the next request; dropped with the connection.
    std::vector<std::uint8_t> heldAnswer_;
    // Answers of Lag faults, in the order they go out; dropped with the connection.
    std::deque<LaggedAnswer> lagged_;
    Clock::time_point lastAnswerLeft_{};
    std::atomic<bool> finished_{false};
};

} // namespace plcsim
