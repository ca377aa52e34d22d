// UTF-8 and the wide text of Windows' own calls, for the programs' layer.
#pragma once

#include <string>

namespace vantor::platform::programs {

std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);

} // namespace vantor::platform::programs
