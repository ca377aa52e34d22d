// One device through the libraries' own calls, on one row of their
// connection table: opening it, one poll of all its tags by the read plan,
// and the writes of its set topics. Only the device's own thread calls it:
// a batch call and another call on the same row must not overlap.
#pragma once

#include "config.h"
#include "read_plan.h"
#include "values.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gateway {

struct PollResult {
    bool ok = false;
    std::string reason;                          // the libraries' words, for a failed poll
    std::string kind;                            // a short name of the reason, for the metrics
    std::vector<std::optional<TagValue>> values; // per tag
    std::vector<std::int32_t> axes;              // worker: axis positions
    double seconds = 0;                          // the poll's round trips, all of them
    int requests = 0;                            // requests the poll sent
};

struct WriteResult {
    bool ok = false;
    bool queued = false; // handed to the worker, which sends it in its next write request
    std::string reason;
};

class DevicePoller {
public:
    // `connection`: the device's row, 0 to 254; a worker takes row
    // connection + 255 as well.
    DevicePoller(const Device& device, int connection);
    ~DevicePoller(); // closes the row
    DevicePoller(const DevicePoller&) = delete;
    DevicePoller& operator=(const DevicePoller&) = delete;

    // Sets the row's time-outs, connects, and starts the worker. False with
    // the reason when the first connect fails: polls keep reconnecting.
    bool open(std::string& reason);
    PollResult poll();
    WriteResult write(int tag, const Write& value);

    const ReadPlan& plan() const { return plan_; }

private:
    bool readBatch(PollResult& result);
    bool readRun(const RunRead& run, PollResult& result);
    bool readWorker(PollResult& result);
    void fail(PollResult& result, const std::string& what);

    const Device& device_;
    int connection_;
    ReadPlan plan_;
    std::string address_;
    bool batchDefined_ = false;
};

// The receive wait (ms) of the device's row and of its worker's row for its
// time-out: the libraries' 100 waits (the worker's five) add up to it.
int receiveWaitOf(const Device& device);
int workerReceiveWaitOf(const Device& device);

// A short name for the calling thread's last failure reason (connect,
// timeout, exception, ...).
std::string failureKind(int reason);

} // namespace gateway
