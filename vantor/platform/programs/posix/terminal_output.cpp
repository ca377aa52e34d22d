#include "vantor/platform/programs/terminal_output.h"

#include <cstdio>
#include <unistd.h>

namespace vantor::platform::programs {

// Every terminal a POSIX system gives a program follows ANSI cursor movement.
bool liveTerminalOnStandardOutput() { return ::isatty(STDOUT_FILENO) == 1; }

void writeToTerminal(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace vantor::platform::programs
