#include "vantor/platform/programs/console_interrupt.h"

#include <atomic>
#include <csignal>

namespace vantor::platform::programs {

namespace {

std::atomic<bool> g_interrupted{false};

extern "C" void noteInterrupt(int) { g_interrupted.store(true); }

} // namespace

void catchConsoleInterrupt()
{
    struct sigaction action {};
    action.sa_handler = noteInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool consoleInterrupted() { return g_interrupted.load(); }

} // namespace vantor::platform::programs
