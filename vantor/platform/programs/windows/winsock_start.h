// Winsock wants WSAStartup before the first socket call of a process; every
// source here that makes a socket asks for it first.
#pragma once

namespace vantor::platform::programs {

// Starts Winsock 2.2 once per process; later calls return at once.
void startWinsock();

} // namespace vantor::platform::programs
