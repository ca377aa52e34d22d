#include "vantor/platform/programs/process.h"

#include "vantor/platform/programs/windows/wide_text.h"

#include <windows.h>

#include <vector>

namespace vantor::platform::programs {

const char kPathSeparator = '\\';
const bool kPathsAreBytes = false;

std::string executablePath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            return utf8FromWide(std::wstring(path.data(), length));
        }
        path.resize(path.size() * 2); // cut short: a longer buffer
    }
}

std::string executableDirectory()
{
    const std::string path = executablePath();
    return path.substr(0, path.find_last_of("\\/"));
}

bool environmentValue(const std::string& name, std::string& value)
{
    const std::wstring wideName = wideFromUtf8(name);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) {
        return false;
    }
    std::wstring wide(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), &wide[0], size);
    wide.resize(length);
    value = utf8FromWide(wide);
    return true;
}

// The C runtime's getenv keeps a copy of its own: both are set.
void setEnvironmentValue(const std::string& name, const std::string& value)
{
    SetEnvironmentVariableW(wideFromUtf8(name).c_str(), wideFromUtf8(value).c_str());
    _wputenv_s(wideFromUtf8(name).c_str(), wideFromUtf8(value).c_str());
}

} // namespace vantor::platform::programs
