#include "vantor/platform/text.h"

#include "vantor/platform/windows/wide_path.h"

#include <windows.h>

namespace vantor::platform {

// The ANSI code page of the system, as files and the console of a Windows
// program expect it, converted with the system's defaults: a character the
// code page lacks becomes its closest fit where the code page has one, its
// default character otherwise.
std::string toNarrow(const std::wstring& text)
{
    const std::size_t end = text.find(L'\0');
    const int length = static_cast<int>(end == std::wstring::npos ? text.size() : end);
    if (length == 0)
        return {};
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return std::string(static_cast<std::size_t>(length), kDefaultChar);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), length, &out[0], size, nullptr, nullptr);
    return out;
}

std::string toPathText(const std::wstring& path)
{
    const std::size_t end = path.find(L'\0');
    return utf8Path(path.data(), static_cast<int>(end == std::wstring::npos ? path.size() : end));
}

std::wstring widePath(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], size);
    return out;
}

std::string utf8Path(const wchar_t* wide, int length)
{
    if (length <= 0)
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, &out[0], size, nullptr, nullptr);
    return out;
}

} // namespace vantor::platform
