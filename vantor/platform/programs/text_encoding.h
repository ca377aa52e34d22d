// The narrow encoding the system gives text in files: UTF-8 on POSIX, the
// ANSI code page on Windows. Tests read the library's log through it.
#pragma once

#include <string>

namespace vantor::platform::programs {

constexpr int kUtf8CodePage = 65001;
// The code page number of that encoding (65001 for UTF-8, 1252, 936 ...).
int narrowCodePage();

// Narrow text, as the library writes its log, as UTF-8.
std::string utf8FromNarrow(const std::string& narrow);
// UTF-8 text as it reads back after a trip through the narrow encoding: the
// same text where the encoding has all its characters, the encoding's
// default character for each one it lacks.
std::string throughNarrow(const std::string& utf8);

} // namespace vantor::platform::programs
