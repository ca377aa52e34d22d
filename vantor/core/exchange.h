// One request-answer transaction on a row of the table.
#pragma once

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

// Sends sock[nport].wSendLeg bytes of request, collects the answer into
// receive (at most wReadLeg bytes) and stores the count in *received.
// 1 when exactly wReadLeg bytes came with the request's transaction id.
int DataExchange(int nport, const std::uint8_t* request, std::uint8_t* receive, int* received);

} // namespace vantor::core
