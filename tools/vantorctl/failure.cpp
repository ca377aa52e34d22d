/*
 * Turns a failed library call into an exit code and a message, and prints them. lastCallFailure
 * reads the calling thread's last error, so call it on the same thread, before another library
 * call can replace that error; reportCallFailure needs only the stored Outcome and can run later.
 */
#include "failure.h"

#include "output.h"
#include "vantor/vantor.h"

#include <climits>
#include <unistd.h>

namespace vantorctl {

std::string failureReason() { return mbtcpErrorText(mbtcpLastError()); }

std::string ownLogPath()
{
    char path[PATH_MAX + 1] = {};
    // readlink adds no terminating zero, so the string is built from the returned length. If it
    // fails, the path comes out as "/Api.log".
    const ssize_t length = ::readlink("/proc/self/exe", path, PATH_MAX);
    const std::string executable = length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
    const std::size_t cut = executable.rfind('/');
    return (cut == std::string::npos ? std::string() : executable.substr(0, cut)) + "/Api.log";
}

ExitCode failureCode()
{
    return VANTOR_ERROR_KIND(mbtcpLastError()) == VANTOR_E_ARGUMENT ? kExitRefused : kExitExchangeFailed;
}

std::string failureMessage(const std::string& action, ExitCode code, const std::string& reason)
{
    std::string message = action + (code == kExitRefused ? " refused by the library: nothing was sent"
                                                         : " failed: no valid answer from the device");
    // The log is pointed to only when the library gave no reason and the request was not refused.
    if (!reason.empty())
        message += " (" + reason + ")";
    else if (code != kExitRefused)
        message += " (details in " + ownLogPath() + "; vantorctl log shows them)";
    return message;
}

Outcome lastCallFailure(const std::string& action)
{
    const ExitCode code = failureCode();
    return {code, failureMessage(action, code, failureReason())};
}

ExitCode reportCallFailure(const Outcome& failed, bool json, const std::string& time)
{
    if (json) {
        nlohmann::json document = {{"error", failed.message}, {"exit", failed.code}};
        if (!time.empty())
            document["time"] = time;
        printJson(document);
    }
    printError(failed.message);
    return failed.code;
}

} // namespace vantorctl
