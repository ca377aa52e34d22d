/*
 * Runs one thread per device that polls, writes and publishes, while the calling thread sets
 * everything up, watches for the stop request and shuts down in order. Messages from the broker do
 * not touch a device directly: the callbacks leave a set or a republish request with the
 * DeviceRunner and wake its thread, which makes the library calls. After a good poll the values go
 * to the broker and, through the LatestValues shared by all runners, into a CSV row. What the
 * broker did not take is remembered as unpublished and offered again at a later poll.
 */
#include "gateway.h"

#include "csv_recorder.h"
#include "device_poller.h"
#include "metrics.h"
#include "metrics_server.h"
#include "mqtt_client.h"
#include "payloads.h"
#include "values.h"
#include "vantor/vantor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace gateway {

namespace {

using Clock = std::chrono::steady_clock;

// An offline device is tried again at this pace at the fastest: each try
// costs the libraries' five connect attempts.
constexpr std::chrono::milliseconds kOfflineRetry{1000};
// The main loop's pace: how long a stop request may go unnoticed, and how often the first broker
// connect is retried.
constexpr std::chrono::milliseconds kStopCheck{100};

// Called from the device threads as well as the main one, so a line is written with a single call
// instead of in pieces. The flush makes it visible at once when stderr goes to a file or a pipe.
void logLine(const std::string& line)
{
    std::fprintf(stderr, "vantor-gateway: %s\n", line.c_str());
    std::fflush(stderr);
}

double unixSeconds(SystemTime at) { return std::chrono::duration<double>(at.time_since_epoch()).count(); }

// The latest value of every tag, for the CSV rows, which hold all tags.
class LatestValues {
public:
    // All tags lie in one flat list, device after device. With 3 and 2 tags the offsets are 0 and
    // 3, so tag 1 of device 1 is cell 4. The columns are built in the same loop, which keeps
    // header and cells in step.
    explicit LatestValues(const Config& config)
    {
        for (const Device& device : config.devices) {
            offsets_.push_back(cells_.size());
            for (const Tag& tag : device.tags) {
                columns_.push_back(device.name + "/" + tag.name);
                cells_.emplace_back();
            }
        }
    }
    // Returned without the lock, as the columns do not change after construction.
    const std::vector<std::string>& columns() const { return columns_; }
    // Replaces one device's cells and returns a copy of all, made under the same lock, so a row
    // does not mix in half of another thread's update. Other devices keep their last values; an
    // empty entry in values clears its cell. values must not be longer than the device's tag list,
    // or it would run into the next device's cells.
    std::vector<std::optional<std::string>> update(int device, const std::vector<std::optional<std::string>>& values)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::size_t t = 0; t < values.size(); ++t)
            cells_[offsets_[static_cast<std::size_t>(device)] + t] = values[t];
        return cells_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> columns_;
    std::vector<std::size_t> offsets_;
    std::vector<std::optional<std::string>> cells_;
};

// References to objects owned by runGateway(), which must outlive the runners.
struct Shared {
    const Config& config;
    Topics topics;
    MqttClient& mqtt;
    Metrics& metrics;
    // Null when no CSV file was asked for.
    CsvRecorder* csv;
    LatestValues& latest;
};

// One device's thread and the state it works on. The poller, the published values and the status
// are used by that thread alone and need no lock. Other threads reach it through sets_ and stop_,
// both under mutex_, and through the atomic republish_.
class DeviceRunner {
public:
    // The index serves as the device's row in the connection table too, which DevicePoller takes
    // from 0 to 254. device_ is declared before poller_ and published_, whose initializers use it.
    DeviceRunner(Shared& shared, int index)
            : shared_(shared), index_(index), device_(shared.config.devices[static_cast<std::size_t>(index)]),
              poller_(device_, index), published_(device_.tags.size())
    {
    }
    // The thread has to be joined before the members it uses go away, and destroying a std::thread
    // that still runs would end the program.
    ~DeviceRunner() { finish(); }

