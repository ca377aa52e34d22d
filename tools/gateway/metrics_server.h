// The optional metrics endpoint: GET /metrics on its own thread, one short
// connection at a time, in Prometheus text format.
#pragma once

#include "metrics.h"
#include "system.h"

#include <atomic>
#include <string>
#include <thread>

namespace gateway {

class MetricsServer {
public:
    explicit MetricsServer(const Metrics& metrics) : metrics_(metrics) {}
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    bool start(const std::string& address, int port, std::string& error);
    int port() const { return listener_.port(); }

private:
    void serve();

    const Metrics& metrics_;
    Listener listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The HTTP reply to a request head. Pure.
std::string metricsReply(const std::string& request, const std::string& text);

} // namespace gateway
