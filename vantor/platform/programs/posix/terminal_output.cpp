#include "vantor/platform/programs/terminal_output.h"

#include <unistd.h>

namespace vantor::platform::programs {

// Every terminal a POSIX system gives a program follows ANSI cursor movement.
bool ansiTerminalOnStandardOutput() { return ::isatty(STDOUT_FILENO) == 1; }

} // namespace vantor::platform::programs
