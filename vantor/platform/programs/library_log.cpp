#include "vantor/platform/programs/library_log.h"

#include "vantor/platform/programs/executable_path.h"
#include "vantor/platform/programs/process.h"

#include <cstdlib>

namespace vantor::platform::programs {

std::string libraryLogPath()
{
    if (const char* folder = std::getenv("VANTOR_LOG_DIR"); folder != nullptr && *folder != '\0') {
        std::string directory = folder;
        if (directory.back() == '/' || directory.back() == kPathSeparator)
            directory.pop_back();
        return directory + kPathSeparator + "Api.log";
    }
    return fileBesideExecutable("Api.log");
}

} // namespace vantor::platform::programs
