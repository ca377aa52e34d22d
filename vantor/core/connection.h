// Creating, connecting and closing the socket of one row of the table.
// Each operation says which lock it expects: "row held" means the caller
// holds sock[row].csPort.
#pragma once

#include <cstdint>

namespace vantor::core {

// A connect waits this long for the server before the attempt fails.
constexpr int kConnectWaitMs = 1000;
constexpr int kConnectAttempts = 5;
constexpr int kConnectRetryPauseMs = 100;

// Row held. A new socket for the row, with the row's time-outs; 1, or 0 with
// the row closed.
int InitSocket(int row);
// Row held. Connects the row's new socket within kConnectWaitMs; a failure
// closes the row (logged as a close). 1 or 0.
int ConnectWithTimeout(int port, std::uint32_t ip, int row);
// Whether a connect may open this connection number: the caller's numbers,
// 0 to kConnectLimit - 1. Logs the refusal.
bool connectNumberAllowed(int nport);
// Row held. Up to kConnectAttempts connects of a closed row, each logged
// when it fails. 0 at once when the row is open.
int connectRow(int row, int port, std::uint32_t ip);
// Row held. Logs the close with the thread's last error, closes the socket
// and clears the library-wide connected flag; a row retired for its worker's
// stop is only closed.
void closeRow(int row);
// Takes the row's lock and closes it.
void lockAndCloseRow(int row);

// Without the row's lock: ends every wait on the row's connection (a worker
// holds the lock through its receive waits) and keeps the row from opening
// again until closeRetiredRow. For the stop of the row's worker.
void retireRow(int row);
// Takes the row's lock, closes the row and lets it open again. Neither logged
// nor clearing the connected flag: the quiet end of a stopped worker's row.
void closeRetiredRow(int row);

// The worker's connect on its own row, under that row's lock: a new socket,
// one connect; the row's handle, or -1 after logging the failure.
int ConnectApiExSocket(int row, int port, std::uint32_t ip);
// Row held. The same, for a caller that must look at the row and connect it
// in one hold of its lock.
int connectApiExRow(int row, int port, std::uint32_t ip);

// The receive wait of a socket created with this nDelay setting: a thousandth
// of it, and never less than 1 ms (a wait of 0 would never end).
int receiveWaitFor(int nDelay);
// The send time-out of a socket created with this nTimeout setting: never
// less than 1 ms, for the same reason.
int sendTimeoutFor(int nTimeout);

} // namespace vantor::core
