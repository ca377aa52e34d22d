#include "vantor/platform/programs/executable_path.h"

#include <windows.h>

#include <vector>

namespace vantor::platform::programs {

// The ANSI form of the path: the one the narrow C and C++ file calls take.
std::string fileBesideExecutable(const std::string& name)
{
    std::vector<char> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return name;
        if (length < path.size()) {
            const std::string executable(path.data(), length);
            const std::size_t cut = executable.find_last_of("\\/");
            return cut == std::string::npos ? name : executable.substr(0, cut + 1) + name;
        }
        if (path.size() >= 32768) // the longest path Windows has
            return name;
        path.resize(path.size() * 2);
    }
}

} // namespace vantor::platform::programs
