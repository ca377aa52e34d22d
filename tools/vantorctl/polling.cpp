/*
 * Turns SIGINT and SIGTERM into a flag that loops and pauses can test. The handler does nothing
 * but set it, and nothing here clears it, so an interrupt once noted holds for good.
 */
#include "polling.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>

namespace vantorctl {

namespace {

std::atomic<bool> g_interrupted{false};

// How soon a pause notices an interrupt.
constexpr std::chrono::milliseconds kPauseStep{20};

extern "C" void noteInterrupt(int) { g_interrupted.store(true); }

} // namespace

void catchInterrupt()
{
    struct sigaction action {};
    action.sa_handler = noteInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool interrupted() { return g_interrupted.load(); }

bool pauseUnlessInterrupted(std::chrono::milliseconds length)
{
    const auto end = std::chrono::steady_clock::now() + length;
    while (!interrupted()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return true;
        // A 50 ms pause sleeps about 20, 20 and 10 ms, testing the flag between steps.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kPauseStep));
    }
    return false;
}

} // namespace vantorctl
