// The system's own codes for the socket errors the tests bring about, so
// that a test names the code its system gives: POSIX errno values, Winsock's
// WSA codes on Windows.
#pragma once

namespace vantor::platform::programs {

struct ErrorCodes {
    int connectionRefused;
    int connectionReset;
    int timedOut;
    int sendAfterShutdown; // a send on a socket whose sending direction was shut down
    int notASocket;        // a call on a handle that is closed
};

const ErrorCodes& errorCodes();

} // namespace vantor::platform::programs
