#include "vantor/platform/programs/system_error_text.h"

#include <windows.h>

namespace vantor::platform::programs {

// In the ANSI code page, the form the narrow C library prints. The message
// ends in a full stop and CR LF, which a text in parentheses does without.
bool systemErrorText(long long code, std::string& text)
{
    if (code <= 0 || code > 0xFFFF)
        return false;
    char* message = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPSTR>(&message), 0, nullptr);
    if (length == 0 || message == nullptr)
        return false;
    std::string words(message, length);
    LocalFree(message);
    while (!words.empty() &&
           (words.back() == '\n' || words.back() == '\r' || words.back() == ' ' || words.back() == '.'))
        words.pop_back();
    if (words.empty())
        return false;
    text = words;
    return true;
}

} // namespace vantor::platform::programs
