// The worker thread's loop: its own connection, the definition exchange,
// then cyclic reads, with the queued write requests in their place.
#pragma once

#include "vantor/worker/worker_record.h"

#include <cstddef>
#include <cstdint>

namespace vantor::worker {

constexpr int kStartPauseMs = 1000;
constexpr int kConnectPauseMs = 200;
constexpr int kSendRetryPauseMs = 200;
constexpr int kReceiveCalls = 5;
constexpr int kEmptyReceivePauseMs = 5;
// A write request that has failed this many times is dropped with its writes.
constexpr int kWriteAttempts = 7;
// Register data of an answer starts here; in a write request's answer one byte later.
constexpr std::size_t kAnswerDataStart = 14;
constexpr std::size_t kWriteAnswerDataStart = 15;
// The answer to a write request on a connection that holds no definition:
// the write answer's header with an empty list.
constexpr int kUndefinedWriteAnswerBytes = 15;

// Sends `length` bytes of `request` on the worker's row and collects up to
// `expected` bytes in `response`, in at most kReceiveCalls receive calls.
// The count received, or 0 when nothing came.
// Holds the row's lock throughout, so that no connect replaces the socket
// under it; when one did so since the pass began (rec->passConnection),
// nothing is sent, rec->passReplaced is set and the result is 0.
int ExDataExchange(APIEX_DATA* rec, const std::uint8_t* request, std::size_t length, std::uint8_t* response,
                   int expected);

// The definition exchange for the record's mode and axis count; on success
// (any bytes back) the cyclic read request, the expected length and the
// layout follow it, and it holds on the pass's connection; the image takes
// the answer only when it is whole. The bytes received, or 0.
int DefineReadList(APIEX_DATA* rec);

// The thread's body: runs passes until the record is stopped; 0.
int ApiExProcess(APIEX_DATA* rec);

} // namespace vantor::worker
