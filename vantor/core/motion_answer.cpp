/*
 * Turns the bytes of an answer into a result value, picking out the error answer by its function
 * byte.
 */
#include "vantor/core/motion_answer.h"

#include "vantor/core/private_frames.h"
#include "vantor/vantor.h"

namespace vantor::core {

namespace {

constexpr int kFunctionAt = 7;
constexpr int kCodeAt = 8;
constexpr std::uint8_t kMotionError = kWriteList | 0x80;

} // namespace

int motionAnswerFailure(const std::uint8_t* answer, int received)
{
    // At least 9 bytes must be in before byte 8 is read.
    if (received <= kCodeAt || answer[kFunctionAt] != kMotionError)
        return VANTOR_OK;
    return VANTOR_E_PRIVATE_ERROR | answer[kCodeAt];
}

} // namespace vantor::core
