#include "vantor/platform/programs/system_error_text.h"

#include <cstring>

namespace vantor::platform::programs {

// errno values are small; beyond 4095 a number is no errno of any system.
bool systemErrorText(long long code, std::string& text)
{
    if (code <= 0 || code >= 4096)
        return false;
    text = std::strerror(static_cast<int>(code));
    return true;
}

} // namespace vantor::platform::programs