    // Separate from the constructor so that runners can exist, and collect sets, before the first
    // library call is made.
    void start()
    {
        thread_ = std::thread([this] { run(); });
    }
    // Can be called repeatedly: a second call finds nothing to join. A poll or write in progress
    // is finished first, so this can take as long as the device's time-outs.
    void finish()
    {
        {
            // Set under the mutex, so that the change cannot slip in between the thread's test of
            // stop_ and its going to sleep. The lock is released before the join, because the
            // thread needs it to wake up.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    // After a broker (re)connect: retained messages may be gone with it.
    void republish()
    {
        republish_ = true;
        wake_.notify_all();
    }
    // Runs on the caller's thread and does no more than queue, as the poller belongs to the
    // device's thread. True means that the tag exists, not that the value was accepted or written;
    // that is reported later in the set result.
    bool queueSet(const std::string& tag, const std::string& payload)
    {
        for (std::size_t t = 0; t < device_.tags.size(); ++t)
            if (device_.tags[t].name == tag) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    sets_.push_back({static_cast<int>(t), payload});
                }
                wake_.notify_all();
                return true;
            }
        return false;
    }
    const std::string& name() const { return device_.name; }

private:
    // The payload stays unparsed until handleSets(), so that a bad value gets a set result like
    // any other refusal.
    struct PendingSet {
        int tag;
        std::string payload;
    };

    // Called after each poll, but publishes just when the state or its reason differs from the
    // last one, or when a repeat is due. The log line depends on the change alone, so a repeat
    // does not log the same state twice.
    void publishStatus(bool online, const std::string& reason)
    {
        // online_ is empty until the first call, which therefore counts as a change whatever it
        // reports.
        const bool changed = !online_ || *online_ != online || reason_ != reason;
        if (!changed && !republishStatus_)
            return;
        if (changed)
            logLine(device_.name + ": " + (online ? std::string("online") : "offline: " + reason));
        online_ = online;
        reason_ = reason;
        republishStatus_ = false;
        if (shared_.mqtt.publish(
                shared_.topics.status(device_.name),
                statusPayload(online, reason, std::chrono::system_clock::now(), shared_.config.broker.json), true, 1))
            shared_.metrics.published();
        else
            republishStatus_ = true; // no broker yet: again at the next poll
    }

