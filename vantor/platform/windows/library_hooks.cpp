#include "vantor/platform/library_hooks.h"

#include <windows.h>

namespace {

// Set when DllMain has run the unload: the static object below then leaves it.
bool g_unloadDone = false;

// The load hook runs from static initialisation: in the DLL that is during
// the loader's process attach (as DllMain's would), and in a program that
// links the library's objects in itself, where no DllMain is called, before
// main. The same object's destructor is that program's unload, at exit,
// where threads can still end and be waited for.
struct Hooks {
    Hooks() { vantor::InitInstance(); }
    ~Hooks()
    {
        if (!g_unloadDone)
            vantor::ExitInstance(vantor::UnloadMoment::WaitAllowed);
    }
} g_hooks;

} // namespace

// Only the DLL's loader calls it. At process exit (reserved not null) the
// system has ended the other threads before it comes here; at FreeLibrary
// the workers still run, but cannot end while the loader's lock is held.
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH)
        DisableThreadLibraryCalls(module);
    if (reason == DLL_PROCESS_DETACH) {
        g_unloadDone = true;
        vantor::ExitInstance(reserved != nullptr ? vantor::UnloadMoment::ProcessExit
                                                 : vantor::UnloadMoment::UnderLoaderLock);
    }
    return TRUE;
}
