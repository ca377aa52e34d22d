/*
 * Converts in both directions between what a Modbus device holds and what a tag publishes. Reading
 * decodes the registers, applies scale and offset in fromRaw, and ends as text in valueText.
 * Writing runs the same path backwards in prepareWrite: payload to number, limits in published
 * units, unscaling, the data type's raw range, then encoding. It finishes by decoding its own
 * registers through registerValue, so both directions agree on the resulting value. Nothing is
 * kept between calls, and a refused payload gives nullopt with the sentence for the user in
 * `error`.
 */
#include "values.h"

#include "views.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>

namespace gateway {

namespace {

// Bool shares the default with UInt16; prepareWrite returns for a bit before it needs a view.
vantorctl::View viewOf(DataType type)
{
    switch (type) {
    case DataType::Int16: return vantorctl::View::Int16;
    case DataType::Int32: return vantorctl::View::Int32;
    case DataType::UInt32: return vantorctl::View::UInt32;
    case DataType::Float: return vantorctl::View::Float;
    default: return vantorctl::View::UInt16;
    }
}

bool scaled(const Tag& tag) { return tag.scale != 1 || tag.offset != 0; }

// Only an unscaled integer stays an integer. Any scale or offset makes the value real even when
// the result is whole: raw 20 with scale 0.5 gives real 10, with `integer` left at 0.
TagValue fromRaw(const Tag& tag, bool isFloat, long long integer, double real)
{
    TagValue value;
    if (!isFloat && !scaled(tag)) {
        value.integer = integer;
        value.real = static_cast<double>(integer);
        return value;
    }
    value.isInteger = false;
    value.real = (isFloat ? real : static_cast<double>(integer)) * tag.scale + tag.offset;
    return value;
}

// Gives the fewest digits that read back as the same double. to_chars writes no terminating zero,
// so the string is built from the end pointer; 40 characters hold any double in this form.
std::string shortest(double value)
{
    char text[40];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The range of raw values of a data type.
void rawRange(DataType type, double& lowest, double& highest)
{
    switch (type) {
    case DataType::Bool: lowest = 0, highest = 1; break;
    case DataType::Int16: lowest = -32768, highest = 32767; break;
    case DataType::UInt16: lowest = 0, highest = 65535; break;
    case DataType::Int32: lowest = -2147483648.0, highest = 2147483647.0; break;
    case DataType::UInt32: lowest = 0, highest = 4294967295.0; break;
    case DataType::Float: lowest = -3.4028234663852886e38, highest = 3.4028234663852886e38; break;
    }
}

std::optional<double> payloadNumber(const Tag& tag, const std::string& payload, std::string& error)
{
    // With exceptions off, text that is not JSON comes back as a discarded value instead of
    // throwing, which is how the bare words on and off reach their branch.
    nlohmann::json document = nlohmann::json::parse(payload, nullptr, false);
    if (document.is_object()) {
        if (!document.contains("value")) {
            error = "a JSON object without \"value\": expected {\"value\": ...}";
            return std::nullopt;
        }
        // The inner value goes through the same type checks below as a bare payload, so {"value":
        // 5} and 5 are treated alike.
        document = document["value"];
    } else if (document.is_discarded()) {
        // A bare word: on and off for a bit.
        if (tag.type == DataType::Bool && (payload == "on" || payload == "off"))
            return payload == "on" ? 1.0 : 0.0;
        error = "'" + payload + "': expected " + std::string(tag.type == DataType::Bool ? "true or false" : "a number");
        return std::nullopt;
    }
    if (tag.type == DataType::Bool) {
        if (document.is_boolean())
            return document.get<bool>() ? 1.0 : 0.0;
        // Whole JSON numbers only: 1 is taken for a bit, 1.0 is not.
        if (document.is_number_integer() && (document.get<long long>() == 0 || document.get<long long>() == 1))
            return static_cast<double>(document.get<long long>());
        error = "'" + payload + "': expected true or false (or 1, 0, on, off)";
        return std::nullopt;
    }
    if (!document.is_number()) {
        error = "'" + payload + "': expected a number";
        return std::nullopt;
    }
    return document.get<double>();
}

} // namespace

TagValue bitValue(const Tag& tag, bool bit)
{
    (void)tag;
    TagValue value;
    value.integer = bit ? 1 : 0;
    // operator== compares both fields, so `real` has to follow `integer` here as it does in
    // fromRaw.
    value.real = value.integer;
    return value;
}

TagValue registerValue(const Tag& tag, const std::vector<std::uint16_t>& registers)
{
    const auto values = vantorctl::decodeRegisters(registers, viewOf(tag.type), tag.order);
    if (values.empty())
        return {};
    // A float as its shortest text reads: 3.14, not 3.140000104904175.
    const double real = values.front().isFloat ? vantorctl::jsonReal(values.front()) : 0;
    return fromRaw(tag, values.front().isFloat, values.front().integer, real);
}

std::string valueText(const Tag& tag, const TagValue& value)
{
    if (tag.type == DataType::Bool)
        return value.integer != 0 ? "true" : "false";
    return value.isInteger ? std::to_string(value.integer) : shortest(value.real);
}

std::optional<Write> prepareWrite(const Tag& tag, const std::string& payload, std::string& error)
{
    const auto number = payloadNumber(tag, payload, error);
    if (!number)
        return std::nullopt;
    const double wanted = *number;
    // This has to come before the limits: a NaN compares false with both of them and would pass.
    if (!std::isfinite(wanted)) {
        error = "'" + payload + "': expected a finite number";
        return std::nullopt;
    }
    // The limits are inclusive, each is optional, and they apply to the published value, before
    // unscaling.
    if ((tag.minimum && wanted < *tag.minimum) || (tag.maximum && wanted > *tag.maximum)) {
        error = shortest(wanted) + " is outside the tag's range: expected " +
                (tag.minimum && tag.maximum ? shortest(*tag.minimum) + " to " + shortest(*tag.maximum)
                 : tag.minimum              ? "at least " + shortest(*tag.minimum)
                                            : "at most " + shortest(*tag.maximum));
        return std::nullopt;
    }
    Write write;
    if (tag.type == DataType::Bool) {
        write.bit = wanted != 0;
        write.value = bitValue(tag, write.bit);
        return write;
    }
    // The inverse of fromRaw's scaling; from here on the checks are on the raw value.
    double raw = (wanted - tag.offset) / tag.scale;
    if (tag.type != DataType::Float) {
        const double rounded = std::round(raw);
        // Division leaves tiny errors, so a near miss counts as whole: with scale 0.1, 0.3 gives
        // 2.9999999999999996 and becomes 3, while 0.25 gives 2.5 and is refused. The tolerance
        // grows with the value once it exceeds 1.
        if (std::fabs(rounded - raw) > 1e-9 * std::max(1.0, std::fabs(raw))) {
            error = shortest(wanted) + " is not a whole number of the tag's steps: expected a multiple of " +
                    shortest(tag.scale) + (tag.offset != 0 ? " from " + shortest(tag.offset) : "");
            return std::nullopt;
        }
        raw = rounded;
    }
    double lowest = 0, highest = 0;
    rawRange(tag.type, lowest, highest);
    // The message turns the raw bounds back into published units. For Int16 with scale 0.5 and no
    // offset, 20000 needs raw 40000 and is refused with "-16384 to 16383.5".
    if (raw < lowest || raw > highest) {
        error = shortest(wanted) + " does not fit " + dataTypeName(tag.type) + ": expected " +
                shortest(lowest * tag.scale + tag.offset) + " to " + shortest(highest * tag.scale + tag.offset);
        return std::nullopt;
    }
    // Integers are printed through long long because shortest may choose an exponent, 100000
    // becoming "1e+05". The range check above keeps the cast within bounds.
    const std::string text = tag.type == DataType::Float ? shortest(raw) : std::to_string(static_cast<long long>(raw));
    if (!vantorctl::encodeValue(text, viewOf(tag.type), tag.order, write.registers, error))
        return std::nullopt;
    // Decoding what was just encoded gives the rounding a later read has: 0.3 with scale 0.1 is
    // stored as 3 and reads as 0.30000000000000004.
    write.value = registerValue(tag, write.registers);
    return write;
}

} // namespace gateway
