#include "merrow/platform/module_symbol.h"

#include <string>
#include <windows.h>

namespace merrow::platform {

namespace {

// An export of the module itself: GetProcAddress reads only that module's
// export table. Asked of a module already loaded, without a reference of
// our own that would keep it longer than the host does.
void* ownExport(HMODULE module, const char* name)
{
    if (module == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}

} // namespace

void* findSymbolBeside(const void* anchor, const char* name)
{
    HMODULE module = nullptr;
    if (anchor == nullptr || name == nullptr ||
        !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(anchor), &module))
        return nullptr;
    return ownExport(module, name);
}

void* findSymbolOfLibrary(const char* library, const char* name)
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    return ownExport(GetModuleHandleA(library), name);
}

} // namespace merrow::platform
