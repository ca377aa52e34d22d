#include "merrow/platform/module_symbol.h"

#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace merrow::platform {

namespace {

// The call `name` that the loaded object opened as `file` exports itself;
// null when it exports none.
void* ownExport(const char* file, const char* name)
{
    // Only a library already loaded is asked: a handle of our own that keeps
    // it no longer than the host and Merrow already do.
    void* library = dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr)
        return nullptr;
    void* symbol = dlsym(library, name);
    // A handle's lookup also walks the library's own dependencies; the call
    // must be the library's own export, as the other platform's lookup is.
    link_map* map = nullptr;
    Dl_info info{};
    const bool own = symbol != nullptr && dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr &&
                     dladdr(symbol, &info) != 0 && info.dli_fname != nullptr && map->l_name != nullptr &&
                     std::strcmp(info.dli_fname, map->l_name) == 0;
    dlclose(library);
    return own ? symbol : nullptr;
}

} // namespace

void* findSymbolBeside(const void* anchor, const char* name)
{
    Dl_info info{};
    if (anchor == nullptr || name == nullptr || dladdr(anchor, &info) == 0 || info.dli_fname == nullptr)
        return nullptr;
    return ownExport(info.dli_fname, name);
}

void* findSymbolOfLibrary(const char* library, const char* name)
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    return ownExport(library, name);
}

} // namespace merrow::platform
