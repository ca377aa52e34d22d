// Whether the answer to a soft-element read carries the data asked for. Pure.
#pragma once

namespace merrow {

// True when `response` (the received bytes of the whole frame) answers a read
// of n items with function code `requestedFunction` (1 coils, 3 registers)
// with all of them: the same function code, a byte count announcing at least
// the items' data (a byte per eight coils, two per register), and those bytes
// among the received ones. A larger byte count is accepted; the read takes
// only the items it asked for. An answer of another function code (an
// exception, or a peer answering with another read) or one announcing fewer
// bytes does not give the caller the data, whatever its length and
// transaction id. False for any other requested code and for n below 1.
bool ReadAnswerComplete(int n, int requestedFunction, const unsigned char* response, int received);

// Why an answer that ReadAnswerComplete refuses gives no data, for
// mbtcpLastError: an exception answer to `requestedFunction` (function code
// + 0x80) padded to the length Vantor expected is VANTOR_E_EXCEPTION with
// its exception code, as the short one is; any other is
// VANTOR_E_UNEXPECTED_ANSWER.
int IncompleteReadReason(int requestedFunction, const unsigned char* response, int received);

} // namespace merrow
