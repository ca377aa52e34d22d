#include "vantor/platform/programs/stop_request.h"

#include "vantor/platform/programs/windows/stop_event.h"

#include <windows.h>

#include <atomic>

namespace vantor::platform::programs {

namespace {

HANDLE consoleStop = nullptr; // set by the console's handler
HANDLE namedStop = nullptr;   // set by another program
std::atomic<DWORD> consoleEvent{CTRL_C_EVENT};

// Runs on a thread of its own that the system starts; the process ends as
// soon as it returns for a close, a log-off or a shut-down, so it waits a
// little for the main thread to stop the program.
BOOL WINAPI onControl(DWORD event)
{
    consoleEvent = event;
    SetEvent(consoleStop);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        Sleep(2000);
    }
    return TRUE;
}

} // namespace

std::wstring stopEventName(unsigned long processId) { return L"Local\\vantor-stop-" + std::to_wstring(processId); }

void prepareForStopRequests()
{
    if (consoleStop != nullptr) {
        return;
    }
    consoleStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    namedStop = CreateEventW(nullptr, TRUE, FALSE, stopEventName(GetCurrentProcessId()).c_str());
    SetConsoleCtrlHandler(onControl, TRUE);
}

std::string waitForStopRequest()
{
    prepareForStopRequests();
    const HANDLE events[] = {consoleStop, namedStop};
    const DWORD count = namedStop != nullptr ? 2 : 1;
    if (WaitForMultipleObjects(count, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        return "a stop event";
    }
    switch (consoleEvent.load()) {
    case CTRL_C_EVENT: return "Ctrl-C";
    case CTRL_BREAK_EVENT: return "Ctrl-Break";
    default: return "the console closing";
    }
}

const char* stopRequestNames() { return "Ctrl-C, Ctrl-Break or a stop event"; }

// Ctrl-Break reaches only a program that shares this one's console, which a
// program started without one (under CTest, say) does not.
std::vector<StopRequest> stopRequestsToSend() { return {{kStopEventRequest, "a stop event"}}; }

} // namespace vantor::platform::programs
