#include "vantor/platform/programs/console_interrupt.h"

#include <windows.h>

#include <atomic>

namespace vantor::platform::programs {

namespace {

std::atomic<bool> g_interrupted{false};

// Runs on a thread of its own that the console starts. Ctrl-Break counts as
// well: a program started in a process group of its own, as a parent that
// means to interrupt it must start it, receives no Ctrl-C, only Ctrl-Break.
// Closing the console ends the process whatever the handler says, so that
// event is left to the system.
BOOL WINAPI noteInterrupt(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    g_interrupted.store(true);
    return TRUE;
}

} // namespace

void catchConsoleInterrupt()
{
    // A process group of its own starts with Ctrl-C ignored; take it again.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(noteInterrupt, TRUE);
}

bool consoleInterrupted() { return g_interrupted.load(); }

} // namespace vantor::platform::programs
