#include "vantor/platform/programs/tcp_listener.h"

namespace vantor::platform::programs {

std::string endpointText(const Endpoint& endpoint)
{
    const std::string address = addressText(endpoint);
    return (endpoint.v6 ? "[" + address + "]" : address) + ":" + std::to_string(endpoint.port);
}

} // namespace vantor::platform::programs
