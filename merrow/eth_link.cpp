// Init_ETH, Init_ETH_String, Set_ETH_TimeOut, Set_ETH_Delay, Exit_ETH: the
// link calls, handed on to Vantor's connection calls with its argument order
// (connection number first).
#include "merrow/merrow.h"

#include "merrow/argument_refusals.h"
#include "merrow/link_state.h"
#include "merrow/platform/ipv4_text.h"
#include "merrow/refusal.h"
#include "vantor/vantor.h"

#include <cstdint>

namespace merrow {

std::atomic<int> bEthInit{0};

} // namespace merrow

using merrow::bEthInit;

namespace {

int InitLink(std::uint32_t ip, int nport, int nIpPort)
{
    // Set before any check: a refused or failed Init_ETH still opens the way
    // for soft-element calls on connections that are already open.
    bEthInit = 1;
    if (nport < 0 || nport > merrow::kLastInitPort)
        return merrow::RefuseArgument(merrow::ConnectionOutside(nport, merrow::kLastInitPort));
    // A port beyond 16 bits would be cut to another one on the wire and
    // connect where the host never asked.
    if (!merrow::IsTcpPort(nIpPort))
        return merrow::RefuseArgument(merrow::PortOutside(nIpPort));
    const int result = mbtcpConnect(nport, nIpPort, ip);
    return result == -1 || result == 0 ? 0 : result;
}

} // namespace

extern "C" {

int Init_ETH(int nIpAddr, int nport, int nIpPort)
{
    return InitLink(static_cast<std::uint32_t>(nIpAddr), nport, nIpPort);
}

int Init_ETH_String(const char* pszIpAddr, int nport, int nIpPort)
{
    // No text, no address to read: refused, with the flag set as by any Init_ETH.
    if (pszIpAddr == nullptr) {
        bEthInit = 1;
        return merrow::RefuseArgument(merrow::Missing("address text", pszIpAddr));
    }
    // An unreadable text gives inet_addr's all-ones failure value, which is
    // passed on like any address and fails at the connect.
    return InitLink(merrow::platform::ipv4FromText(pszIpAddr), nport, nIpPort);
}

int Set_ETH_TimeOut(int nTimeout, int nport)
{
    if (nport < 0 || nport > merrow::kLastTimeoutPort)
        return merrow::RefuseArgument(merrow::ConnectionOutside(nport, merrow::kLastTimeoutPort));
    return mbtcpSetTimeout(nport, nTimeout);
}

int Set_ETH_Delay(int nDelay, int nport)
{
    if (!merrow::InTable(nport))
        return merrow::RefuseArgument(merrow::ConnectionOutside(nport, VANTOR_TABLE_ROWS - 1));
    return mbtcpSetDelay(nport, nDelay);
}

int Exit_ETH(int nport)
{
    bEthInit = 0;
    if (!merrow::InTable(nport))
        return merrow::RefuseArgument(merrow::ConnectionOutside(nport, VANTOR_TABLE_ROWS - 1));
    return mbtcpClose(nport) != 0 ? 1 : 0;
}

} // extern "C"
