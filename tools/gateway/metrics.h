// The gateway's counters and their Prometheus text form. Thread-safe: device
// threads count, the metrics endpoint reads.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace gateway {

struct DeviceCounters {
    long long polls = 0;
    std::map<std::string, long long> failures; // by reason kind
    double lastRoundTripSeconds = 0;
    double lastSuccessUnixSeconds = 0; // 0: never
    long long requests = 0;
    bool online = false;
};

class Metrics {
public:
    explicit Metrics(std::vector<std::string> devices);

    void pollSucceeded(int device, double seconds, int requests, double unixSeconds);
    void pollFailed(int device, const std::string& kind, int requests);
    void published();
    void brokerConnected(bool connected);
    void setHandled(bool ok);

    // The whole text, "# HELP" and "# TYPE" lines included.
    std::string prometheusText() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;
    std::vector<DeviceCounters> devices_;
    long long published_ = 0;
    long long setsOk_ = 0, setsFailed_ = 0;
    bool brokerConnected_ = false;
};

// A label value as the text format escapes it.
std::string labelValue(const std::string& text);

} // namespace gateway
