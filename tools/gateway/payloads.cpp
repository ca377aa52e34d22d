/*
 * Builds the text of the gateway's messages and takes set topics apart again. The payload builders
 * share isoTime for "ts" and jsonValue for a tag's reading, and ordered_json writes keys in the
 * order they were added. Nothing is kept between calls, and the time comes in as an argument.
 */
#include "payloads.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace gateway {

namespace {

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(long long days, int& year, unsigned& month, unsigned& day)
{
    // Moves day 0 to 0000-03-01, so that a leap day is the last day of its counted year.
    // 1970-01-01 becomes 719468: era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306, monthIndex
    // 10, hence 1 January of 369 + 1600 + 1 = 1970.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    year = static_cast<int>(static_cast<long long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0));
}

nlohmann::ordered_json jsonValue(const Tag& tag, const TagValue& value)
{
    if (tag.type == DataType::Bool)
        return value.integer != 0;
    if (value.isInteger)
        return value.integer;
    return value.real;
}

} // namespace

std::string isoTime(SystemTime at)
{
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
    long long days = ms / 86400000;
    long long rest = ms % 86400000;
    // Division truncates towards zero, so a time before 1970 leaves a negative rest: -1 ms becomes
    // day -1 with 86399999 ms, 1969-12-31T23:59:59.999Z.
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    int year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", year, month, day, rest / 3600000,
                  rest / 60000 % 60, rest / 1000 % 60, rest % 1000);
    return text;
}

std::string valuePayload(const Tag& tag, const TagValue& value, SystemTime at, bool json)
{
    if (!json)
        return valueText(tag, value);
    nlohmann::ordered_json document = {{"value", jsonValue(tag, value)}, {"ts", isoTime(at)}};
    if (!tag.unit.empty())
        document["unit"] = tag.unit;
    return document.dump();
}

std::string axisPayload(std::int32_t position, SystemTime at, bool json)
{
    if (!json)
        return std::to_string(position);
    return nlohmann::ordered_json{{"value", position}, {"ts", isoTime(at)}}.dump();
}

std::string statusPayload(bool online, const std::string& reason, SystemTime at, bool json)
{
    if (!json)
        return online ? std::string("online") : "offline" + (reason.empty() ? std::string() : ": " + reason);
    nlohmann::ordered_json document = {{"status", online ? "online" : "offline"}, {"ts", isoTime(at)}};
    if (!online && !reason.empty())
        document["reason"] = reason;
    // If the reason holds bytes that are not UTF-8, `replace` writes U+FFFD for them, where dump's
    // default handler would throw.
    return document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string setOutcomePayload(bool ok, const std::string& detail, const Tag& tag, const TagValue* value, SystemTime at)
{
    nlohmann::ordered_json document = {{"ok", ok}, {"ts", isoTime(at)}};
    if (value != nullptr)
        document["value"] = jsonValue(tag, *value);
    if (!detail.empty())
        document[ok ? "note" : "error"] = detail;
    return document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool parseSetTopic(const std::string& prefix, const std::string& topic, std::string& device, std::string& tag)
{
    const std::string head = prefix + "/";
    const std::string tail = "/set";
    // The length test comes first so that the count given to substr below cannot wrap. It also
    // stops head and tail from sharing a slash: with prefix "p", "p/set" has 5 characters against
    // 6 and is refused.
    if (topic.size() <= head.size() + tail.size() || topic.compare(0, head.size(), head) != 0 ||
        topic.compare(topic.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    const std::string middle = topic.substr(head.size(), topic.size() - head.size() - tail.size());
    const auto slash = middle.find('/');
    // Exactly one slash may be left: "press/speed" passes, "press" and "a/b/c" do not.
    if (slash == std::string::npos || middle.find('/', slash + 1) != std::string::npos)
        return false;
    device = middle.substr(0, slash);
    tag = middle.substr(slash + 1);
    // Both outputs are already overwritten here, even when an empty part makes the result false.
    return !device.empty() && !tag.empty();
}

} // namespace gateway
