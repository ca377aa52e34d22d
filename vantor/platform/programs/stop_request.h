// A program that runs until it is asked to stop: on POSIX by SIGINT or
// SIGTERM, on Windows by Ctrl-C, Ctrl-Break, the console closing or an
// event named after the process that another program sets.
#pragma once

#include <string>
#include <vector>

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

// The requests another program can aim at one program to stop it, with the
// names waitForStopRequest gives them: SIGTERM and SIGINT on POSIX, the
// named event on Windows.
struct StopRequest {
    int code;
    const char* name;
};
std::vector<StopRequest> stopRequestsToSend();

} // namespace vantor::platform::programs
