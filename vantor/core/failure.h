// The calling thread's reason for its last failed call, and the pure
// decisions that name a reason.
#pragma once

#include "vantor/core/answer_verdict.h"

#include <cstdint>
#include <string>

namespace vantor::core {

void recordFailure(int reason);
int lastFailure();
// Records VANTOR_E_ARGUMENT with `why`, the sentence that names the refused
// argument and what the call allows (argument_refusals.h): the last error's
// text says it. 0, the result of a refused call.
int refuseArgument(const std::string& why);

// The reason for a transaction that ended with `verdict`: an answer that is
// short because it is an exception or a private error answer says so, with
// its code.
int failureOf(AnswerVerdict verdict, const std::uint8_t* answer, int received);
// The reason for a failed connect attempt with this system error.
int connectFailure(int systemError);
// A kind with a system error as its detail.
int withSystemError(int kind, int systemError);

// An English sentence for a reason.
const char* reasonText(int reason);

} // namespace vantor::core
