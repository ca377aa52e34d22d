// One request-answer transaction on a row of the table.
#pragma once

#include "vantor/core/request_frames.h"

#include <cstddef>
#include <cstdint>

namespace vantor::core {

// The receive loop: a whole answer waits at most this many reads, each as
// long as the socket's receive wait, with a pause after each empty one.
constexpr int kReceiveAttempts = 100;
constexpr int kEmptyReadPauseMs = 1;
// Once part of an answer is in, at most this many reads complete it.
constexpr int kCompletionReads = 3;
constexpr int kCompletionPauseMs = 5;
constexpr int kSendRetryPauseMs = 200;

// Row held (sock[nport].csPort). Takes the exchange lock of the setting in
// force (exchange_lock.h), sends lengths.send bytes
// of request, collects the answer into receive (at most lengths.read bytes)
// and stores the count in *received. 1 when exactly lengths.read bytes came
// with the request's transaction id.
int DataExchange(int nport, FrameLengths lengths, const std::uint8_t* request, std::uint8_t* receive, int* received);

} // namespace vantor::core
