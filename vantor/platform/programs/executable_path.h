// Files beside the running program, where the libraries keep Api.log.
#pragma once

#include <string>

namespace vantor::platform::programs {

// The path of `name` in the directory of the running executable, with the
// system's separator, in the narrow form the C and C++ file calls take;
// just `name` when the executable's location is unknown.
std::string fileBesideExecutable(const std::string& name);

} // namespace vantor::platform::programs
