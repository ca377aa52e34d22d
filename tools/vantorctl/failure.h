// Why a call failed, and whether it was a refusal (nothing sent) or a failed
// exchange.
#pragma once

#include "exit_codes.h"

#include <cstdint>
#include <string>

namespace vantorctl {

// The libraries' own words for the calling thread's last failed call, "" as
// long as they give none.
std::string failureReason();

// The libraries write every failed connect and every failed exchange to
// Api.log beside the executable, and nothing for a refusal: a call that
// failed without adding to the log was refused. Taken before the call.
class LogWatch {
public:
    LogWatch();
    bool logGrew() const;

private:
    std::int64_t sizeBefore_;
};

// The path of Api.log beside this executable.
std::string ownLogPath();

// The exit code of a call that returned 0.
ExitCode failureCode(bool logGrew);

// "read holding 100 x2 failed: the device did not give a valid answer (...)"
std::string failureMessage(const std::string& action, ExitCode code, const std::string& reason);

} // namespace vantorctl
