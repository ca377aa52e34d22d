// Reading an IPv4 address from dotted text, as the socket layer reads it.
#pragma once

#include <cstdint>

namespace merrow::platform {

// The address in network byte order; all bits set for a text the socket
// layer cannot read (which is also the value of 255.255.255.255).
std::uint32_t ipv4FromText(const char* text);

} // namespace merrow::platform
