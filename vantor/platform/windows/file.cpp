#include "vantor/platform/file.h"

#include "vantor/platform/windows/wide_path.h"

#include <windows.h>

namespace vantor::platform {

namespace {
HANDLE handleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
} // namespace

// Opened without sharing for writing or deletion: another writer's open
// fails at once (a sharing violation), and nobody can remove the file while
// it is held, so what is held is always the file of that name. Readers may
// look at it meanwhile.
ExclusiveAppendFile::ExclusiveAppendFile(const std::string& path)
{
    HANDLE file = CreateFileW(widePath(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    handle_ = file == INVALID_HANDLE_VALUE ? kClosed : reinterpret_cast<std::intptr_t>(file);
    // Another writer holding it is a sharing violation, and no fault of the folder.
    if (error != ERROR_SUCCESS && error != ERROR_SHARING_VIOLATION)
        openError_ = static_cast<int>(error);
}

bool ExclusiveAppendFile::stillNamedBy(const std::string&) const { return isOpen(); }

ExclusiveAppendFile::~ExclusiveAppendFile() { close(); }

std::int64_t ExclusiveAppendFile::length() const
{
    LARGE_INTEGER size{};
    if (!isOpen() || !GetFileSizeEx(handleOf(handle_), &size))
        return -1;
    return static_cast<std::int64_t>(size.QuadPart);
}

bool ExclusiveAppendFile::write(const std::string& bytes)
{
    std::size_t done = 0;
    while (isOpen() && done < bytes.size()) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(bytes.size() - done > 0x10000000 ? 0x10000000 : bytes.size() - done);
        if (!WriteFile(handleOf(handle_), bytes.data() + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return isOpen();
}

void ExclusiveAppendFile::close()
{
    if (isOpen())
        CloseHandle(handleOf(handle_));
    handle_ = kClosed;
}

bool removeFile(const std::string& path) { return DeleteFileW(widePath(path).c_str()) != 0; }

} // namespace vantor::platform
