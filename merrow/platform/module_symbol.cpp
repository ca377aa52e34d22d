#include "merrow/platform/module_symbol.h"

#include <dlfcn.h>

namespace merrow::platform {

namespace {

// The base address of the loaded object that holds `address`, or null.
void* objectBase(const void* address)
{
    Dl_info info{};
    return dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

} // namespace

void* findSymbolBeside(const void* anchor, const char* name)
{
    Dl_info info{};
    if (anchor == nullptr || name == nullptr || dladdr(anchor, &info) == 0 || info.dli_fname == nullptr)
        return nullptr;
    // Only a library already loaded is asked: a handle of our own that keeps
    // it no longer than the host and Merrow already do.
    void* library = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return nullptr;
    void* symbol = dlsym(library, name);
    dlclose(library);
    // A handle's lookup also walks the library's own dependencies; the call
    // must be the library's own export, as the other platform's lookup is.
    if (symbol == nullptr || objectBase(symbol) != info.dli_fbase)
        return nullptr;
    return symbol;
}

} // namespace merrow::platform
