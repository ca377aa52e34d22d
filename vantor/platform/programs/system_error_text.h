// The system's words for the error codes its calls report, as a program that
// reads Api.log explains the numbers the libraries wrote there.
#pragma once

#include <string>

namespace vantor::platform::programs {

// POSIX: the errno values' sentences. Windows: the system's messages for its
// error codes, Winsock's among them. False for a code the system has no
// words for (0, negative numbers, codes beyond its range).
bool systemErrorText(long long code, std::string& text);

} // namespace vantor::platform::programs
