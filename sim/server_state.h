// What the listener and every connection of one server share.
#pragma once

#include "sim/faults.h"
#include "sim/memory.h"
#include "sim/net.h"
#include "sim/plcsim.h"
#include "sim/request_log.h"
#include "sim/trace_printer.h"

#include <atomic>

namespace plcsim {

struct ServerState {
    explicit ServerState(const Options& serverOptions) : options(serverOptions), requests(serverOptions.recordRequests)
    {
    }

    const Options options;
    Memory memory;
    FaultPlan faults;
    RequestLog requests;
    TracePrinter trace; // running only with options.verbose
    net::Waker stop;    // notified once when the server stops
    std::atomic<int> openConnections{0};
};

} // namespace plcsim
