/*
 * Answers HTTP requests for the metrics from a single thread, one connection after another. start
 * opens the listener and launches serve, which reads each request, renders the counters anew and
 * lets metricsReply choose the answer. The destructor sets stop_ and joins the thread, so the
 * Metrics object must outlive the server.
 */
#include "metrics_server.h"

#include <utility>

namespace gateway {

namespace {

constexpr int kAcceptStepMs = 200;
constexpr int kRequestWaitMs = 2000;
constexpr std::size_t kRequestLimit = 8192;

std::string reply(const char* status, const char* type, const std::string& body)
{
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

std::string metricsReply(const std::string& request, const std::string& text)
{
    const auto line = request.substr(0, request.find("\r\n"));
    // The space or question mark after the path is part of the match: "GET /metrics?x=1" is
    // served, while "GET /metricsold" gets the 404. An empty request falls through to the 405.
    if (line.rfind("GET /metrics ", 0) == 0 || line.rfind("GET /metrics?", 0) == 0)
        return reply("200 OK", "text/plain; version=0.0.4; charset=utf-8", text);
    if (line.rfind("GET ", 0) == 0)
        return reply("404 Not Found", "text/plain", "the metrics are at /metrics\n");
    return reply("405 Method Not Allowed", "text/plain", "only GET /metrics\n");
}

MetricsServer::~MetricsServer()
{
    // The flag must be set before the join, or serve would loop on. If start failed or was not
    // called there is no thread to join.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

bool MetricsServer::start(const std::string& address, int port, std::string& error)
{
    // Listening happens on the caller's thread, so a port that cannot be opened is reported before
    // a thread exists.
    if (!listener_.listen(address, port, error)) {
        error = "--metrics " + address + ":" + std::to_string(port) + ": " + error;
        return false;
    }
    thread_ = std::thread([this] { serve(); });
    return true;
}

void MetricsServer::serve()
{
    while (!stop_) {
        programs::Socket connection = listener_.accept(kAcceptStepMs);
        if (!connection.valid())
            continue;
        const std::string request = receiveRequest(connection.get(), kRequestWaitMs, kRequestLimit);
        sendAndClose(std::move(connection), metricsReply(request, metrics_.prometheusText()));
    }
}

} // namespace gateway
