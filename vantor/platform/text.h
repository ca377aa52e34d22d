// Conversion of the library's wide-character text into the narrow
// encoding of files and the terminal (UTF-8 here).
#pragma once

#include <string>

namespace vantor::platform {

// Converts up to the first NUL. A character with no narrow form (a lone
// surrogate, a value past U+10FFFF) becomes kDefaultChar.
std::string toNarrow(const std::wstring& text);

constexpr char kDefaultChar = '?';

} // namespace vantor::platform
