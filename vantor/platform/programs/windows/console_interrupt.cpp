#include "vantor/platform/programs/console_interrupt.h"

#include "vantor/platform/programs/windows/stop_event.h"

#include <windows.h>

#include <atomic>

namespace vantor::platform::programs {

namespace {

std::atomic<bool> g_interrupted{false};
// Set by another program that means to stop this one (see stop_event.h):
// a console's Ctrl-Break reaches only programs sharing that console.
HANDLE g_stopEvent = nullptr;

// Runs on a thread of its own that the console starts. Ctrl-Break counts as
// well: a program started in a process group of its own receives no Ctrl-C,
// only Ctrl-Break. Closing the console ends the process whatever the handler
// says, so that event is left to the system.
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
    if (g_stopEvent == nullptr)
        g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, stopEventName(GetCurrentProcessId()).c_str());
    // A process group of its own starts with Ctrl-C ignored; take it again.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(noteInterrupt, TRUE);
}

bool consoleInterrupted()
{
    if (!g_interrupted.load() && g_stopEvent != nullptr && WaitForSingleObject(g_stopEvent, 0) == WAIT_OBJECT_0)
        g_interrupted.store(true);
    return g_interrupted.load();
}

} // namespace vantor::platform::programs
