#include "vantor/platform/programs/windows/wide_text.h"

#include <windows.h>

namespace vantor::platform::programs {

std::wstring wideFrom(const std::string& text, unsigned int codePage)
{
    if (text.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) {
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
    }
    return out;
}

std::string narrowFrom(const std::wstring& text, unsigned int codePage, unsigned long flags)
{
    if (text.empty()) {
        return {};
    }
    const int size =
        WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr,
                            nullptr);
    }
    return out;
}

std::wstring wideFromUtf8(const std::string& text) { return wideFrom(text, CP_UTF8); }

std::string utf8FromWide(const std::wstring& text) { return narrowFrom(text, CP_UTF8); }

} // namespace vantor::platform::programs
