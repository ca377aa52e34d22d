// Which fault hits which request, and what a fault makes of an answer.
#pragma once

#include "sim/plcsim.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace plcsim {

// What the connection does once the request has been carried out. The pieces
// go out first, then the action applies: a request without an answer of its
// own may still send the answer an earlier request held back. A Hold, whose
// pieces are kept back, never reaches the wire: withHeldAnswer resolves it.
enum class AfterRequest {
    Answer,  // send the pieces, keep the connection
    Nothing, // keep the connection; nothing goes out for this request
    Hold,    // keep the pieces back until the next request on this connection
    Close,   // close the connection; nothing goes out for this request
    Reset,   // reset the connection; nothing goes out for this request
};

// A piece of the answer, sent after waiting pauseMs.
struct Piece {
    std::vector<std::uint8_t> bytes;
    int pauseMs = 0;
};

struct Delivery {
    AfterRequest action = AfterRequest::Answer;
    std::vector<Piece> pieces;
    // A Lag: the connection reads and answers further requests while the
    // pauses run, and their answers go out after these pieces. Each piece
    // leaves its pause after the request arrived, or after the piece before
    // it left if that is later.
    bool lagged = false;
};

// What goes back on the wire for `request` (a complete frame) under `fault`,
// given the simulator's normal `answer` to it.
Delivery shapeDelivery(const Fault& fault, const std::uint8_t* request, const std::vector<std::uint8_t>& answer);

// What goes out for a request whose shaped `delivery` is known, on a
// connection that holds `held` (empty: nothing held). The held answer goes
// first and whole, then this request's own delivery; a delivery that holds
// leaves its answer in `held` for the next request and sends no piece of its
// own. The result never holds.
Delivery withHeldAnswer(std::vector<std::uint8_t>& held, Delivery delivery);

// The faults planned so far. A planned "next requests" fault wins over the
// fault of the connection; several of them apply one after the other, in the
// order they were planned.
class FaultPlan {
public:
    void addNext(int count, const Fault& fault);
    void setForConnection(int connection, const Fault& fault);
    void clear();
    // The fault for the request that just arrived on `connection`; consumes
    // one use of a "next requests" fault.
    Fault take(int connection);

private:
    std::mutex mutex_;
    std::deque<std::pair<int, Fault>> next_; // remaining uses, fault
    std::map<int, Fault> byConnection_;
};

} // namespace plcsim
