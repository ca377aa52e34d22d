/*
 * Counts polls, failures, publishes and set requests under one mutex and renders them as
 * Prometheus text. Device threads report each poll by the device's index, which selects both its
 * name and its counters. Rendering takes the same mutex, so a scrape sees one consistent state and
 * holds up the counting while it builds the text.
 */
#include "metrics.h"

#include <charconv>
#include <sstream>

namespace gateway {

namespace {

// Gives the shortest decimal text that reads back as the same double, whatever the locale. A
// stream's default of six significant digits would turn a Unix time of 1700000000.25 into 1.7e+09;
// this keeps it whole. The longest such text is 24 characters, so the buffer suffices, and as
// to_chars writes no terminator the end comes from result.ptr.
std::string number(double value)
{
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace

// Escapes in a single pass, so the backslashes it adds are not escaped again: a"b becomes a\"b. A
// line break becomes a backslash and the letter n, since a real one would end the sample line.
std::string labelValue(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        escaped += c;
    }
    return escaped;
}

// names_ is declared before devices_ and so is filled first, which lets devices_ take its size.
// The size stays fixed afterwards; the device index given to the poll methods must lie between 0
// and that size minus one.
Metrics::Metrics(std::vector<std::string> devices) : names_(std::move(devices)), devices_(names_.size()) {}

void Metrics::pollSucceeded(int device, double seconds, int requests, double unixSeconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    DeviceCounters& counters = devices_[static_cast<std::size_t>(device)];
    ++counters.polls;
    counters.requests += requests;
    counters.lastRoundTripSeconds = seconds;
    counters.lastSuccessUnixSeconds = unixSeconds;
    counters.online = true;
}

// Leaves the last round trip and the last success as they were, so those gauges keep describing
// the last good poll. A kind seen for the first time starts its count at 0 and becomes 1 here.
void Metrics::pollFailed(int device, const std::string& kind, int requests)
{
    std::lock_guard<std::mutex> lock(mutex_);
    DeviceCounters& counters = devices_[static_cast<std::size_t>(device)];
    ++counters.polls;
    counters.requests += requests;
    ++counters.failures[kind];
    counters.online = false;
}

void Metrics::published()
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++published_;
}

void Metrics::brokerConnected(bool connected)
{
    std::lock_guard<std::mutex> lock(mutex_);
    brokerConnected_ = connected;
}

void Metrics::setHandled(bool ok)
{
    std::lock_guard<std::mutex> lock(mutex_);
    ++(ok ? setsOk_ : setsFailed_);
}

// Goes through the devices once per metric rather than once in all, because the text format wants
// all samples of a metric together under its HELP and TYPE lines.
std::string Metrics::prometheusText() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::ostringstream out;
    auto family = [&](const char* name, const char* type, const char* help) {
        out << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
    };
    // Writes one sample per device, such as vantor_gateway_polls_total{device="press"} 12, with
    // value picking the counter.
    auto each = [&](const char* name, auto value) {
        for (std::size_t d = 0; d < devices_.size(); ++d)
            out << name << "{device=\"" << labelValue(names_[d]) << "\"} " << value(devices_[d]) << '\n';
    };
    family("vantor_gateway_polls_total", "counter", "Polls of the device, failed ones included.");
    each("vantor_gateway_polls_total", [](const DeviceCounters& c) { return c.polls; });
    family("vantor_gateway_poll_failures_total", "counter", "Failed polls of the device by reason.");
    // A device that has not failed gets no sample here; a reason appears with its first failure.
    for (std::size_t d = 0; d < devices_.size(); ++d)
        for (const auto& [reason, count] : devices_[d].failures)
            out << "vantor_gateway_poll_failures_total{device=\"" << labelValue(names_[d]) << "\",reason=\""
                << labelValue(reason) << "\"} " << count << '\n';
    family("vantor_gateway_requests_total", "counter", "Requests sent to the device by the polls.");
    each("vantor_gateway_requests_total", [](const DeviceCounters& c) { return c.requests; });
    family("vantor_gateway_round_trip_seconds", "gauge", "Duration of the device's last successful poll.");
    each("vantor_gateway_round_trip_seconds", [](const DeviceCounters& c) { return number(c.lastRoundTripSeconds); });
    family("vantor_gateway_last_success_timestamp_seconds", "gauge",
           "Unix time of the device's last successful poll, 0 if none.");
    each("vantor_gateway_last_success_timestamp_seconds",
         [](const DeviceCounters& c) { return number(c.lastSuccessUnixSeconds); });
    family("vantor_gateway_device_online", "gauge", "1 while the device's last poll succeeded.");
    each("vantor_gateway_device_online", [](const DeviceCounters& c) { return c.online ? 1 : 0; });
    family("vantor_gateway_published_total", "counter", "Messages handed to the broker library.");
    out << "vantor_gateway_published_total " << published_ << '\n';
    family("vantor_gateway_sets_total", "counter", "Set requests by outcome.");
    out << "vantor_gateway_sets_total{outcome=\"ok\"} " << setsOk_ << '\n';
    out << "vantor_gateway_sets_total{outcome=\"failed\"} " << setsFailed_ << '\n';
    family("vantor_gateway_broker_connected", "gauge", "1 while the gateway is connected to the broker.");
    out << "vantor_gateway_broker_connected " << (brokerConnected_ ? 1 : 0) << '\n';
    return out.str();
}

} // namespace gateway
