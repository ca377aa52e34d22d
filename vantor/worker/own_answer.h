// Whether bytes that came back are the answer to the request the worker
// sent, and of the layout it expects. Its answers carry the request's
// transaction id and function byte; an answer that is late (a definition
// given up, a write's answer after the exchange ended) carries another
// request's, and is of another layout. Pure.
#pragma once

#include <cstdint>

namespace vantor::worker {

// The bytes of an answer that must match the request: transaction id and
// function.
constexpr int kAnswerIdBytes = 2;
constexpr int kAnswerFunctionAt = 7;

// Both frames hold at least kAnswerFunctionAt + 1 bytes.
bool answersRequest(const std::uint8_t* request, const std::uint8_t* answer);

// Where an answer of the private codes carries the number of registers of
// the list it reports.
constexpr int kAnswerRegisterCountAt = 12;

// Whether a whole answer reports a list of `registers` registers: one that
// reports another (a redefinition the controller took although its answer
// went astray) is of another layout. The answer holds at least
// kAnswerRegisterCountAt + 2 bytes.
bool reportsRegisters(const std::uint8_t* answer, int registers);

} // namespace vantor::worker
