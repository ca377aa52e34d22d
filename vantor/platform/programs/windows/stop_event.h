// The stop request one program can aim at another on Windows besides the
// console's Ctrl-Break, which reaches only programs sharing a console: an
// event named after the process, which the program waits on.
#pragma once

#include <string>

namespace vantor::platform::programs {

// The request's code in stopRequestsToSend(); no console event has it.
constexpr int kStopEventRequest = 0x7374;

std::wstring stopEventName(unsigned long processId);

} // namespace vantor::platform::programs
