// The link flag, and the connection numbers and TCP ports the link calls accept.
#pragma once

#include <atomic>

namespace merrow {

// One flag for the whole process, not per connection: Init_ETH sets it and
// Exit_ETH on any connection clears it. The last write wins across threads.
extern std::atomic<int> bEthInit;

// Vantor's connection table has 512 rows; row n + 255 is the worker row of
// connection n, so a setter that also writes that row takes n up to 256.
constexpr int kTableRows = 512;
constexpr int kWorkerRowOffset = 255;
constexpr int kLastInitPort = 255;
constexpr int kLastTimeoutPort = kTableRows - 1 - kWorkerRowOffset;

constexpr bool InTable(int nport) { return nport >= 0 && nport < kTableRows; }

// TCP ports are 16 bits.
constexpr int kLastTcpPort = 65535;

constexpr bool IsTcpPort(int nIpPort) { return nIpPort >= 0 && nIpPort <= kLastTcpPort; }

// What every soft-element call needs before it translates anything.
inline bool SoftElemCallAllowed(const void* pValue, int nport)
{
    return bEthInit != 0 && pValue != nullptr && InTable(nport);
}

} // namespace merrow
