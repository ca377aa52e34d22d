#include "merrow/read_answer.h"

#include "merrow/answer_layout.h"
#include "vantor/vantor.h"

#include <cstdint>

namespace merrow {

namespace {

// Data bytes that n items take in the answer; 0 when there is nothing to carry.
std::int64_t DataBytes(int n, int function)
{
    if (n < 1)
        return 0;
    if (function == 1)
        return (std::int64_t{n} + 7) / 8;
    if (function == 3)
        return 2 * std::int64_t{n};
    return 0;
}

} // namespace

bool ReadAnswerComplete(int n, int requestedFunction, const unsigned char* response, int received)
{
    const std::int64_t needed = DataBytes(n, requestedFunction);
    if (response == nullptr || needed == 0 || received <= answer_at::kByteCount)
        return false;
    return response[answer_at::kFunction] == requestedFunction && response[answer_at::kByteCount] >= needed &&
           received - answer_at::kReadData >= needed;
}

int IncompleteReadReason(int requestedFunction, const unsigned char* response, int received)
{
    if (response == nullptr || received <= answer_at::kErrorCode)
        return VANTOR_E_UNEXPECTED_ANSWER;
    const bool exception = response[answer_at::kFunction] == (requestedFunction | answer_at::kErrorFlag);
    return exception ? VANTOR_E_EXCEPTION | response[answer_at::kErrorCode] : VANTOR_E_UNEXPECTED_ANSWER;
}

} // namespace merrow
