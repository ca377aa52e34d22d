#include "assignments.h"

#include "views.h"

namespace vantorctl {

std::optional<Assignment> parseAssignment(const std::string& text, long long lowest, long long highest,
                                          std::string& error)
{
    const std::size_t equals = text.find('=');
    const std::optional<long long> address =
        equals == std::string::npos ? std::nullopt : parseInteger(text.substr(0, equals));
    const std::optional<long long> value =
        equals == std::string::npos ? std::nullopt : parseInteger(text.substr(equals + 1));
    if (!address || !value) {
        error = "'" + text + "' is not ADDR=VALUE (for instance 3000=100000)";
        return std::nullopt;
    }
    if (*value < lowest || *value > highest) {
        error = "'" + text + "': VALUE is a whole number from " + std::to_string(lowest) + " to " +
                std::to_string(highest);
        return std::nullopt;
    }
    return Assignment{*address, *value};
}

} // namespace vantorctl
