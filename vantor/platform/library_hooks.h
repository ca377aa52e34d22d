// The library's load and unload hooks. The library defines them; the
// platform runs them when the shared library is loaded and unloaded (at
// process exit too), the way an application object's start-up and shutdown
// hooks run, and says what the unload may do.
#pragma once

namespace vantor {

// Runs once when the library is loaded, before any exported call.
void InitInstance();

// What the moment of the unload allows.
enum class UnloadMoment {
    // Threads can end and be waited for (POSIX always; a Windows program
    // that holds the library's objects in itself, at its exit).
    WaitAllowed,
    // The library is being unloaded under the system loader's lock, which a
    // thread needs to end: waiting for one would never return, so threads
    // get a bounded time and are then ended.
    UnderLoaderLock,
    // The process is ending and the system has ended every other thread
    // already: nothing to wait for, nothing worth freeing.
    ProcessExit,
};

// Runs once when the library is unloaded. At process exit it may run after
// the C++ static destructors, so what it uses must not be such an object.
void ExitInstance(UnloadMoment moment);

} // namespace vantor
