// Why a call failed, and whether it was a refusal (nothing sent) or a failed
// exchange.
#pragma once

#include "exit_codes.h"

#include <cstdint>
#include <string>

namespace vantorctl {

// The libraries' own words for the calling thread's last failed call.
std::string failureReason();

// The exit code of a call that returned 0: a refused argument, or a failed
// exchange (connect, send, answer), as the libraries' last error tells.
ExitCode failureCode();

// "read holding 100 x2 failed: the device did not give a valid answer (...)"
std::string failureMessage(const std::string& action, ExitCode code, const std::string& reason);

// The outcome of one call: success, or the exit code and message of its failure.
struct Outcome {
    ExitCode code = kExitSuccess;
    std::string message;
};

// The failure of `action`, a library call that returned 0, as the libraries'
// last error tells it.
Outcome lastCallFailure(const std::string& action);

// Tells a failed call on standard error and, under `json`, as an error
// document on standard output as well (printErrorDocument, with the poll's
// "time" when one is given), so that a script reading either stream sees
// it. Gives its exit code.
ExitCode reportCallFailure(const Outcome& failed, bool json, const std::string& time = std::string());

} // namespace vantorctl
