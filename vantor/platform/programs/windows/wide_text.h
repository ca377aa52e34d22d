// UTF-8 and the wide text of Windows' own calls, for the programs' layer.
#pragma once

#include <string>

namespace vantor::platform::programs {

std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);

// The same conversions for any code page (CP_ACP, CP_UTF8, ...); `flags` as
// WideCharToMultiByte takes them.
std::wstring wideFrom(const std::string& text, unsigned int codePage);
std::string narrowFrom(const std::wstring& text, unsigned int codePage, unsigned long flags = 0);

} // namespace vantor::platform::programs
