#include "vantor/platform/programs/file_lock.h"

#include "vantor/platform/programs/windows/wide_text.h"

#include <windows.h>

namespace vantor::platform::programs {

// Opened for writing and sharing only reading: any other open for writing
// fails with a sharing violation while this handle is open.
ExclusiveFileHold::ExclusiveFileHold(const std::string& path)
{
    const HANDLE file = CreateFileW(wideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    held_ = file != INVALID_HANDLE_VALUE;
    handle_ = held_ ? reinterpret_cast<long long>(file) : -1;
}

ExclusiveFileHold::~ExclusiveFileHold()
{
    if (held_) {
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
    }
}

} // namespace vantor::platform::programs
