// Creating, connecting and closing the socket of one row of the table.
#pragma once

#include <cstdint>

namespace vantor::core {

// A connect waits this long for the server before the attempt fails.
constexpr int kConnectWaitMs = 1000;
constexpr int kConnectAttempts = 5;
constexpr int kConnectRetryPauseMs = 100;

int InitSocket(int row);
int ConnectWithTimeout(int port, std::uint32_t ip, int row);
// The worker's connect on its own row: the row's handle, or -1.
int ConnectApiExSocket(int row, int port, std::uint32_t ip);

// The receive wait of a socket created with this nDelay setting: a thousandth
// of it, and never less than 1 ms (a wait of 0 would never end).
int receiveWaitFor(int nDelay);

} // namespace vantor::core
