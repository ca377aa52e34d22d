// Batch answers carry transaction id 0, whichever batch call they answer:
// nothing on the wire tells a late answer from the one the next batch call
// waits for. These decisions say when a connection can no longer tell them
// apart. Pure, no I/O.
#pragma once

#include <cstdint>

namespace vantor::core {

// After a batch transaction that collected `received` bytes into `answer`
// and was `accepted` or not: whether an answer to it may still be on its
// way. Only an accepted answer, or one whole frame of id 0 (an error answer
// shorter than expected, say), settles it; nothing at all, part of a frame,
// or another transaction's answer do not.
bool batchAnswerMayStillCome(bool accepted, const std::uint8_t* answer, int received);

} // namespace vantor::core
