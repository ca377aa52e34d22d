#include "vantor/platform/programs/text_encoding.h"

#include "vantor/platform/programs/windows/wide_text.h"

#include <windows.h>

namespace vantor::platform::programs {

// The library writes its log in the ANSI code page.
int narrowCodePage() { return static_cast<int>(GetACP()); }

std::string utf8FromNarrow(const std::string& narrow)
{
    if (narrow.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) {
        MultiByteToWideChar(CP_ACP, 0, narrow.data(), static_cast<int>(narrow.size()), &wide[0], size);
    }
    return utf8FromWide(wide);
}

// As the library converts: no best-fit look-alikes, the default character instead.
std::string throughNarrow(const std::string& utf8)
{
    const std::wstring wide = wideFromUtf8(utf8);
    if (wide.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), &narrow[0], size,
                            nullptr, nullptr);
    }
    return utf8FromNarrow(narrow);
}

} // namespace vantor::platform::programs
