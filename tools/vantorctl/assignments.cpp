#include "assignments.h"

#include "numbers.h"

namespace vantorctl {

namespace {

// Large enough for any register address as either numbering counts it; the
// caller checks it against its table.
constexpr long long kHighestAddress = 0x7FFFFFFF;

} // namespace

std::optional<Assignment> parseAssignment(const std::string& text, long long lowest, long long highest,
                                          std::string& error)
{
    const std::size_t equals = text.find('=');
    const std::string addressText = equals == std::string::npos ? std::string() : text.substr(0, equals);
    const std::string valueText = equals == std::string::npos ? std::string() : text.substr(equals + 1);
    if (!readNumber(addressText) || !readNumber(valueText)) {
        error = "'" + text + "' is not ADDR=VALUE (for instance 3000=100000)";
        return std::nullopt;
    }
    std::string reason;
    // An address has no sign, not even on 0; a value may have one, "-0" being 0.
    const std::optional<long long> address = parseNumber(addressText, 0, kHighestAddress, reason);
    if (!address) {
        error = "'" + text + "': ADDR " + reason;
        return std::nullopt;
    }
    const std::optional<long long> value = parseNumber(valueText, kLowestNumber, kHighestNumber, reason);
    if (!value || *value < lowest || *value > highest) {
        error =
            "'" + text + "': VALUE is a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest);
        return std::nullopt;
    }
    return Assignment{*address, *value};
}

} // namespace vantorctl
