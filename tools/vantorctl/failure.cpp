#include "failure.h"

#include "output.h"
#include "vantor/vantor.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace vantorctl {

std::string failureReason() { return mbtcpErrorText(mbtcpLastError()); }

// Where the libraries write Api.log for this process: the folder that
// VANTOR_LOG_DIR names, else vantorctl's own.
std::string ownLogPath()
{
    if (const char* folder = std::getenv("VANTOR_LOG_DIR"); folder != nullptr && *folder != '\0') {
        std::string directory = folder;
        if (directory.back() == '/')
            directory.pop_back();
        return directory + "/Api.log";
    }
    char path[PATH_MAX + 1] = {};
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
    // The library's sentence names the argument and its limit; its opening
    // words would only repeat "refused".
    const std::string refusedPrefix = "the call refused an argument: ";
    if (code == kExitRefused && reason.rfind(refusedPrefix, 0) == 0)
        return action + " refused by the library, nothing was sent: " + reason.substr(refusedPrefix.size());
    else if (!reason.empty() && code == kExitRefused)
        message += " (" + reason + ")";
    else if (!reason.empty())
        message += " (" + reason + "; the log: " + ownLogPath() + ", vantorctl log --last 10 shows it)";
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
