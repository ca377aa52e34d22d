// The messages the gateway publishes: a tag's value, a device's status, the
// outcome of a set, and their timestamps. Pure functions.
#pragma once

#include "config.h"
#include "values.h"

#include <chrono>
#include <string>

namespace gateway {

using SystemTime = std::chrono::system_clock::time_point;

// "2026-12-24T15:04:05.123Z", in UTC, computed without the C library's
// shared calendar state.
std::string isoTime(SystemTime at);

struct Topics {
    std::string prefix;
    std::string value(const std::string& device, const std::string& tag) const
    {
        return prefix + "/" + device + "/" + tag;
    }
    std::string set(const std::string& device, const std::string& tag) const { return value(device, tag) + "/set"; }
    std::string setResult(const std::string& device, const std::string& tag) const
    {
        return value(device, tag) + "/set/result";
    }
    std::string status(const std::string& device) const { return prefix + "/" + device + "/status"; }
    // The gateway's own status, where its Last Will lands; one per client id,
    // so that several gateways share a broker.
    std::string gateway(const std::string& clientId) const { return prefix + "/gateway/" + clientId + "/status"; }
    std::string setFilter() const { return prefix + "/+/+/set"; }
};

// JSON: {"value":12.5,"unit":"degC","ts":"..."}; plain: the value alone.
std::string valuePayload(const Tag& tag, const TagValue& value, SystemTime at, bool json);
std::string axisPayload(std::int32_t position, SystemTime at, bool json);

// JSON: {"status":"offline","reason":"...","ts":"..."}; plain: "online", or
// "offline: reason".
std::string statusPayload(bool online, const std::string& reason, SystemTime at, bool json);

// Always JSON: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
std::string setOutcomePayload(bool ok, const std::string& detail, const Tag& tag, const TagValue* value, SystemTime at);

// Which device and tag a set topic names, if it is one of the gateway's.
bool parseSetTopic(const std::string& prefix, const std::string& topic, std::string& device, std::string& tag);

} // namespace gateway
