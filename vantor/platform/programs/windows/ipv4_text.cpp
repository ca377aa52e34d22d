#include "vantor/platform/programs/ipv4_text.h"

#include <winsock2.h> // before the rest of Windows' headers
#include <ws2tcpip.h>

namespace vantor::platform::programs {

bool ipv4NetworkOrder(const std::string& dotted, std::uint32_t& address)
{
    IN_ADDR read{};
    if (::inet_pton(AF_INET, dotted.c_str(), &read) != 1)
        return false;
    address = read.s_addr;
    return true;
}

} // namespace vantor::platform::programs
