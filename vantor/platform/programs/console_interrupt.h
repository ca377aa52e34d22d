// The user's interrupt of a console program (Ctrl-C, or a polite stop from
// the system or another program), caught so that a program that repeats
// until interrupted ends at its next pause instead of in the middle of an
// exchange.
#pragma once

namespace vantor::platform::programs {

// From now on an interrupt only raises the flag below. POSIX: SIGINT and
// SIGTERM. Windows: the console's Ctrl-C and Ctrl-Break, and the stop event
// named after the process that stop_request.h's senders set.
void catchConsoleInterrupt();

// Whether an interrupt came since catchConsoleInterrupt.
bool consoleInterrupted();

} // namespace vantor::platform::programs
