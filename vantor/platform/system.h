// Operating-system services the library needs besides sockets and files:
// errors, threads, time, the executable's location and the message box.
// Everything platform-specific of these lives behind this header.
#pragma once

#include <cstdint>
#include <string>

namespace vantor::platform {

// The calling thread's last system error, as the library's own failing
// platform calls record it (the log reports it as "GetLastError").
int lastError();
void setLastError(int code);
// Records the platform's "timed out" code as the last error.
void recordTimeout();
extern const int kTimedOut;
// The system's own sentence for a system error code.
std::string systemErrorText(int code);

unsigned long currentThreadId();
void sleepMs(int milliseconds);
std::uint32_t tickCountMs();

// The calendar time now, in local time; false when it cannot be converted.
struct LocalTime {
    int year, month, day, hour, minute, second;
};
bool localTimeNow(LocalTime& out);

// A monotonic high-resolution counter in 100 ns ticks; its unit is never relied on.
std::int64_t highResolutionCounter();

// Full path of the process's executable in the form the file calls take
// (POSIX: the file system's own bytes, which need not be valid text;
// Windows: UTF-8); empty when it cannot be found.
std::string executablePath();
extern const char kPathSeparator;

// The system's message box; with no window system, standard error.
void messageBox(const std::wstring& text);
// One line on the process's standard error, whatever the window system.
void printToStandardError(const std::string& text);

// The value of an environment variable, as UTF-8 on Windows and as the
// environment's own bytes on POSIX (the form the file calls take); empty
// when the variable is not set.
std::string environmentValue(const char* name);

} // namespace vantor::platform
