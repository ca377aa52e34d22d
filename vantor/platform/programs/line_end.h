// The line end that a program's text-mode standard output writes for "\n",
// for the tests that read what the programs print.
#pragma once

namespace vantor::platform::programs {

// POSIX: "\n". Windows: "\r\n", as its C library writes it.
const char* textModeLineEnd();

} // namespace vantor::platform::programs
