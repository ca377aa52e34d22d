// The process-wide connection table and the state that every part of the
// client shares: the connected flag, the transaction counter and the locks.
#pragma once

#include "vantor/vantor.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace vantor::core {

constexpr int kTableRows = 512;
// Row n + kWorkerRowOffset belongs to the background worker of connection n.
constexpr int kWorkerRowOffset = 255;
// mbtcpConnect takes numbers below this one.
constexpr int kConnectLimit = 511;
constexpr int kDefaultSendTimeoutMs = 200;

extern std::array<SOCKET_DATA, kTableRows> sock;

// The receive wait (ms) of each row's socket, fixed when the socket is
// created, as the socket's own receive time-out is.
extern std::array<int, kTableRows> receiveWaitMs;

// Whether bytes of an earlier transaction may still be waiting on the row's
// connection (one that failed, or an answer with more bytes than expected);
// written and read by the exchange under the row's lock.
extern std::array<bool, kTableRows> mayHoldStaleBytes;

// Set by any successful connect, cleared by any close, whatever the row.
extern std::atomic<int> bConnected;
extern std::atomic<std::int32_t> nTransID;

// One lock per row: the function-code calls hold it around the connect and
// the transaction; connect, close and the exchange take it too (recursive,
// for the close inside a failed exchange). Lock order: csPort, then csExchange.
extern std::array<std::recursive_mutex, kTableRows> csPort;
// Serialises every transaction of the library.
extern std::mutex csExchange;

// False when the library's start-up failed: every call is then refused.
bool started();

inline bool isRow(int nport) { return nport >= 0 && nport < kTableRows; }

// Runs the library's start-up; called when the library is loaded.
void startUp();

} // namespace vantor::core
