// A program that runs until it is asked to stop: on POSIX by SIGINT or
// SIGTERM, on Windows by Ctrl-C, Ctrl-Break or the console closing.
#pragma once

#include <string>

namespace vantor::platform::programs {

// Call before any thread starts: from then on the requests to stop are
// taken only by waitForStopRequest, and a reader that leaves a pipe ends
// that output, not the program.
void prepareForStopRequests();

// Waits until the process is asked to stop; the name of the request
// ("SIGINT", "SIGTERM", "Ctrl-C" ...).
std::string waitForStopRequest();

// How the usage text names the requests: "SIGINT or SIGTERM".
const char* stopRequestNames();

} // namespace vantor::platform::programs
