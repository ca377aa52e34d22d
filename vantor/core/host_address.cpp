// mbtcpHostAddress, our addition to the calls: a host name to the dotted
// text that mbtcpConnectString and Merrow's Init_ETH_String take, so that
// hosts written in standard C look names up without a system header.
#include "vantor/core/argument_refusals.h"
#include "vantor/core/connection_table.h"
#include "vantor/core/failure.h"
#include "vantor/platform/socket.h"
#include "vantor/vantor.h"

#include <cstring>
#include <string>

using namespace vantor::core;

extern "C" {

VANTOR_API int mbtcpHostAddress(const char* host, char* address, int size)
{
    try {
        if (!started())
            return refuseArgument(startUpRefusal());
        const std::string refusal =
            firstRefusal({missing("host name", host), emptyHost(host), missing("address buffer", address),
                          addressRoomShort(size, VANTOR_ADDRESS_TEXT_SIZE)});
        if (!refusal.empty())
            return refuseArgument(refusal);
        std::string dotted;
        std::string why;
        if (!vantor::platform::lookUpIpv4(host, dotted, why))
            return unknownHost(host, why);
        // An IPv4 address in dotted numbers has at most 15 characters.
        std::memcpy(address, dotted.c_str(), dotted.size() + 1);
        return 1;
    } catch (...) {
        return 0;
    }
}

} // extern "C"
