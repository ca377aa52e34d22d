// The running program: where its executable lies, its environment.
#pragma once

#include <string>

namespace vantor::platform::programs {

// Full path of the executable (UTF-8 on Windows); empty when unknown.
std::string executablePath();
// The folder of the executable, without a trailing separator.
std::string executableDirectory();
extern const char kPathSeparator;
// POSIX paths are bytes, which need not be text; Windows paths are UTF-16
// text, which this layer gives as UTF-8.
extern const bool kPathsAreBytes;

// False when the variable is not set.
bool environmentValue(const std::string& name, std::string& value);
void setEnvironmentValue(const std::string& name, const std::string& value);

} // namespace vantor::platform::programs
