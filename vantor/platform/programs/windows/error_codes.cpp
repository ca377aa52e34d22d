#include "vantor/platform/programs/error_codes.h"

#include <winsock2.h>

#include <windows.h>

namespace vantor::platform::programs {

const ErrorCodes& errorCodes()
{
    static const ErrorCodes codes{WSAECONNREFUSED, WSAECONNRESET, WSAETIMEDOUT, WSAESHUTDOWN, WSAENOTSOCK};
    return codes;
}

// Wine's ntdll has an export Windows' has not.
bool resetMayReadAsClose()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

} // namespace vantor::platform::programs
