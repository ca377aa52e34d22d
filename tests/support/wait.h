// The one way a test waits for something another thread or process brings
// about: the condition is looked at again and again until it holds or the
// bound has passed, so that no test waits longer than it says.
#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

// True as soon as `condition()` holds; false when it still does not once
// `bound` has passed. The condition is looked at once more after the last
// pause, so a condition that comes true during it still counts. `pause` is
// the time between looks: a condition that is dear to evaluate (one that
// starts a program, say) takes a longer one.
template <typename Condition>
bool waitUntil(std::chrono::milliseconds bound, Condition condition,
               std::chrono::milliseconds pause = std::chrono::milliseconds(2))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
    }
    return true;
}

} // namespace testsupport
