// The calling thread's reason for its last failed call, and the pure
// decisions that name a reason.
#pragma once

#include "vantor/core/answer_verdict.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vantor::core {

void recordFailure(int reason);
int lastFailure();
// Records VANTOR_E_ARGUMENT with `why`, the sentence that names the refused
// argument and what the call allows (argument_refusals.h): the last error's
// text says it. 0, the result of a refused call.
int refuseArgument(const std::string& why);
// Records VANTOR_E_UNKNOWN_HOST for `host`, with the resolver's reason
// `why` (may be empty): the last error's text names the host. 0, the result
// of the failed call.
int unknownHost(const std::string& host, const std::string& why);
// A host name as the texts show it: at most kMostHostShown characters (a
// longest DNS name), each outside printable ASCII as '?'.
constexpr std::size_t kMostHostShown = 253;
std::string shownHost(const std::string& host);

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
