// The socket-level steps of an exchange on a row, shared by the foreground
// transaction engine and the worker's exchange: each engine keeps its own
// loops, retries and reports around them. Every step expects the row held.
#pragma once

#include "vantor/core/connection_table.h"
#include "vantor/core/receive_accumulator.h"

#include <cstddef>
#include <cstdint>

namespace vantor::core::wire {

// Stale bytes are dropped up to this many before a request, so that a peer
// that streams without pause cannot hold the caller; the rest fails that
// transaction and goes before the next.
constexpr std::size_t kMaxStaleBytes = 64 * 1024;

// Bytes waiting now belong to a transaction that was given up (a late
// answer, or bytes beyond an answer's length): taken for the answer to the
// next request, they would shift it. After a clean transaction there are
// none, and no look is made. Clears the row's mark.
void dropStaleBytes(Row& row);

// Waits the row's receive wait for bytes to arrive and drops them: the rest
// of a transaction whose end is known to be on its way.
void dropArrivingBytes(const Row& row);

enum class Send { Whole, Failed, TimedOut };

// Sends the whole request: a send that the system cuts short is continued
// with the rest, within the row's send time-out. Only a whole request counts
// as sent; a part would put the connection out of step for every later call.
Send sendWhole(const Row& row, const std::uint8_t* request, std::size_t length);

enum class Read { Took, Nothing, PeerGone };

// One read for the bytes the answer misses, plus one byte into a probe of
// its own, so that bytes beyond the answer are seen at no extra cost (the
// probe byte is dropped with them before the next request). `waitMs` as
// platform::receive takes it.
Read readMissing(const Row& row, ReceiveAccumulator& answer, int waitMs);

} // namespace vantor::core::wire