    // Each set gets exactly one outcome in the metrics, in the log and in a published result,
    // whether it was refused here, by prepareWrite() or by the device.
    void handleSets()
    {
        std::deque<PendingSet> sets;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The queue is emptied in one step and the lock released before the writes, which wait
            // for the network; queueSet() would otherwise block the broker's callback meanwhile.
            // Sets are carried out in the order they came in.
            sets.swap(sets_);
        }
        for (const PendingSet& set : sets) {
            const Tag& tag = device_.tags[static_cast<std::size_t>(set.tag)];
            std::string error;
            std::optional<Write> write;
            if (!tag.writable)
                error = "tag " + tag.name + " is not writable";
            else
                write = prepareWrite(tag, set.payload, error);
            WriteResult result;
            // No write object means that the set was refused above with error filled in, and the
            // device is not contacted.
            if (write) {
                result = poller_.write(set.tag, *write);
                if (!result.ok)
                    error = result.reason;
            }
            const bool ok = write && result.ok;
            shared_.metrics.setHandled(ok);
            logLine(device_.name + "/" + tag.name + " set " + (ok ? "written" : "refused: " + error));
            // Published without the retain flag, since the outcome belongs to one request and
            // would mislead a later subscriber. It is not repeated if the broker does not take it.
            if (shared_.mqtt.publish(shared_.topics.setResult(device_.name, tag.name),
                                     setOutcomePayload(ok, ok ? (result.queued ? "queued to the worker" : "") : error,
                                                       tag, ok ? &write->value : nullptr,
                                                       std::chrono::system_clock::now()),
                                     false, 1))
                shared_.metrics.published();
        }
    }

    // Expects a successful poll, with one entry in result.values per tag.
    void publishValues(const PollResult& result, SystemTime at)
    {
        // Read and cleared in one step before publishing, so a reconnect during the loop sets the
        // flag anew and leads to another round. Setting republishStatus_ covers a request that
        // came after run() had looked at the flag; the status then follows at the next poll.
        const bool all = republish_.exchange(false);
        if (all)
            republishStatus_ = true;
        const bool json = shared_.config.broker.json;
        const bool retain = shared_.config.broker.retain;
        std::vector<std::optional<std::string>> texts(device_.tags.size());
        for (std::size_t t = 0; t < device_.tags.size(); ++t) {
            const auto& value = result.values[t];
            if (!value)
                continue;
            const Tag& tag = device_.tags[t];
            // Filled in before the on-change test below, as the CSV row holds unchanged values
            // too.
            texts[t] = valueText(tag, *value);
            // Compared with the last value the broker took, not with the last one read.
            if (!all && tag.publish == PublishMode::OnChange && published_[t] && *published_[t] == *value)
                continue;
            if (shared_.mqtt.publish(shared_.topics.value(device_.name, tag.name), valuePayload(tag, *value, at, json),
                                     retain)) {
                // Updated on success alone: if 5 was published and 6 is not taken, the next poll
                // still finds 6 different from 5 and tries again.
                published_[t] = *value;
                shared_.metrics.published();
            }
        }
        // At the first poll with axes the list is still empty. A change in their number forgets
        // the old positions, so all are published.
        if (axes_.size() != result.axes.size())
            axes_.assign(result.axes.size(), std::nullopt);
        // Axes have no publish mode of their own; they go out on change or on a republish.
        for (std::size_t a = 0; a < result.axes.size(); ++a) {
            if (!all && axes_[a] && *axes_[a] == result.axes[a])
                continue;
            if (shared_.mqtt.publish(shared_.topics.value(device_.name, "axis" + std::to_string(a)),
                                     axisPayload(result.axes[a], at, json), retain)) {
                axes_[a] = result.axes[a];
                shared_.metrics.published();
            }
        }
        // Independent of the broker: rows are written while it is away. Each successful poll of a
        // device with tags adds one row, which holds the other devices' latest values as well.
        if (shared_.csv != nullptr && !device_.tags.empty())
            shared_.csv->record(isoTime(at), shared_.latest.update(index_, texts));
    }

    // The only place where the poller is used, apart from its construction and destruction, which
    // keeps the calls on the device's row from overlapping.
    void run()
    {
        std::string reason;
        // A failure here is reported and not final: the loop starts regardless, and its polls find
        // out whether the device has come back.
        if (!poller_.open(reason))
            publishStatus(false, reason);
        auto next = Clock::now();
        while (true) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // Wakes at the due time, or earlier for a stop, a set or a republish. The
                // condition is tested before sleeping too, so sets queued before the thread
                // started are handled at once.
                wake_.wait_until(lock, next, [&] { return stop_ || !sets_.empty() || republish_; });
                // Tested first, so that stopping starts no further write or poll.
                if (stop_)
                    return;
            }
            // Before the poll, so that when both are due the poll already reads what was written.
            handleSets();
            if (Clock::now() < next && !republish_)
                continue; // woken by a set: the poll stays on its schedule
            const auto started = Clock::now();
            const PollResult result = poller_.poll();
            const SystemTime at = std::chrono::system_clock::now();
            if (result.ok) {
                shared_.metrics.pollSucceeded(index_, result.seconds, result.requests, unixSeconds(at));
                // Looked at without clearing it, because publishValues() has to see it too. It
                // comes before publishStatus() so that the status goes out in the same round.
                if (republish_)
                    republishStatus_ = true;
                publishStatus(true, "");
                publishValues(result, at);
            } else {
                shared_.metrics.pollFailed(index_, result.kind, result.requests);
                if (republish_.exchange(false))
                    republishStatus_ = true;
                publishStatus(false, result.reason);
            }
            // The next poll is due one interval after this one started; an
            // offline device is retried no faster than kOfflineRetry.
            const auto interval = std::chrono::milliseconds(device_.intervalMs);
            // With an interval of 200 ms a failed poll is followed 1000 ms after its start, while
            // 5000 ms stays 5000. Counting from the start keeps the poll's duration out of the
            // interval: at 500 ms, a poll of 120 ms leaves 380 to wait. One that took longer than
            // the interval is followed at once, without making up for missed polls.
            next = started + (result.ok ? interval : std::max<std::chrono::milliseconds>(interval, kOfflineRetry));
        }
    }

    Shared& shared_;
    int index_;
    const Device& device_;
    DevicePoller poller_;
    // Per tag, the value the broker last took; empty until then, which makes the first value go
    // out in on-change mode as well.
    std::vector<std::optional<TagValue>> published_;
    std::vector<std::optional<std::int32_t>> axes_;
    std::optional<bool> online_;
    std::string reason_;
    bool republishStatus_ = false;
    // Atomic because the broker's callback sets it without taking mutex_.
    std::atomic<bool> republish_{false};
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<PendingSet> sets_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace

