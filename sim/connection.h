// One accepted connection, served on a thread of its own so that a delayed
// answer or a stalled peer never holds up another connection. Its requests
// are answered one after the other, in the order they arrived.
#pragma once

#include "sim/frames.h"
#include "sim/net.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace plcsim {

struct Delivery;
struct Piece;
struct ServerState;

class Connection {
public:
    Connection(int number, net::UniqueFd socket, ServerState& state);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Serves requests until the peer leaves, sends what cannot be a frame, a
    // fault closes the connection or the server stops.
    void run();
    bool finished() const { return finished_.load(); }

private:
    void serveUntilClosed();
    bool serve(const std::uint8_t* frame, std::size_t size); // false: close
    bool deliver(const Delivery& delivery);                  // false: close
    bool sendPieces(const std::vector<Piece>& pieces);       // false: close
    void close();

    const int number_;
    net::UniqueFd socket_;
    ServerState& state_;
    ReadList readList_;
    std::vector<std::uint8_t> answer_;
    // Kept back by HoldUntilNext until the next request; dropped with the connection.
    std::vector<std::uint8_t> heldAnswer_;
    std::atomic<bool> finished_{false};
};

} // namespace plcsim
