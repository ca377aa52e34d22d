// Where the libraries write Api.log, for the programs that name it or read
// it. The libraries do not tell it, so it is found here as they find it.
#pragma once

#include <string>

namespace vantor::platform::programs {

// Api.log of this process: in the folder that VANTOR_LOG_DIR names (a
// trailing separator of either kind left out), else beside the executable.
std::string libraryLogPath();

} // namespace vantor::platform::programs
