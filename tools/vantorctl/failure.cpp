#include "failure.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorctl {

namespace {

std::int64_t fileSize(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

} // namespace

std::string failureReason() { return {}; }

std::string ownLogPath()
{
    char path[PATH_MAX + 1] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, PATH_MAX);
    const std::string executable = length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
    const std::size_t cut = executable.rfind('/');
    return (cut == std::string::npos ? std::string() : executable.substr(0, cut)) + "/Api.log";
}

LogWatch::LogWatch() : sizeBefore_(fileSize(ownLogPath())) {}

// A log restarted beyond its size bound may be shorter afterwards: any change counts.
bool LogWatch::logGrew() const { return fileSize(ownLogPath()) != sizeBefore_; }

ExitCode failureCode(bool logGrew) { return logGrew ? kExitExchangeFailed : kExitRefused; }

std::string failureMessage(const std::string& action, ExitCode code, const std::string& reason)
{
    std::string message = action + (code == kExitRefused ? " refused by the library: nothing was sent"
                                                         : " failed: no valid answer from the device");
    if (!reason.empty())
        message += " (" + reason + ")";
    else if (code != kExitRefused)
        message += " (details in " + ownLogPath() + "; vantorctl log shows them)";
    return message;
}

} // namespace vantorctl
