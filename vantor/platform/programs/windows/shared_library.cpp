#include "vantor/platform/programs/shared_library.h"

#include "vantor/platform/programs/windows/wide_text.h"

#include <windows.h>

namespace vantor::platform::programs {

SharedLibrary::SharedLibrary(const std::string& path)
        : handle_(reinterpret_cast<void*>(LoadLibraryW(wideFromUtf8(path).c_str())))
{
    if (handle_ == nullptr) {
        error_ = "LoadLibraryW failed with error " + std::to_string(GetLastError());
    }
}

void* SharedLibrary::symbol(const char* name) const
{
    return handle_ != nullptr ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)) : nullptr;
}

void SharedLibrary::unload()
{
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
        handle_ = nullptr;
    }
}

} // namespace vantor::platform::programs
