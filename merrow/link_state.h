// The link flag, and the connection numbers and TCP ports the link calls accept.
#pragma once

#include "vantor/vantor.h" // VANTOR_TABLE_ROWS, VANTOR_WORKER_ROW_OFFSET

#include <atomic>

namespace merrow {

// One flag for the whole process, not per connection: Init_ETH sets it and
// Exit_ETH on any connection clears it. The last write wins across threads.
extern std::atomic<int> bEthInit;

// Init_ETH takes fewer numbers than Vantor's mbtcpConnect.
constexpr int kLastInitPort = 255;
// A setter that also writes the worker row of connection n takes n only while
// that row is in Vantor's table.
constexpr int kLastTimeoutPort = VANTOR_TABLE_ROWS - 1 - VANTOR_WORKER_ROW_OFFSET;

constexpr bool InTable(int nport) { return nport >= 0 && nport < VANTOR_TABLE_ROWS; }

// TCP ports are 16 bits.
constexpr int kLastTcpPort = 65535;

constexpr bool IsTcpPort(int nIpPort) { return nIpPort >= 0 && nIpPort <= kLastTcpPort; }

// What every soft-element call needs before it translates anything.
inline bool SoftElemCallAllowed(const void* pValue, int nport)
{
    return bEthInit != 0 && pValue != nullptr && InTable(nport);
}

} // namespace merrow
