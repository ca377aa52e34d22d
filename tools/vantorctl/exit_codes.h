// The exit statuses of vantorctl, one per kind of outcome, so that a script
// can tell a typing mistake from a device that did not answer.
#pragma once

namespace vantorctl {

enum ExitCode : int {
    kExitSuccess = 0,
    kExitExchangeFailed = 1, // no connection, no valid answer, or an exception answer
    kExitUsage = 2,          // the command line is wrong; nothing was sent
    kExitRefused = 3,        // the library refused the request before sending it
};

// The kind of an exit code in --json's error documents.
constexpr const char* exitKindName(int code)
{
    return code == kExitUsage     ? "usage"
           : code == kExitRefused ? "refused"
           : code == kExitSuccess ? "success"
                                  : "exchange";
}

// For --help.
constexpr const char* kExitCodeHelp =
    "Exit codes:\n"
    "  0  success\n"
    "  1  failed exchange: no connection, no valid answer, or an exception answer\n"
    "  2  usage error: a bad option or argument (the message names it); nothing was sent\n"
    "  3  refused: the library refused the request before sending it (for instance an\n"
    "     element number outside its type's range)\n";

} // namespace vantorctl
