// The library's load and unload hooks. The library defines them; the
// platform runs them when the shared object is loaded and unloaded (at
// process exit too), the way an application object's start-up and shutdown
// hooks run.
#pragma once

namespace vantor {

// Runs once when the library is loaded, before any exported call.
void InitInstance();
// Runs once when the library is unloaded. At process exit it runs after the
// C++ static destructors, so what it uses must not be such an object.
void ExitInstance();

} // namespace vantor
