#include "vantor/platform/programs/error_codes.h"

#include <winsock2.h>

namespace vantor::platform::programs {

const ErrorCodes& errorCodes()
{
    static const ErrorCodes codes{WSAECONNREFUSED, WSAECONNRESET, WSAETIMEDOUT, WSAESHUTDOWN, WSAENOTSOCK};
    return codes;
}

} // namespace vantor::platform::programs