// Blocks until options.stop() returns true and then gives 0; a failed set-up step gives 1 after
// logging its reason. The device threads start last, once everything they refer to is in place.
int runGateway(const Config& config, const RunOptions& options)
{
    std::vector<std::string> names;
    for (const Device& device : config.devices)
        names.push_back(device.name);
    Metrics metrics(names);
    LatestValues latest(config);
    std::unique_ptr<CsvRecorder> csv;
    std::string error;
    // Without a path the pointer stays null, and the runners skip the recording.
    if (!options.csvPath.empty()) {
        csv = std::make_unique<CsvRecorder>(options.csvPath, latest.columns(), options.csvMaxBytes, options.csvKeep);
        if (!csv->open(error)) {
            logLine(error);
            return 1;
        }
    }
    std::unique_ptr<MetricsServer> metricsServer;
    // A negative port turns the metrics server off. The log line asks the server for its port
    // instead of repeating the option.
    if (options.metricsPort >= 0) {
        metricsServer = std::make_unique<MetricsServer>(metrics);
        if (!metricsServer->start(options.metricsAddress, options.metricsPort, error)) {
            logLine(error);
            return 1;
        }
        logLine("metrics on http://" + options.metricsAddress + ":" + std::to_string(metricsServer->port()) +
                "/metrics");
    }

    Topics topics{config.broker.prefix};
    MqttClient mqtt(config.broker, topics.gateway(config.broker.clientId));
    Shared shared{config, topics, mqtt, metrics, csv.get(), latest};
    // Filled before the broker client starts, because its callbacks walk this list without a lock;
    // it must not grow or shrink while they can run.
    std::vector<std::unique_ptr<DeviceRunner>> runners;
    for (std::size_t d = 0; d < config.devices.size(); ++d)
        runners.push_back(std::make_unique<DeviceRunner>(shared, static_cast<int>(d)));

    // Ignores topics that name no known device or tag. A set that arrives before the threads start
    // waits in its runner's queue.
    auto onMessage = [&](const std::string& topic, const std::string& payload) {
        std::string device, tag;
        if (!parseSetTopic(config.broker.prefix, topic, device, tag))
            return;
        for (auto& runner : runners)
            if (runner->name() == device && runner->queueSet(tag, payload))
                return;
    };
    // A restarted broker may have lost the retained messages: everything
    // is published again after a reconnect. Before the first connect the
    // publications failed and are repeated anyway.
    auto onConnect = [&](bool again) {
        metrics.brokerConnected(true);
        for (auto& runner : runners)
            if (again)
                runner->republish();
    };
    if (!mqtt.start(topics.setFilter(), onMessage, onConnect, logLine, error)) {
        logLine("broker " + config.broker.host + ":" + std::to_string(config.broker.port) + ": " + error);
        return 1;
    }
    logLine("polling " + std::to_string(config.devices.size()) + " device(s), publishing to " + config.broker.host +
            ":" + std::to_string(config.broker.port) + " under " + config.broker.prefix + "/");
    // Before the first device's first transaction: the lock changes only
    // while none is in progress. The environment's choice was made at load.
    if (options.parallel && mbtcpSetExchangeLock(1) != 1) {
        logLine(std::string("exchanges: no lock per connection: ") + mbtcpErrorText(mbtcpLastError()));
        return 1;
    }
    // Read for the log line alone; the lock itself has been decided by now.
    const char* lock = std::getenv("VANTOR_EXCHANGE_LOCK");
    const bool perConnection = options.parallel || (lock != nullptr && std::string(lock) == "connection");
    logLine(perConnection ? "exchanges: side by side, one lock per connection"
                          : "exchanges: one at a time across all devices (libvantor's library-wide lock), each device "
                            "on its own thread");
    // From here on library calls come from the device threads, so set-up that must precede them
    // belongs above.
    for (auto& runner : runners)
        runner->start();
    while (!options.stop()) {
        mqtt.retryFirstConnect();
        metrics.brokerConnected(mqtt.connected());
        std::this_thread::sleep_for(kStopCheck);
    }
    logLine("stopping");
    // All threads have ended after this loop, so no late "online" can follow the offline status
    // published below.
    for (auto& runner : runners)
        runner->finish();
    const SystemTime at = std::chrono::system_clock::now();
    for (const Device& device : config.devices)
        mqtt.publish(topics.status(device.name), statusPayload(false, "the gateway stopped", at, config.broker.json),
                     true, 1);
    // Before the runners are destroyed, since the callbacks still refer to them. Clearing the list
    // then closes the devices' connections.
    mqtt.stop("offline");
    runners.clear();
    return 0;
}

} // namespace gateway
