// Time left until a deadline, as poll() takes it.
#pragma once

#include <chrono>

namespace simtest {

using Clock = std::chrono::steady_clock;

inline int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace simtest
