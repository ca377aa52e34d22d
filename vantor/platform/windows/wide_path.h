// The Windows sources' one conversion of the library's path text (UTF-8)
// back to the system's wide form.
#pragma once

#include <string>

namespace vantor::platform {

std::wstring widePath(const std::string& utf8);
std::string utf8Path(const wchar_t* wide, int length);

} // namespace vantor::platform
