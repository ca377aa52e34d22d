#include "vantor/platform/library_hooks.h"

namespace {

// Threads end and can be joined while the dynamic loader unloads a library,
// and at process exit too.
__attribute__((constructor)) void onLoad() { vantor::InitInstance(); }
__attribute__((destructor)) void onUnload() { vantor::ExitInstance(vantor::UnloadMoment::WaitAllowed); }

} // namespace
