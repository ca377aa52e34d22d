/*
 * Forwards the shared object's load and unload to the library's hooks.
 */
#include "vantor/platform/library_hooks.h"

namespace {

__attribute__((constructor)) void onLoad() { vantor::InitInstance(); }
__attribute__((destructor)) void onUnload() { vantor::ExitInstance(); }

} // namespace
