// The address the libraries take for a host as a user writes it, the same
// for vantorctl's --host and the gateway's devices.
#pragma once

#include <optional>
#include <string>

namespace vantorctl {

// A dotted IPv4 address for `host`: a name is looked up through the
// system's resolver, an address in numbers is read as numericHost reads it
// (decimal parts, not the resolver's octal for a leading zero). Nothing,
// with the reason in `error`, for a host with no IPv4 address.
std::optional<std::string> hostAddress(const std::string& host, std::string& error);

} // namespace vantorctl
