// Conversion of the library's wide-character text into the narrow
// encoding of files and the terminal: UTF-8 on POSIX, the ANSI code page
// on Windows.
#pragma once

#include <string>

namespace vantor::platform {

// Converts up to the first NUL. A character with no narrow form (a lone
// surrogate, a value past U+10FFFF) becomes kDefaultChar.
std::string toNarrow(const std::wstring& text);

constexpr char kDefaultChar = '?';

// A path given as wide text, in the form the file calls take (see
// executablePath): UTF-8 on both systems, so that no name is lost to the
// narrow code page.
std::string toPathText(const std::wstring& path);

} // namespace vantor::platform
