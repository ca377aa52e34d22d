/*
 * Tries the host as a numeric address first and asks the resolver only for names.
 */
#include "host_address.h"

#include "numbers.h"

#include "vantor/platform/programs/host_lookup.h"

namespace vantorctl {

std::optional<std::string> hostAddress(const std::string& host, std::string& error)
{
    bool numeric = false;
    const std::optional<std::string> dotted = numericHost(host, numeric, error);
    // A malformed numeric address also returns here, with numericHost's error, and never reaches
    // the resolver.
    if (numeric)
        return dotted;
    std::string found;
    std::string reason;
    if (!vantor::platform::programs::lookUpIpv4(host, found, reason)) {
        error = "no IPv4 address for '" + host + "' (" + reason + ")";
        return std::nullopt;
    }
    return found;
}

} // namespace vantorctl
