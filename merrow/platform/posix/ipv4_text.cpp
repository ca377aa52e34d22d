#include "merrow/platform/ipv4_text.h"

#include <arpa/inet.h>

namespace merrow::platform {

std::uint32_t ipv4FromText(const char* text) { return ::inet_addr(text); }

} // namespace merrow::platform
