/*
 * Judges an answer by its length first, so the two leading id bytes are compared only on an answer
 * of the expected length.
 */
#include "vantor/core/answer_verdict.h"

namespace vantor::core {

AnswerVerdict answerVerdict(const std::uint8_t* request, const std::uint8_t* answer, int received, int expected)
{
    if (received <= 0)
        return AnswerVerdict::NoAnswer;
    if (!isComplete(received, expected))
        return AnswerVerdict::Short;
    return answer[0] == request[0] && answer[1] == request[1] ? AnswerVerdict::Accepted : AnswerVerdict::WrongId;
}

} // namespace vantor::core
