#include "vantor/platform/programs/error_codes.h"

#include <cerrno>

namespace vantor::platform::programs {

const ErrorCodes& errorCodes()
{
    static const ErrorCodes codes{ECONNREFUSED, ECONNRESET, ETIMEDOUT, EPIPE, EBADF};
    return codes;
}

bool resetMayReadAsClose() { return false; }

} // namespace vantor::platform::programs
