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

// What the connection does once the request has been carried out.
enum class AfterRequest {
    Answer,  // send the pieces
    Nothing, // keep the connection, send nothing
    Close,   // close the connection, send nothing
    Reset,   // reset the connection, send nothing
};

// A piece of the answer, sent after waiting pauseMs.
struct Piece {
    std::vector<std::uint8_t> bytes;
    int pauseMs = 0;
};

struct Delivery {
    AfterRequest action = AfterRequest::Answer;
    std::vector<Piece> pieces;
};

// What goes back on the wire for `request` (a complete frame) under `fault`,
// given the simulator's normal `answer` to it.
Delivery shapeDelivery(const Fault& fault, const std::uint8_t* request, const std::vector<std::uint8_t>& answer);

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
