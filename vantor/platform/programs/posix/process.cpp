#include "vantor/platform/programs/process.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace vantor::platform::programs {

const char kPathSeparator = '/';
const bool kPathsAreBytes = true;

std::string executablePath()
{
    char path[PATH_MAX + 1] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, PATH_MAX);
    return std::string(path, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::string executableDirectory()
{
    const std::string path = executablePath();
    return path.substr(0, path.rfind(kPathSeparator));
}

bool environmentValue(const std::string& name, std::string& value)
{
    const char* found = std::getenv(name.c_str());
    if (found == nullptr) {
        return false;
    }
    value = found;
    return true;
}

void setEnvironmentValue(const std::string& name, const std::string& value)
{
    ::setenv(name.c_str(), value.c_str(), 1);
}

} // namespace vantor::platform::programs
