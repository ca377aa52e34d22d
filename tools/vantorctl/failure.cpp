/*
 * Turns the libraries' last error into an exit code and one sentence for the user. lastCallFailure
 * gathers both into an Outcome, which reportCallFailure prints; it has to run on the thread that
 * made the call, before another failure there replaces the error.
 */
#include "failure.h"

#include "output.h"
#include "vantor/platform/programs/library_log.h"
#include "vantor/vantor.h"

namespace vantorctl {

std::string failureReason() { return mbtcpErrorText(mbtcpLastError()); }

ExitCode failureCode()
{
    // Any kind other than a refused argument counts as a failed exchange.
    return VANTOR_ERROR_KIND(mbtcpLastError()) == VANTOR_E_ARGUMENT ? kExitRefused : kExitExchangeFailed;
}

std::string failureMessage(const std::string& action, ExitCode code, const std::string& reason)
{
    std::string message = action + (code == kExitRefused ? " refused by the library: nothing was sent"
                                                         : " failed: no valid answer from the device");
    // The library's sentence names the argument and its limit; its opening
    // words would only repeat "refused".
    const std::string refusedPrefix = "the call refused an argument: ";
    // rfind from position 0 is a "starts with" test. The sentence begun above is dropped here, and
    // the rest of the reason follows the colon.
    if (code == kExitRefused && reason.rfind(refusedPrefix, 0) == 0)
        return action + " refused by the library, nothing was sent: " + reason.substr(refusedPrefix.size());
    else if (!reason.empty() && code == kExitRefused)
        message += " (" + reason + ")";
    else if (!reason.empty())
        message += " (" + reason + "; the log: " + vantor::platform::programs::libraryLogPath() +
                   ", vantorctl log --last 10 shows it)";
    else if (code != kExitRefused)
        message += " (details in " + vantor::platform::programs::libraryLogPath() + "; vantorctl log shows them)";
    // A refusal without a reason leaves as the bare first sentence; only failed exchanges point to
    // the log.
    return message;
}

Outcome lastCallFailure(const std::string& action)
{
    const ExitCode code = failureCode();
    return {code, failureMessage(action, code, failureReason())};
}

ExitCode reportCallFailure(const Outcome& failed, bool json, const std::string& time)
{
    if (json)
        printErrorDocument(failed.code, failed.message, time);
    printError(failed.message);
    return failed.code;
}

} // namespace vantorctl
