// IPv4 addresses in dotted numbers, read the way the system reads them.
#pragma once

#include <cstdint>
#include <string>

namespace vantor::platform::programs {

// "192.168.0.10" as the libraries take an address: the four bytes in network
// order, in memory order within the 32-bit value. False for anything but
// four decimal numbers of 0 to 255.
bool ipv4NetworkOrder(const std::string& dotted, std::uint32_t& address);

} // namespace vantor::platform::programs
