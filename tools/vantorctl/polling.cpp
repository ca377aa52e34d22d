/*
 * Wraps the platform's console interrupt and builds on it a pause that an interrupt cuts short.
 */
#include "polling.h"

#include "vantor/platform/programs/console_interrupt.h"

#include <algorithm>
#include <thread>

namespace vantorctl {

namespace {

// How soon a pause notices an interrupt.
constexpr std::chrono::milliseconds kPauseStep{20};

} // namespace

void catchInterrupt() { vantor::platform::programs::catchConsoleInterrupt(); }

bool interrupted() { return vantor::platform::programs::consoleInterrupted(); }

bool pauseUnlessInterrupted(std::chrono::milliseconds length)
{
    // The steady clock keeps the length right when the system time is changed. 50 ms sleeps 20, 20
    // and then the rest; an interrupt already pending returns false without sleeping.
    const auto end = std::chrono::steady_clock::now() + length;
    while (!interrupted()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kPauseStep));
    }
    return false;
}

} // namespace vantorctl
