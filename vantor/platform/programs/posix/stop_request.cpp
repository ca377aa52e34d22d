#include "vantor/platform/programs/stop_request.h"

#include <csignal>
#include <pthread.h>

namespace vantor::platform::programs {

namespace {

sigset_t stopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

void prepareForStopRequests()
{
    std::signal(SIGPIPE, SIG_IGN);
    // Blocked in every thread started from here on, so sigwait takes them.
    const sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

std::string waitForStopRequest()
{
    const sigset_t signals = stopSignals();
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    return signal == SIGINT ? "SIGINT" : "SIGTERM";
}

const char* stopRequestNames() { return "SIGINT or SIGTERM"; }

std::vector<StopRequest> stopRequestsToSend() { return {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}}; }

} // namespace vantor::platform::programs
