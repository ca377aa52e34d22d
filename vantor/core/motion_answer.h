// What the controller's answer says of a motion command. Pure, no I/O.
#pragma once

#include <cstdint>

namespace vantor::core {

// The reason the motion command failed, from the `received` bytes of an
// answer that came whole and with the request's id: VANTOR_OK when the
// controller carried the command out; its error answer (function 0xE2,
// whatever its length) is a refusal with the code at byte 8.
int motionAnswerFailure(const std::uint8_t* answer, int received);

} // namespace vantor::core
