#include "vantor/platform/programs/executable_path.h"

#include <climits>
#include <unistd.h>

namespace vantor::platform::programs {

std::string fileBesideExecutable(const std::string& name)
{
    char path[PATH_MAX + 1] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, PATH_MAX);
    const std::string executable = length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
    const std::size_t cut = executable.rfind('/');
    return cut == std::string::npos ? name : executable.substr(0, cut + 1) + name;
}

} // namespace vantor::platform::programs
