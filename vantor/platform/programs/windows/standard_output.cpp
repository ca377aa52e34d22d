#include "vantor/platform/programs/standard_output.h"

#include <windows.h>

#include <mutex>

namespace vantor::platform::programs {

namespace {

// Short, so that a caller that stops waits at most this long for an output
// that has no room.
constexpr int kRoomStepMs = 20;

// A pipe in non-blocking mode takes what it has room for and returns; on a
// console or a file a write never waits long.
HANDLE standardOutput()
{
    static std::once_flag prepared;
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    std::call_once(prepared, [output] {
        if (output != nullptr && output != INVALID_HANDLE_VALUE && GetFileType(output) == FILE_TYPE_PIPE) {
            DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
            SetNamedPipeHandleState(output, &mode, nullptr, nullptr);
        }
    });
    return output;
}

} // namespace

OutputResult writeStandardOutput(const std::string& text, const std::function<bool()>& keepWaiting)
{
    const HANDLE output = standardOutput();
    if (output == nullptr || output == INVALID_HANDLE_VALUE) {
        return OutputResult::Broken;
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const std::size_t left = text.size() - written;
        const DWORD chunk = left > 0x10000 ? 0x10000 : static_cast<DWORD>(left);
        DWORD wrote = 0;
        if (!WriteFile(output, text.data() + written, chunk, &wrote, nullptr)) {
            return OutputResult::Broken; // the reader closed the pipe, or the output failed
        }
        if (wrote > 0) {
            written += wrote;
            continue;
        }
        if (!keepWaiting()) {
            return OutputResult::GaveUp;
        }
        Sleep(kRoomStepMs);
    }
    return OutputResult::Written;
}

} // namespace vantor::platform::programs
