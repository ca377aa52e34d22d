#include "vantor/platform/programs/terminal_output.h"

#include <windows.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace vantor::platform::programs {

// A console handle has a console mode, a pipe or a file (or NUL, which the C
// library calls a terminal) has none. The console follows ANSI cursor
// movement only in its virtual-terminal mode (Windows 10 and later).
bool ansiTerminalOnStandardOutput()
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (output == INVALID_HANDLE_VALUE || output == nullptr || !GetConsoleMode(output, &mode))
        return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

} // namespace vantor::platform::programs
