#include "vantor/platform/programs/stop_request.h"

#include <windows.h>

#include <atomic>

namespace vantor::platform::programs {

namespace {

HANDLE stopEvent = nullptr;
std::atomic<DWORD> request{CTRL_C_EVENT};

// Runs on a thread of its own that the system starts; the process ends as
// soon as it returns for a close, a log-off or a shut-down, so it waits a
// little for the main thread to stop the program.
BOOL WINAPI onControl(DWORD event)
{
    request = event;
    SetEvent(stopEvent);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        Sleep(2000);
    }
    return TRUE;
}

} // namespace

void prepareForStopRequests()
{
    stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(onControl, TRUE);
}

std::string waitForStopRequest()
{
    if (stopEvent == nullptr) {
        prepareForStopRequests();
    }
    WaitForSingleObject(stopEvent, INFINITE);
    switch (request.load()) {
    case CTRL_C_EVENT: return "Ctrl-C";
    case CTRL_BREAK_EVENT: return "Ctrl-Break";
    default: return "the console closing";
    }
}

const char* stopRequestNames() { return "Ctrl-C or Ctrl-Break"; }

} // namespace vantor::platform::programs
