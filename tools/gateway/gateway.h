// The running gateway: one thread per device that polls it through the
// libraries and publishes what changed, the broker connection, the CSV
// recording and the metrics endpoint.
//
// Exchanges: the libraries run one transaction at a time across all
// connections unless the host opts in to a lock per connection (where
// libvantor offers VANTOR_EXCHANGE_LOCK=connection). Each device still has
// its own thread, so a dead device costs the others only its own
// transactions' turns, never its connect attempts or its pauses.
#pragma once

#include "config.h"

#include <cstdint>
#include <functional>
#include <string>

namespace gateway {

struct RunOptions {
    std::string csvPath;                          // empty: no recording
    std::uint64_t csvMaxBytes = 10 * 1024 * 1024; // rotate past this size
    int csvKeep = 5;
    int metricsPort = -1; // -1: no endpoint; 0: any free port
    std::string metricsAddress = "127.0.0.1";
    // Exchanges of different devices side by side (libvantor's lock per
    // connection) instead of one at a time.
    bool parallel = false;
    // Ends the run when it returns true; checked a few times a second.
    std::function<bool()> stop;
};

// Runs until options.stop() says so; the exit status (0, or 1 when the
// broker client, the CSV file or the metrics endpoint could not start).
int runGateway(const Config& config, const RunOptions& options);

} // namespace gateway
