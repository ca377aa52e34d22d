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

// Whether a reset the peer sent may read as an orderly close (code 0): under
// Wine, whose server polls a socket and so takes a reset's error for itself
// when the reset arrives before the receive is posted. Neither POSIX nor
// Windows do that.
bool resetMayReadAsClose();

} // namespace vantor::platform::programs
