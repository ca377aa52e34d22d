// Host names through the system's resolver.
#pragma once

#include <string>

namespace vantor::platform::programs {

// The first IPv4 address of `host`, as dotted numbers; false with the
// resolver's reason when it has none.
bool lookUpIpv4(const std::string& host, std::string& dotted, std::string& reason);

} // namespace vantor::platform::programs
