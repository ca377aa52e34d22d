/*
 * Compares raw answer bytes with the request or with an expected register count; neither function
 * checks a length, so the caller must.
 */
#include "vantor/worker/own_answer.h"

namespace vantor::worker {

bool answersRequest(const std::uint8_t* request, const std::uint8_t* answer)
{
    for (int i = 0; i < kAnswerIdBytes; ++i)
        if (request[i] != answer[i])
            return false;
    return request[kAnswerFunctionAt] == answer[kAnswerFunctionAt];
}

bool reportsRegisters(const std::uint8_t* answer, int registers)
{
    // High byte first: 0x01 then 0x2C reports 300.
    const int reported = (answer[kAnswerRegisterCountAt] << 8) | answer[kAnswerRegisterCountAt + 1];
    return reported == registers;
}

} // namespace vantor::worker
