// Conversion between the library's wide-character text and the narrow
// encoding of files and the terminal (UTF-8 here).
#pragma once

#include <string>

namespace vantor::platform {

// Converts up to the first NUL. A character with no narrow form (a lone
// surrogate, a value past U+10FFFF) becomes kDefaultChar.
std::string toNarrow(const std::wstring& text);
std::wstring fromNarrow(const std::string& text);

constexpr char kDefaultChar = '?';

} // namespace vantor::platform
